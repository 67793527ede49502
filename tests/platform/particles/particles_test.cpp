/*
 * Plays particle effects from a fixture scene and follows their particles frame by frame. Each
 * test fetches an effect by object name, starts or stops it or uses one that plays on load, then
 * advances the world in sixtieths of a second and reads the particle list. Emission and life are
 * checked apart: isPlaying covers emission, while isAlive stays true until the last particle has
 * aged out. The audio components and game assets have to be registered before the scene is loaded,
 * which the constructor does.
 */
#include "platform/particles.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "assets/GameAssets.h"
#include "platform/audio.h"

namespace {

using engine::ParticleEffect;

class ParticlesTest : public ::testing::Test {
  protected:
    ParticlesTest() : world_(config()) {
        world_.trace().keepInMemory(true);
        engine::registerAudioComponents(world_.registry());
        game::registerAssets(world_.assets());
        EXPECT_TRUE(world_.loadSceneNow(0));
    }
    static engine::WorldConfig config() {
        engine::WorldConfig c;
        c.contentDir = PURSUIT_FIXTURES_DIR "/audio";
        return c;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) world_.frame(1.0 / 60);
    }
    ParticleEffect& effect(const char* name) { return *world_.find(name).get<ParticleEffect>(); }

    engine::World world_;
};

TEST_F(ParticlesTest, PlayEmitsAndTheParticlesAgeOut) {
    ParticleEffect& sparks = effect("Sparkle");
    EXPECT_FALSE(sparks.isAlive());  // playOnAwake is off
    // Away from the origin, so the distances measured below show that particles start at the
    // object's position.
    world_.find("Sparkle").setPosition({3, 1, 2});
    sparks.play();
    ASSERT_FALSE(sparks.particles().empty());
    EXPECT_TRUE(sparks.isPlaying());
    // Six frames are 0.1 s, half of the 0.2 s emission time.
    frames(6);
    float farthest = 0;
    for (const auto& p : sparks.particles()) {
        EXPECT_GE(p.age, 0.0f);
        EXPECT_LT(p.age, p.lifetime);
        EXPECT_GT(p.colour.w, 0.0f);
        farthest = std::max(farthest, glm::length(p.position - glm::vec3(3, 1, 2)));
    }
    // Thrown out from the effect's own position (emitted within 0.3 m of it).
    EXPECT_GT(farthest, 0.5f);
    EXPECT_LT(farthest, 5.0f);
    // Now 18 frames or 0.3 s in: emission is over but sparks are still in flight, so the two
    // states differ.
    frames(12);  // past the 0.2 s of emission
    EXPECT_FALSE(sparks.isPlaying());
    EXPECT_TRUE(sparks.isAlive());
    frames(60);  // longer than any spark lives
    EXPECT_TRUE(sparks.particles().empty());
    EXPECT_FALSE(sparks.isAlive());
}

TEST_F(ParticlesTest, StopHaltsEmissionWhileALoopKeepsGoing) {
    ParticleEffect& trail = effect("Trail");  // looping smoke, played on load
    frames(180);
    ASSERT_TRUE(trail.isPlaying());
    ASSERT_FALSE(trail.particles().empty());
    // The tint reaches every particle.
    for (const auto& p : trail.particles()) EXPECT_LE(p.colour.y, p.colour.x * 0.5f + 1e-4f);

    trail.stop();
    EXPECT_FALSE(trail.isPlaying());
    size_t before = trail.particles().size();
    // With nothing new emitted the count may only fall, so it is compared with the frame before
    // and not just at the end.
    for (int i = 0; i < 120; ++i) {
        frames(1);
        EXPECT_LE(trail.particles().size(), before);
        before = trail.particles().size();
    }
    EXPECT_TRUE(trail.particles().empty());
}

TEST_F(ParticlesTest, FrozenGameFreezesEffectsAndDeactivationClearsThem) {
    ParticleEffect& trail = effect("Trail");
    frames(30);
    world_.setTimeScale(0);
    // Copied, because the effect's own list is what the next frames would change.
    std::vector<engine::Particle> snapshot(trail.particles().begin(), trail.particles().end());
    ASSERT_FALSE(snapshot.empty());
    frames(30);
    // Equal size rules out both emission and ageing out, and makes the index loop below valid.
    ASSERT_EQ(trail.particles().size(), snapshot.size());
    for (size_t i = 0; i < snapshot.size(); ++i) {
        EXPECT_EQ(trail.particles()[i].age, snapshot[i].age);
        EXPECT_EQ(trail.particles()[i].position, snapshot[i].position);
    }
    world_.find("Trail").setActive(false);
    EXPECT_TRUE(trail.particles().empty());
    EXPECT_FALSE(trail.isPlaying());
}

TEST_F(ParticlesTest, ARealTimeEffectPlaysOnWhileTheGameIsFrozen) {
    ParticleEffect& sparks = effect("Sparkle");
    sparks.realTime = true;
    world_.setTimeScale(0);
    sparks.play();
    ASSERT_FALSE(sparks.particles().empty());
    frames(6);
    float oldest = 0;
    for (const auto& p : sparks.particles()) oldest = std::max(oldest, p.age);
    // Six frames at 1/60 s give 0.1 s; an effect on game time would still show age 0 here.
    EXPECT_NEAR(oldest, 0.1f, 0.02f) << "the first burst has aged a tenth of a second";
    frames(120);
    EXPECT_FALSE(sparks.isAlive()) << "aged out on real time";
}

TEST_F(ParticlesTest, AnUnknownEffectIsRefused) {
    ParticleEffect& sparks = effect("Sparkle");
    sparks.effect = "confetti";
    const auto* info = world_.registry().find("ParticleEffect");
    ASSERT_NE(info, nullptr);
    // The effect name is checked when play runs, and the refusal shows up as an error record in
    // the trace that quotes the name.
    world_.callOperation(sparks, *info->op("play"), {});
    EXPECT_FALSE(sparks.isPlaying());
    const auto& records = world_.trace().records();
    EXPECT_TRUE(std::any_of(records.begin(), records.end(), [](const nlohmann::json& r) {
        return r["ev"] == "error" &&
               r["text"].get<std::string>().find("confetti") != std::string::npos;
    }));
}

}  // namespace
