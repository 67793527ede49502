// The windowed frame loop: slow frames are played in several world steps so game time keeps
// up with real time, and a renderer made anew (a lost GPU context given back) draws on.
#include <gtest/gtest.h>

#include "app/windowed.h"
#include "platform/render.h"
#include "windowed/support.h"

namespace {

using rendertest::Frame;
using rendertest::Session;

TEST(FrameLoop, SlowFramesArePlayedInStepsUpToTheCatchUpLimit) {
    REQUIRE_DISPLAY();
    struct Case {
        double frameTime;  // real seconds each drawn frame takes
        int worldSteps;    // world frames it plays
        double gameTime;   // game seconds it advances
    };
    const Case cases[] = {
        {1.0 / 60.0, 1, 1.0 / 60.0},  // a fast frame: one step
        {0.1, 1, 0.1},                // the longest single step
        {0.25, 3, 0.25},              // 4 fps: three steps, game time keeps up
        {0.4, 4, 0.4},                // 2.5 fps: the last rate that keeps up
        {1.0, 4, 0.4},                // 1 fps: four longest steps, slow motion
    };
    for (const Case& c : cases) {
        auto world = rendertest::makeWorld();
        ASSERT_TRUE(world->loadSceneNow(world->content().indexOf("BoxView")));
        app::WindowedOptions options;
        options.fixedFrameTime = c.frameTime;
        app::WindowedSession session(*world, options, nullptr);
        std::string message;
        ASSERT_TRUE(session.open(message)) << message;
        session.step();  // the first frame after loading
        const uint64_t frame = world->time().frame;
        const double time = world->time().time;
        session.step();
        EXPECT_EQ(world->time().frame - frame, static_cast<uint64_t>(c.worldSteps)) << c.frameTime;
        EXPECT_NEAR(world->time().time - time, c.gameTime, 1e-9) << c.frameTime;
        EXPECT_LE(world->time().unscaledDeltaTime, app::kLongestStep + 1e-12) << c.frameTime;
    }
}

TEST(FrameLoop, ARendererMadeAnewDrawsTheSamePictureAndKeepsTheQuality) {
    REQUIRE_DISPLAY();
    Session s("BoxView");
    s.frames(2);  // the scene's graphics choice is applied
    engine::RenderQuality low;
    low.shadows = false;
    low.scale = 0.5f;
    s.windowed().renderer().setQuality(low);
    s.frames(1);
    Frame before = s.read();
    std::string message;
    ASSERT_TRUE(s.windowed().recreateRenderer(message)) << message;
    EXPECT_FALSE(s.windowed().renderer().quality().shadows);
    EXPECT_FLOAT_EQ(s.windowed().renderer().quality().scale, 0.5f);
    Frame after = s.read();
    ASSERT_EQ(after.width, before.width);
    ASSERT_EQ(after.height, before.height);
    EXPECT_EQ(after.rgba, before.rgba);
    s.frames(1);
    EXPECT_GT(s.windowed().renderer().stats().drawCalls, 0);
}

}  // namespace
