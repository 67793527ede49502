// The automation command that closes an open interstitial, as its close button would.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/automation.h"
#include "support/core_world.h"

namespace {

using coretest::TestWorld;

// One script line run with an interstitial open or not, the status the runner should return, and
// whether the ad is still open afterwards.
struct CloseCase {
    bool open;
    const char* line;
    int status;
    bool openAfter;
};

class CoreAdsClose : public testing::TestWithParam<CloseCase> {};

TEST_P(CoreAdsClose, ClosesTheOpenInterstitialAndRefusesWhenNoneIsOpen) {
    const auto& c = GetParam();
    TestWorld w;
    w.load("Empty");
    engine::AutomationHost host;
    // The runner has no loop of its own here; this callback steps the test world by one frame at
    // 60 a second.
    host.advanceFrame = [&] {
        w->frame(1.0 / 60);
        return true;
    };
    // The ad has to be open before the script runs, since the script itself never opens one.
    if (c.open) w->ads().showInterstitial(0);
    engine::AutomationRunner runner(w.world(), host, "close.auto");
    std::istringstream script(c.line);
    std::ostringstream err;
    EXPECT_EQ(runner.run(script, err), c.status) << err.str();
    EXPECT_EQ(w->ads().interstitialOpen(), c.openAfter);
    // A refused line is reported with the script's name and line number; each script is a single
    // line, hence 1.
    if (c.status == 2) {
        EXPECT_NE(err.str().find("close.auto:1:"), std::string::npos) << err.str();
    }
}

// An extra word makes the command fail without closing the ad, and a command about rewarded videos
// succeeds but leaves the interstitial open.
INSTANTIATE_TEST_SUITE_P(Core, CoreAdsClose,
                         testing::Values(CloseCase{true, "ads close\n", 0, false},
                                         CloseCase{false, "ads close\n", 2, false},
                                         CloseCase{true, "ads close now\n", 2, true},
                                         CloseCase{true, "ads rewarded none\n", 0, true}));

}  // namespace
