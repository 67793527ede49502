// The local ad simulator: its trace, and how automation ends a rewarded video.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/automation.h"
#include "support/core_world.h"

namespace {

using coretest::TestWorld;
using nlohmann::json;

TEST(CoreAds, EveryRequestAppearsInTheTrace) {
    TestWorld w;
    auto& ads = w->ads();
    ads.initialise();
    ads.showBanner(static_cast<int>(engine::BannerPosition::Bottom), 2);
    ads.hideBanner();
    ads.showInterstitial(6);
    EXPECT_TRUE(ads.interstitialOpen());
    ads.closeInterstitial();
    std::vector<json> got;
    for (auto r : w.records("ad")) {
        // The frame and time stamps are dropped so that the records can be compared whole.
        r.erase("frame");
        r.erase("t");
        got.push_back(r);
    }
    // Closing the interstitial adds no record: the list ends with the request that opened it.
    EXPECT_EQ(got,
              (std::vector<json>{{{"ev", "ad"}, {"op", "initialise"}},
                                 {{"ev", "ad"}, {"op", "banner"}, {"position", 1}, {"type", 2}},
                                 {{"ev", "ad"}, {"op", "hide_banner"}},
                                 {{"ev", "ad"}, {"op", "interstitial"}, {"network", 6}}}));
    EXPECT_EQ(engine::adNetworkName(0), "AdMob");
    // A number without a known name falls back to "Network" and the number.
    EXPECT_EQ(engine::adNetworkName(4), "Network4");
    EXPECT_EQ(engine::adNetworkName(6), "AppLovin");
}

// What one automation line leads to; completed matters only when the video closes.
struct Outcome {
    const char* line;  // the automation line
    bool closes;
    bool completed;
};

class CoreRewarded : public testing::TestWithParam<Outcome> {};

TEST_P(CoreRewarded, AutomationChoosesHowARewardedVideoEndsAtTheNextFrame) {
    TestWorld w;
    w.load("Empty");
    engine::AutomationHost host;
    host.advanceFrame = [&] {
        w->frame(1.0 / 60);
        return true;
    };
    engine::AutomationRunner runner(w.world(), host, "ads.auto");
    // The outcome is chosen before the video is requested. The empty line chooses nothing, and the
    // video then stays open just as with "none".
    std::istringstream setup(GetParam().line);
    std::ostringstream err;
    ASSERT_EQ(runner.run(setup, err), 0) << err.str();

    std::vector<std::pair<bool, std::string>> calls;
    // The callback only records its arguments, so the test can check how often it ran and with
    // what. Network 6 comes back as the advertiser name "AppLovin".
    w->ads().showRewarded(
        [&](bool completed, const std::string& who) { calls.emplace_back(completed, who); }, 6);
    EXPECT_TRUE(calls.empty()) << "a request returns at once";
    // The frame of the request: the closing record must carry the very next one.
    uint64_t shownAt = w->time().frame;
    w.frames(600);  // headless: no countdown ends it
    std::vector<json> ends;
    for (const auto& r : w.records("ad"))
        if (r["op"] == "rewarded_closed") ends.push_back(r);
    // With no outcome chosen there is neither a callback nor a closing record, even after 600
    // frames, and the video still counts as open.
    if (!GetParam().closes) {
        EXPECT_TRUE(calls.empty());
        EXPECT_TRUE(ends.empty());
        EXPECT_TRUE(w->ads().rewardedOpen());
        return;
    }
    // Exactly one call over all those frames: an abandoned video also reports back, with completed
    // false.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], std::make_pair(GetParam().completed, std::string("AppLovin")));
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0]["completed"], GetParam().completed);
    EXPECT_EQ(ends[0]["advertiser"], "AppLovin");
    EXPECT_EQ(ends[0]["frame"], shownAt + 1);
    EXPECT_FALSE(w->ads().rewardedOpen());
}

INSTANTIATE_TEST_SUITE_P(Core, CoreRewarded,
                         testing::Values(Outcome{"ads rewarded complete", true, true},
                                         Outcome{"ads rewarded abandon", true, false},
                                         Outcome{"ads rewarded none", false, false},
                                         Outcome{"", false, false}));

// The callback throws when the video ends on the next frame. The service turns that into one
// logged error, and the world goes on to its second frame.
TEST(CoreAds, AFaultInTheRewardCallbackIsCaughtAsAnError) {
    TestWorld w;
    w.load("Empty");
    w->ads().setRewardedOutcome(engine::AdService::RewardedOutcome::Complete);
    w->ads().showRewarded(
        [](bool, const std::string&) { throw engine::ScriptError("missing reference 'coins'"); });
    w.frames(2);
    // One entry after two frames also shows that the failed callback is not run again.
    EXPECT_EQ(w.errors(),
              (std::vector<std::string>{"script error in ad service: missing reference 'coins'"}));
    EXPECT_EQ(w->time().frame, 2u);
}

}  // namespace
