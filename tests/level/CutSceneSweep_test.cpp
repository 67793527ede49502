// The cut-scene camera's sweep: it moves on real time, so it glides on while the game stands
// frozen, eases into each end and comes back.
#include "level/CutSceneSweep.h"

#include <gtest/gtest.h>

#include <memory>

#include "content/RealCity.h"
#include "platform/world.h"
#include "support/CodeWorld.h"

namespace {

using game::CutSceneSweep;

constexpr double kStep = 1.0 / 60.0;

class Sweep : public ::testing::Test {
  protected:
    void SetUp() override {
        world = gametest::codeWorld();
        cam = world->createObject("Cam");
        sweep = world->addComponent<CutSceneSweep>(cam);
        sweep->startPoint = {-20, 8, 0};
        sweep->endPoint = {20, 12, 0};
        sweep->focus = {-10, 0, 30};
        sweep->focusEnd = {10, 0, 30};
        sweep->duration = 4.0f;
        world->setTimeScale(0);
    }
    void seconds(double s) {
        for (int i = 0; i < static_cast<int>(s / kStep + 0.5); ++i) world->frame(kStep);
    }
    std::unique_ptr<engine::World> world;
    engine::Object cam;
    engine::Ref<CutSceneSweep> sweep;
};

TEST_F(Sweep, GlidesAcrossOnRealTimeWhileTheGameIsFrozenAndComesBack) {
    world->frame(kStep);
    glm::vec3 first = cam.position();
    EXPECT_NEAR(glm::distance(first, sweep->startPoint), 0.0f, 0.01f);
    struct Sample {
        double after;  // real seconds since the start
        float x;       // along the sweep, -20 to 20
    } samples[] = {
        {1.0, -20.0f + 40.0f * 0.15625f}, {2.0, 0.0f}, {4.0, 20.0f}, {6.0, 0.0f}, {8.0, -20.0f}};
    double at = kStep;
    for (const Sample& s : samples) {
        seconds(s.after - at);
        at = s.after;
        EXPECT_NEAR(cam.position().x, s.x, 0.5f) << "after " << s.after << " s";
        // Aimed at the point that travels with it.
        glm::vec3 aim = sweep->focus + (sweep->focusEnd - sweep->focus) * ((s.x + 20.0f) / 40.0f);
        glm::vec3 toFocus = glm::normalize(aim - cam.position());
        EXPECT_GT(glm::dot(cam.forward(), toFocus), 0.999f);
    }
    EXPECT_EQ(world->time().time, 0.0);  // no game time passed
}

TEST_F(Sweep, SlowsIntoEachEnd) {
    float nearEnd = sweep->progress(3.9) - sweep->progress(3.8);
    float middle = sweep->progress(2.1) - sweep->progress(2.0);
    EXPECT_GT(middle, 5.0f * nearEnd);
    EXPECT_GT(nearEnd, 0.0f);
    EXPECT_LT(sweep->progress(4.1), 1.0f);  // on the way back
}

TEST(ChaseCutSceneCamera, SweepsOverTheLotWhileTheCutSceneStandsPaused) {
    contenttest::RealCity city({{"Mode", 3}, {"Levels", 0}, {"chase_cars", 0}});
    city.frames(2);
    engine::Object cam = city.object("CutsceneCam");
    ASSERT_TRUE(cam.activeInScene());
    EXPECT_EQ(city.world().time().timeScale, 0.0);
    glm::vec3 before = cam.position();
    glm::quat facing = cam.rotation();
    city.run("wait 3s");
    EXPECT_EQ(city.world().time().timeScale, 0.0);
    EXPECT_GT(glm::distance(cam.position(), before), 2.0f);  // a slow crane, easing in
    EXPECT_LT(glm::dot(facing, cam.rotation()), 0.9999f);    // it turns to keep the lot in view
    EXPECT_TRUE(city.errors().empty()) << city.logText();
}

}  // namespace
