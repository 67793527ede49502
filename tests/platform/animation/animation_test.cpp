#include "platform/animation.h"

#include <gtest/gtest.h>

#include "platform/ui.h"
#include "platform/world.h"

namespace {

using namespace engine;

struct AnimationFixture : ::testing::Test {
    AnimationFixture() : world(config()) {
        registerUiComponents(world.registry());
        registerAnimationComponents(world.registry());
    }
    static WorldConfig config() {
        WorldConfig c;
        c.contentDir = PURSUIT_FIXTURES_DIR "/animation";
        return c;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) world.frame(1.0 / 60.0);
    }
    World world;
};

void expectNear(glm::vec3 a, glm::vec3 b) {
    EXPECT_NEAR(a.x, b.x, 1e-3);
    EXPECT_NEAR(a.y, b.y, 1e-3);
    EXPECT_NEAR(a.z, b.z, 1e-3);
}

TEST_F(AnimationFixture, PlaysFromTheStartEachTimeItsObjectIsActivated) {
    ASSERT_TRUE(world.loadSceneNow(0));
    Object anim = world.find("Transform");
    Object wing = world.find("WingL");
    anim.setActive(true);
    expectNear(wing.localPosition(), {0, 0, 0});  // the first key applies at once
    frames(45);                                   // 0.75 s: half way along the wing's track
    expectNear(wing.localPosition(), {-1, 0, 0});
    EXPECT_NEAR(wing.localEulerAngles().z, 45.0f, 0.05f);
    expectNear(anim.localScale(), {1.75f, 1.75f, 1.75f});
    frames(60);  // past the end: held at the last key
    expectNear(wing.localPosition(), {-2, 0, 0});
    EXPECT_TRUE(anim.get<KeyframeAnimation>()->finished());

    anim.setActive(false);
    anim.setActive(true);
    expectNear(wing.localPosition(), {0, 0, 0});
    frames(30);
    world.setTimeScale(0);  // a paused game holds the pose
    glm::vec3 held = wing.localPosition();
    frames(30);
    expectNear(wing.localPosition(), held);
    EXPECT_NEAR(held.x, -2.0f / 3.0f, 1e-3);
}

TEST_F(AnimationFixture, FadeOverlayFadesInInRealTimeEvenWhilePaused) {
    ASSERT_TRUE(world.loadSceneNow(0));
    Object fade = world.find("Fade");
    world.setTimeScale(0);
    fade.setActive(true);
    EXPECT_FLOAT_EQ(fade.get<Image>()->colour.w, 0.0f);
    frames(15);
    EXPECT_NEAR(fade.get<Image>()->colour.w, 0.5f, 1e-3);
    frames(30);
    EXPECT_FLOAT_EQ(fade.get<Image>()->colour.w, 1.0f);
    fade.setActive(false);
    fade.setActive(true);
    EXPECT_FLOAT_EQ(fade.get<Image>()->colour.w, 0.0f);
}

TEST_F(AnimationFixture, TargetsOutsideTheAnimationAndBackwardTimesAreLoadErrors) {
    auto problems = world.validateScene(1);
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0].path, "/objects/0/components/0/fields/tracks/1/times/1");
    EXPECT_NE(problems[1].message.find("Body/Missing"), std::string::npos);
    EXPECT_EQ(problems[1].path, "/objects/0/components/0");
    EXPECT_FALSE(world.loadSceneNow(1));
}

// Turning about Y, as the yaw in degrees within [0, 360).
float yawOf(Object o) {
    return o.localEulerAngles().y;
}

TEST_F(AnimationFixture, CopiesOfOneAnimationEachPlayAtTheirOwnTime) {
    ASSERT_TRUE(world.loadSceneNow(2));
    Object a = world.find("OrbitA"), b = world.find("OrbitB"), c = world.find("OrbitC");
    Object reverse = world.find("Reverse");
    a.setActive(true);
    reverse.setActive(true);
    frames(30);  // A at 0.5 s
    b.setActive(true);
    c.setActive(true);
    frames(30);  // A at 1 s, B and C at 0.5 s
    EXPECT_NEAR(yawOf(a), 90.0f, 0.05f);
    EXPECT_NEAR(yawOf(b), 45.0f, 0.05f);
    EXPECT_EQ(b.localRotation(), c.localRotation());     // started together: in step
    EXPECT_NEAR(yawOf(reverse), 270.0f, 0.05f);          // its own keys, not the copies'
    EXPECT_NEAR(a.child(0).position().z, -10.0f, 1e-3);  // its plane a quarter round

    frames(150);  // A at 3.5 s, B at 3 s
    EXPECT_NEAR(yawOf(a), 315.0f, 0.05f);
    EXPECT_NEAR(yawOf(b), 270.0f, 0.05f);

    // Switched off and on, a copy starts again from its first key; the others play on.
    a.setActive(false);
    a.setActive(true);
    EXPECT_NEAR(yawOf(a), 0.0f, 0.05f);
    frames(60);  // A at 1 s, B at 4 s: round once and back to the start
    EXPECT_NEAR(yawOf(a), 90.0f, 0.05f);
    float bYaw = yawOf(b);
    EXPECT_TRUE(bYaw < 0.05f || bYaw > 359.95f) << bYaw;
    EXPECT_EQ(b.localRotation(), c.localRotation());
}

TEST_F(AnimationFixture, TracksChangedOnOneCopyPlayFromItsNextStartAndOnlyOnIt) {
    ASSERT_TRUE(world.loadSceneNow(2));
    Object a = world.find("OrbitA"), b = world.find("OrbitB");
    a.setActive(true);
    b.setActive(true);
    frames(30);
    // Half as fast on A: its second key comes at 2 s.
    a.get<KeyframeAnimation>()->tracks[0].times = {0, 2, 4, 6, 8};
    a.get<KeyframeAnimation>()->duration = 8;
    a.setActive(false);
    a.setActive(true);
    frames(60);  // A 1 s into its new keys, B at 1.5 s on the old ones
    EXPECT_NEAR(yawOf(a), 45.0f, 0.05f);
    EXPECT_NEAR(yawOf(b), 135.0f, 0.05f);
}

}  // namespace
