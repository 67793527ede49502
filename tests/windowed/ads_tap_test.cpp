// A scripted tap in a window lands on a full-screen ad as a finger's would: it does nothing
// until "ads close" takes the interstitial away.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/ads.h"
#include "platform/ui.h"
#include "windowed/support.h"

namespace {

TEST(UiInput, AScriptedTapUnderAnInterstitialDoesNothingUntilItIsClosed) {
    REQUIRE_DISPLAY();
    auto world = rendertest::makeWorld();
    ASSERT_TRUE(world->loadSceneNow(world->content().indexOf("Tap")));
    auto script = rendertest::scratchPath("pursuit-ads-tap.txt");
    {
        std::ofstream out(script);
        out << "wait 1\ntap TapButton\nwait 2\nads close\ntap TapButton\nwait 2\nquit\n";
    }
    app::WindowedOptions options;
    options.fixedFrameTime = 1.0 / 60.0;
    options.script = script.string();
    app::WindowedSession session(*world, options, nullptr);
    std::string message;
    ASSERT_TRUE(session.open(message)) << message;
    world->ads().showInterstitial(0);
    std::ostringstream errors;
    EXPECT_EQ(session.runScript(errors), 0) << errors.str();
    // Only the tap after the close reached the button.
    EXPECT_EQ(world->find("Game").get<rendertest::TapRecorder>()->taps, 1);
    EXPECT_FALSE(world->ads().interstitialOpen());
    std::filesystem::remove(script);
}

}  // namespace
