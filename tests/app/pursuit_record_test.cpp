// A session recorded with --record and replayed with --script gives the recorded run's trace
// again, event for event apart from "t", after the replay's opening in frame 0.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/PursuitRun.h"

namespace {

using testsupport::pursuit;
using testsupport::Scratch;
using testsupport::slurp;
using testsupport::traceWithoutTime;

namespace fs = std::filesystem;
using nlohmann::json;

json printed(const std::vector<json>& trace, const std::string& what) {
    for (const json& l : trace)
        if (l["ev"] == "print" && l["what"] == what) return l["value"];
    return nullptr;
}

struct RoundTrip {
    std::vector<json> recorded, replayed;
    std::string recording;
};

// Plays `script` with --record from the save folder `save`, then replays the recording
// from an empty one.
RoundTrip roundTrip(const Scratch& dir, const std::string& script, const std::string& save,
                    const std::string& extra = "") {
    std::ofstream(dir / "play.auto") << script;
    std::string err;
    RoundTrip r;
    EXPECT_EQ(pursuit("--script " + (dir / "play.auto").string() + " --record " +
                          (dir / "rec.auto").string() + " --trace " +
                          (dir / "recorded.jsonl").string() + " --save " + save + " " + extra,
                      dir, err),
              0)
        << err;
    r.recording = slurp(dir / "rec.auto");
    EXPECT_EQ(pursuit("--script " + (dir / "rec.auto").string() + " --trace " +
                          (dir / "replayed.jsonl").string() + " --save " + (dir / "empty").string(),
                      dir, err),
              0)
        << err << r.recording;
    r.recorded = traceWithoutTime(dir / "recorded.jsonl");
    r.replayed = traceWithoutTime(dir / "replayed.jsonl");
    return r;
}

// The replay's trace is the recorded one after an opening of frame-0 lines that ends just
// before the starting scene loads again.
void expectSameTrace(const RoundTrip& r) {
    ASSERT_GE(r.replayed.size(), r.recorded.size());
    size_t opening = r.replayed.size() - r.recorded.size();
    ASSERT_GT(opening, 0u) << "a replay loads the default scene first";
    for (size_t i = 0; i < opening; ++i) EXPECT_EQ(r.replayed[i]["frame"], 0) << r.replayed[i];
    EXPECT_EQ(r.replayed[opening]["ev"], "scene");
    for (size_t i = 0; i < r.recorded.size(); ++i)
        ASSERT_EQ(r.replayed[opening + i], r.recorded[i]) << "line " << i << "\n" << r.recording;
}

TEST(PursuitRecord, LevelZeroOfRoadAndAirWithAConversionAPauseAndAWin) {
    Scratch dir;
    RoundTrip r = roundTrip(dir, R"(# convert to the air and back, drive up the avenue, pause, win
key Mode 1
key Levels 0
key aero_cars 0
scene City
wait 1
tap FlyingButton
wait 1.6s
tap RoadButton
wait 2.2s
axis Vertical 1
wait 3s
tap PauseButton
wait 30
print timescale
tap Resume
wait 15s
print active RoadCanvas/Uicontrol.gamecompletepanel
print field Uicontrol.checkpoints
print pos Roadcar0
print prefs
)",
                            (dir / "save").string(), "--seed 5");
    expectSameTrace(r);
    // It was the session meant: in the air and back, paused, won.
    auto played = [&](const char* object, const char* clip) {
        for (const json& l : r.recorded)
            if (l["ev"] == "sound" && l["object"] == object && l["clip"] == clip) return true;
        return false;
    };
    EXPECT_TRUE(played("FlyingCar0", "thrust"));
    EXPECT_TRUE(played("ToRoad0", "thrust"));
    EXPECT_EQ(printed(r.recorded, "timescale"), 0.0);
    EXPECT_EQ(printed(r.recorded, "active RoadCanvas/Uicontrol.gamecompletepanel"), true);
    EXPECT_EQ(printed(r.recorded, "field Uicontrol.checkpoints"), 3);
    // The recording holds the inputs, not the script's own waits in seconds.
    for (const char* line : {"seed 5\n", "tap FlyingButton\n", "tap RoadButton\n",
                             "axis Vertical 1\n", "tap PauseButton\n", "tap Resume\n"})
        EXPECT_NE(r.recording.find(line), std::string::npos) << line << r.recording;
    EXPECT_EQ(r.recording.find("wait 1.6s"), std::string::npos);
}

TEST(PursuitRecord, SavedKeysFrameTimesAndRefusedTapsComeBackFromAnEmptyStore) {
    Scratch dir;
    // The player's store already chose vehicle 2; the recording must carry it.
    std::ofstream(dir / "setup.auto") << "key aero_cars 2\nkey coins 120\n";
    std::string err;
    ASSERT_EQ(
        pursuit("--script " + (dir / "setup.auto").string() + " --save " + (dir / "save").string(),
                dir, err),
        0)
        << err;
    RoundTrip r = roundTrip(dir, R"(# the main menu's PLAY, then a drive at uneven frame times
wait 2s
tap PlayButton
wait 2
key Mode 1
key Levels 0
scene City
wait 2
dt 0.05
axis Vertical 1
wait 0.5s
axis Horizontal -0.5
dt 0.0125
wait 7
dt host
axis Horizontal 0
wait 1s
tap Resume
wait 1
print pos Roadcar2
print scene
)",
                            (dir / "save").string(), "--seed 11");
    expectSameTrace(r);
    for (const char* line :
         {"key aero_cars 2\n", "key coins 120\n", "scene 0\n", "tap PlayButton\n", "dt 0.05\n",
          "dt 0.0125\n", "dt 0.016666666666666666\n", "axis Horizontal -0.5\n"})
        EXPECT_NE(r.recording.find(line), std::string::npos) << line << r.recording;
    // A tap on the hidden Resume button is refused in both runs alike.
    int refused = 0;
    for (const json& l : r.recorded) refused += l["ev"] == "error";
    EXPECT_EQ(refused, 1);
    json pos = printed(r.replayed, "pos Roadcar2");
    ASSERT_TRUE(pos.is_array()) << r.recording;
    EXPECT_EQ(printed(r.replayed, "scene")["name"], "City");
}

}  // namespace

namespace {

// The window losing focus pauses the level; the recording keeps it as an input, not as a
// call, and the replay pauses on the same frame.
TEST(PursuitRecord, ALostFocusIsRecordedAsAnInputAndPausesTheReplayAlike) {
    Scratch dir;
    RoundTrip r = roundTrip(dir, R"(key Mode 1
key Levels 0
key aero_cars 0
scene City
wait 1
axis Vertical 1
wait 1s
focus lost
wait 10
print timescale
print active RoadCanvas/Uicontrol.pausepanel
)",
                            (dir / "save").string(), "--seed 3");
    expectSameTrace(r);
    EXPECT_EQ(printed(r.recorded, "timescale"), 0.0);
    EXPECT_EQ(printed(r.recorded, "active RoadCanvas/Uicontrol.pausepanel"), true);
    EXPECT_NE(r.recording.find("\nfocus lost\n"), std::string::npos) << r.recording;
    EXPECT_EQ(r.recording.find("call "), std::string::npos) << r.recording;
}

}  // namespace
