// The session recorder's lines and references, and the automation commands a replay needs:
// dt (fixed frame times), seed and ads close.
#include "platform/recorder.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/automation.h"
#include "platform/ui.h"
#include "support/core_world.h"

namespace {

using coretest::Probe;
using coretest::TestWorld;

// The Automation fixture with a runner whose host can fix frame times, and a recorder.
struct Recorded : TestWorld {
    // The recorder is installed and begun before the scene loads, and takes the scene as an index,
    // which is the "scene 2" line expected below. The seed passed here becomes "seed 4".
    explicit Recorded(bool fixedTimes = true) {
        recorder = &engine::installRecorder(world(), recording);
        recorder->begin(4, world().content().indexOf("Automation"));
        load("Automation");
        engine::AutomationHost host;
        host.advanceFrame = [this] {
            world().frame(1.0 / 60.0);
            return true;
        };
        // Without this callback the host can only step by its own 1/60 s, and the dt command is
        // refused.
        if (fixedTimes)
            host.advanceFrameBy = [this](double dt) {
                world().frame(dt);
                return true;
            };
        runner = std::make_unique<engine::AutomationRunner>(world(), host, "test.auto");
        // Some recorded lines, such as print, change nothing in the world, so the recorder has to
        // hear of them from the runner.
        runner->setLineObserver(recorder->lineObserver());
    }
    // Returns the runner's status: 0 when the script went through, 2 when a line stopped it. It
    // can be called repeatedly on the same world, where time and recording carry on, but errors
    // holds only the latest call's text.
    int run(const std::string& script) {
        std::istringstream in(script);
        std::ostringstream err;
        int status = runner->run(in, err);
        errors = err.str();
        return status;
    }
    // The recording after its two comment lines.
    std::string lines() {
        // The recording has to be finished before its text is read, so call this last.
        recorder->finish();
        std::string text = recording.str();
        for (int i = 0; i < 2; ++i) text.erase(0, text.find('\n') + 1);
        return text;
    }
    std::ostringstream recording;
    engine::Recorder* recorder = nullptr;  // owned by the world
    // Destroyed before the TestWorld base, so it does not outlive the world it drives.
    std::unique_ptr<engine::AutomationRunner> runner;
    std::string errors;
};

TEST(CoreRecorder, WritesFramesAxisChangesAndFrameTimesAsTheGameSawThem) {
    Recorded r;
    ASSERT_EQ(r.run("key coins 5\n"
                    "wait 3\n"
                    "axis Vertical 0.5\n"
                    "axis Horizontal 1\n"
                    "wait 2\n"
                    "axis Vertical 0.5\n"  // no change: not written again
                    "dt 0.05\n"
                    "wait 0.2s\n"
                    "print key coins\n"
                    "dt host\n"
                    "axis \"Mouse X\" -0.25\n"
                    "wait 1\n"
                    "quit\n"),
              0)
        << r.errors;
    // Waits are counted in frames: 0.2 s at dt 0.05 is "wait 4". Axes set before the same frame
    // come out as Horizontal, then Vertical, though the script set them the other way round. The
    // print follows the new dt line, although the script printed first, because the frame time is
    // written ahead of the commands that precede that frame.
    EXPECT_EQ(r.lines(),
              "replay\n"
              "seed 4\n"  // no key lines: the store was empty when the recording began
              "scene 2\n"
              "dt 0.016666666666666666\n"
              "key coins 5\n"
              "wait 3\n"
              "axis Horizontal 1\n"
              "axis Vertical 0.5\n"
              "wait 2\n"
              "dt 0.05\n"
              "wait 4\n"
              "dt 0.016666666666666666\n"
              "print key coins\n"
              "axis Mouse X -0.25\n"
              "wait 1\n"
              "quit\n");
}

TEST(CoreRecorder, AnAdEndsAsItDidInTheRecordedRun) {
    Recorded r;
    std::vector<bool> ended;
    auto show = [&] {
        r->ads().showRewarded(
            [&](bool completed, const std::string&) { ended.push_back(completed); });
    };
    ASSERT_EQ(r.run("wait 1\n"), 0);
    show();
    // Opened while the first video is still up, it stays open after that video ends, so the second
    // "ads close" below has something to close.
    r->ads().showInterstitial(0);
    // Watched to the end in a frame's ad step: an outcome for that one frame.
    ASSERT_EQ(r.run("wait 2\nads rewarded complete\nwait 3\nads rewarded none\n"), 0) << r.errors;
    show();
    // Closed by the close button between frames: the video, then the interstitial.
    ASSERT_EQ(r.run("ads close\nads close\nwait 1\n"), 0) << r.errors;
    EXPECT_EQ(ended, (std::vector<bool>{true, false}));
    EXPECT_FALSE(r->ads().interstitialOpen());
    std::string text = r.lines();
    // Waits run on across separate run() calls, so 1 + 2 frames become "wait 3". The next three
    // are split into 1 and 2, because the completed outcome must hold only for the frame in which
    // the video ended. The second video, closed by hand, is replayed by "ads close" and reports
    // false.
    EXPECT_NE(text.find("wait 3\nads rewarded complete\nwait 1\nads rewarded none\nwait 2\n"
                        "ads close\nads close\nwait 1\n"),
              std::string::npos)
        << text;
}

TEST(CoreRecorder, ARefNamesTheWidgetByNameTagOrClassWhicheverFindsIt) {
    Recorded r;
    engine::Object twinHidden;
    // The hidden Twin is picked by its inactive state, since its name alone would not tell it from
    // another Twin. It is the case for which no reference can be given.
    r->forEachObject([&](engine::Object o) {
        if (o.name() == "Twin" && !o.activeSelf()) twinHidden = o;
    });
    engine::Object tagged = r->createObject("Menu");  // a second Menu, tagged as the first
    tagged.setTag("Ui");
    engine::Object scripted = r->createObject("Hud");  // a second Hud, untagged, with a Probe
    scripted.add<Probe>();
    struct Case {
        engine::Object object;
        std::optional<std::string> ref;
    };
    // A name is used where it finds the object, then a tag, then a component class. The #2 picks
    // the second match, as the scene already has a first one.
    for (const Case& c :
         {Case{r.object("Play"), "Play"}, Case{r.object("Quit Button"), "\"Quit Button\""},
          Case{r.object("Hidden"), "Hidden"}, Case{tagged, "tag:Ui#2"}, Case{scripted, "@Probe#2"},
          Case{twinHidden, std::nullopt}}) {
        EXPECT_EQ(r.recorder->refFor(c.object), c.ref) << c.object.name();
        // A reference must lead back to the very object it was made for. Quoted ones are left out
        // of this check, and an empty one has nothing to resolve.
        if (c.ref && c.ref->front() != '"') {
            EXPECT_EQ(r.runner->resolve(*c.ref).object, c.object) << *c.ref;
        }
    }
}

// The message starts with the number of the script line that stopped the run; the test adds the
// script name before it and the newline after it.
struct BadLine {
    const char* line;
    const char* message;
};

class CoreReplayCommandBadLine : public testing::TestWithParam<BadLine> {};

TEST_P(CoreReplayCommandBadLine, StopsTheRun) {
    Recorded r;
    EXPECT_EQ(r.run(GetParam().line), 2);
    EXPECT_EQ(r.errors, std::string("test.auto:") + GetParam().message + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Core, CoreReplayCommandBadLine,
    testing::Values(BadLine{"dt", "1: usage: dt SECONDS | dt host"},
                    BadLine{"dt 0.2", "1: dt takes seconds from 0 to 0.1, or host"},
                    BadLine{"dt -0.01", "1: dt takes seconds from 0 to 0.1, or host"},
                    BadLine{"dt fast", "1: dt takes seconds from 0 to 0.1, or host"},
                    BadLine{"dt 0\nwait 1s", "2: wait Ss cannot end while dt is 0"},
                    // A step below the clock's precision, or one that needs 10^8 frames.
                    BadLine{"dt 1e-17\nwait 0.1s",
                            "2: wait 0.1s would take more than 10000000 frames of dt 1e-17 (the "
                            "clock would barely move)"},
                    BadLine{"dt 1e-9\nwait 0.1s",
                            "2: wait 0.1s would take more than 10000000 frames of dt 1e-09 (the "
                            "clock would barely move)"},
                    BadLine{"wait 1\ndt 1e-12\nwait 0s\nwait 1s",
                            "4: wait 1s would take more than 10000000 frames of dt 1e-12 (the "
                            "clock would barely move)"},
                    BadLine{"seed", "1: usage: seed N"},
                    BadLine{"seed -3", "1: seed takes a whole number from 0 up"},
                    BadLine{"seed 1.5", "1: seed takes a whole number from 0 up"},
                    BadLine{"ads close", "1: ads close: no full-screen ad is open"}));

TEST(CoreReplayCommands, DtFixesTheFramesRealTimeUntilHost) {
    Recorded r;
    ASSERT_EQ(r.run("dt 0.05\nwait 3\n"), 0) << r.errors;
    EXPECT_NEAR(r->time().realtime, 0.15, 1e-12);
    EXPECT_NEAR(r->time().deltaTime, 0.05, 1e-12);
    ASSERT_EQ(r.run("dt host\nwait 2\n"), 0);
    EXPECT_NEAR(r->time().realtime, 0.15 + 2.0 / 60.0, 1e-12);
    // 0.1 s at 0.025 is four frames; with the three and two before them that makes nine, so
    // loading the scene ran none.
    ASSERT_EQ(r.run("dt 0.025\nwait 0.1s\n"), 0);
    EXPECT_EQ(r->time().frame, 9u);
}

TEST(CoreReplayCommands, DtNeedsAHostThatCanFixFrameTimes) {
    Recorded r(false);
    EXPECT_EQ(r.run("dt 0.05\n"), 2);
    EXPECT_EQ(r.errors, "test.auto:1: this run cannot fix its frame times\n");
}

TEST(CoreReplayCommands, SeedRestartsTheRandomNumbers) {
    Recorded r;
    // Each draw moves the generator on by five numbers, so the second one can match the first only
    // if the seed command really starts the sequence again.
    auto draw = [&] {
        std::vector<int> v;
        for (int i = 0; i < 5; ++i) v.push_back(r->random().range(0, 1000000));
        return v;
    };
    ASSERT_EQ(r.run("seed 42\n"), 0);
    std::vector<int> first = draw();
    ASSERT_EQ(r.run("seed 42\n"), 0);
    EXPECT_EQ(draw(), first);
    ASSERT_EQ(r.run("seed 43\n"), 0);
    EXPECT_NE(draw(), first);
}

}  // namespace
