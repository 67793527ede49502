// Outbound addresses and the local ad simulator.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/automation.h"
#include "support/core_world.h"

namespace {

using coretest::TestWorld;
using nlohmann::json;

// One row of the link table: the text handed to open() and whether it has to be accepted. The rows
// are built from string literals, so the bare pointer stays valid for the whole run.
struct Address {
    const char* url;
    bool opened;
};

class CoreLinks : public testing::TestWithParam<Address> {};

// A new world is built for each row, so the record counts below belong to a single open() call.
TEST_P(CoreLinks, OnlyWebAndStoreLinksAreOpenedAndHeadlessRunsRecordThem) {
    TestWorld w;
    const Address& a = GetParam();
    EXPECT_EQ(w->links().open(a.url), a.opened);
    auto urls = w.records("url");
    auto logs = w.records("log");
    // Both record kinds are checked on both branches. An accepted address leaves one "url" record
    // with its text unchanged and no log line; a refused one leaves one log line and no "url"
    // record. A silent refusal or a double report therefore fails.
    if (a.opened) {
        ASSERT_EQ(urls.size(), 1u);
        EXPECT_EQ(urls[0]["url"], a.url);
        EXPECT_TRUE(logs.empty());
    } else {
        EXPECT_TRUE(urls.empty());
        ASSERT_EQ(logs.size(), 1u) << "refused with a log line";
        EXPECT_NE(logs[0]["text"].get<std::string>().find("refused"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Core, CoreLinks,
                         testing::Values(Address{"https://example.com/page?id=1", true},
                                         Address{"http://example.com", true},
                                         Address{"market://details?id=com.example", true},
                                         Address{"itms-apps://itunes.apple.com/app/id1", true},
                                         Address{"file:///etc/passwd", false},
                                         Address{"javascript:alert(1)", false},
                                         Address{"https://", false},
                                         Address{"ftp://example.com", false},
                                         Address{"https://example.com/a b", false},
                                         Address{"https://example.com/;rm -rf ~\n", false},
                                         Address{"HTTPS-ish://x", false}, Address{"", false}));

TEST(CoreLinks, NamedAddressesComeFromTheLinksTable) {
    TestWorld w;
    EXPECT_TRUE(w->links().openNamed("store"));
    EXPECT_TRUE(w->links().openNamed("market"));
    EXPECT_FALSE(w->links().openNamed("nope"));
    auto urls = w.records("url");
    // The two known names give the two records, in the order of the calls, so urls[0] is the
    // address behind "store".
    ASSERT_EQ(urls.size(), 2u);
    EXPECT_EQ(urls[0]["url"], "https://play.google.com/store/apps/details?id=com.example.core");
    // The single log line comes from "nope": an unknown name is reported as well as returning
    // false.
    EXPECT_EQ(w.records("log").size(), 1u);
}

TEST(CoreAds, EveryRequestAppearsInTheTrace) {
    TestWorld w;
    auto& ads = w->ads();
    ads.initialise();
    // The position travels as a plain int. Bottom shows up as position 1 in the expected trace,
    // and the second argument as type 2, so renumbering the enum would change the trace.
    ads.showBanner(static_cast<int>(engine::BannerPosition::Bottom), 2);
    ads.hideBanner();
    ads.showInterstitial(6);
    EXPECT_TRUE(ads.interstitialOpen());
    // Closing adds no "ad" record of its own: the expected list ends with the interstitial
    // request, although this call comes before the records are read.
    ads.closeInterstitial();
    std::vector<json> got;
    for (auto r : w.records("ad")) {
        // The frame number and time depend on when the call was made, so they are dropped. What is
        // left is compared as whole objects, which makes an extra or missing key fail too.
        r.erase("frame");
        r.erase("t");
        got.push_back(r);
    }
    EXPECT_EQ(got,
              (std::vector<json>{{{"ev", "ad"}, {"op", "initialise"}},
                                 {{"ev", "ad"}, {"op", "banner"}, {"position", 1}, {"type", 2}},
                                 {{"ev", "ad"}, {"op", "hide_banner"}},
                                 {{"ev", "ad"}, {"op", "interstitial"}, {"network", 6}}}));
    EXPECT_EQ(engine::adNetworkName(0), "AdMob");
    // A number without a name of its own falls back to "Network" plus the number, so 4 becomes
    // "Network4".
    EXPECT_EQ(engine::adNetworkName(4), "Network4");
    EXPECT_EQ(engine::adNetworkName(6), "AppLovin");
}

TEST(CoreAds, AutomationClosesAnOpenInterstitial) {
    TestWorld w;
    engine::AutomationHost host;
    // The runner advances the world through this callback. It captures the world by reference, so
    // the world is declared first and outlives both host and runner.
    host.advanceFrame = [&] {
        w->frame(1.0 / 60);
        return true;
    };
    engine::AutomationRunner runner(w.world(), host, "ads.auto");
    w->ads().showInterstitial(0);
    // The close command is given twice for one interstitial, and run() still has to return 0:
    // repeating it is not a script error.
    std::istringstream script("ads interstitial close\nads interstitial close\n");
    std::ostringstream err;
    ASSERT_EQ(runner.run(script, err), 0) << err.str();
    EXPECT_FALSE(w->ads().interstitialOpen());
}

// The automation line runs before the video is requested. The completed value counts only when
// closes is true, because the test returns early otherwise.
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
    // The outcome is chosen before anything is showing, so the ad service has to keep it until the
    // later showRewarded() call.
    std::istringstream setup(GetParam().line);
    std::ostringstream err;
    ASSERT_EQ(runner.run(setup, err), 0) << err.str();

    std::vector<std::pair<bool, std::string>> calls;
    // The callback only collects its arguments, which lets the test count calls as well as check
    // them. The trailing 6 is the network number, and its name comes back as the advertiser,
    // "AppLovin".
    w->ads().showRewarded(
        [&](bool completed, const std::string& who) { calls.emplace_back(completed, who); }, 6);
    EXPECT_TRUE(calls.empty()) << "a request returns at once";
    // Taken before any stepping, so that the end can be placed exactly: a video shown at frame n
    // has to close in the record of frame n + 1.
    uint64_t shownAt = w->time().frame;
    w.frames(600);  // headless: no countdown ends it
    std::vector<json> ends;
    for (const auto& r : w.records("ad"))
        if (r["op"] == "rewarded_closed") ends.push_back(r);
    // With no ending chosen, the video has to be still open after all 600 frames, with neither a
    // callback nor a closing record.
    if (!GetParam().closes) {
        EXPECT_TRUE(calls.empty());
        EXPECT_TRUE(ends.empty());
        EXPECT_TRUE(w->ads().rewardedOpen());
        return;
    }
    // The count is read after 600 frames, so a callback repeated on any later frame would fail
    // here.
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

// The outcome is set directly on the service here, without an automation runner. The throwing
// callback runs while a frame is being stepped, so the exception must not leave frames().
TEST(CoreAds, AFaultInTheRewardCallbackIsCaughtAsAnError) {
    TestWorld w;
    w.load("Empty");
    w->ads().setRewardedOutcome(engine::AdService::RewardedOutcome::Complete);
    w->ads().showRewarded(
        [](bool, const std::string&) { throw engine::ScriptError("missing reference 'coins'"); });
    w.frames(2);
    EXPECT_EQ(w.errors(),
              (std::vector<std::string>{"script error in ad service: missing reference 'coins'"}));
    // Both requested frames were counted, so the fault did not stop the frame loop.
    EXPECT_EQ(w->time().frame, 2u);
}

TEST(CoreLog, DiagnosticLinesGoToGameLogInTheSaveFolderAndToTheTrace) {
    coretest::TempDir save;
    // Each pass builds its own world on the same save folder and destroys it at the end of the
    // pass. The second world must therefore append to the log left by the first instead of
    // replacing it.
    for (int run = 0; run < 2; ++run) {
        TestWorld w({}, save.path());
        w.load("Empty");
        w->links().open("file:///run" + std::to_string(run));
        auto p = w->createObject("Holder").add<coretest::Probe>();
        // The new Probe has no items, so index 2 is out of range and the operation faults. The
        // fault is expected as a recorded error, not as an exception reaching the test.
        w->callOperation(*p, *w->registry().find("Probe")->op("UseItem"), int32_t{2});
        EXPECT_EQ(w.records("log").size(), 1u);
        EXPECT_EQ(w.errors().size(), 1u);
    }
    std::ifstream in(save.path() / "game.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 4u) << "one line each, kept across runs";
    for (int run = 0; run < 2; ++run) {
        EXPECT_NE(lines[2 * run].find("refused to open 'file:///run" + std::to_string(run) + "'"),
                  std::string::npos)
            << lines[2 * run];
        EXPECT_EQ(lines[2 * run + 1],
                  "script error in Probe.UseItem on 'Holder': index 2 outside 'items' (0 entries)");
    }
}

}  // namespace
