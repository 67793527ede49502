// The game's own driver uses nothing but a player's inputs: a level played with --autoplay
// and --record replays from the recording alone, without --autoplay, to the same trace.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

struct RoundTrip {
    std::vector<json> recorded, replayed;
    std::string recording;
    std::string out;  // what the recorded run wrote on standard output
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
    r.out = slurp(dir / "out.txt");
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

struct AutoplayCase {
    const char* name;
    int mode, level;
    const char* vehicleKey;
    const char* inputs;  // commands the recording must hold (the driver used them)
};

class PursuitAutoplay : public testing::TestWithParam<AutoplayCase> {};

TEST_P(PursuitAutoplay, ReplaysFromItsRecordingWithoutTheDriver) {
    const AutoplayCase c = GetParam();
    Scratch dir;
    std::ostringstream script;
    script << "key Mode " << c.mode << "\nkey Levels " << c.level << "\nkey " << c.vehicleKey
           << " 3\nscene City\n";
    RoundTrip r = roundTrip(dir, script.str(), (dir / "save").string(), "--seed 3 --autoplay");
    // The driver played the level to a win, and said so.
    const std::string& out = r.out;
    EXPECT_NE(out.find("autoplay: mode " + std::to_string(c.mode) + " level " +
                       std::to_string(c.level) + ": won"),
              std::string::npos)
        << out;
    // What it did is in the recording as a player's inputs, and nothing else acted.
    std::istringstream lines(r.recording);
    std::vector<std::string> commands;
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) commands.push_back(line.substr(0, line.find(' ')));
    for (const std::string& cmd : commands) {
        EXPECT_NE(cmd, "call") << r.recording;
        EXPECT_NE(cmd, "place") << r.recording;
        EXPECT_NE(cmd, "autoplay") << r.recording;
    }
    std::istringstream wanted(c.inputs);
    for (std::string w; wanted >> w;)
        EXPECT_NE(std::find(commands.begin(), commands.end(), w), commands.end())
            << "no " << w << " in the recording";
    expectSameTrace(r);
}

INSTANTIATE_TEST_SUITE_P(Levels, PursuitAutoplay,
                         testing::Values(AutoplayCase{"RoadAndAirWithAFlight", 1, 3, "aero_cars",
                                                      "axis tap slider"},
                                         AutoplayCase{"Chase", 3, 0, "chase_cars", "axis tap"}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace

namespace {

// `autoplay next N` presses on past each won level's end panel (through a full-screen ad and
// the rate-us panel, as a player would): one process plays level after level.
TEST(PursuitAutoplayOn, NextPlaysTheFollowingLevelsInOneRun) {
    Scratch dir;
    std::ofstream(dir / "soak.auto")
        << "key Mode 1\nkey Levels 0\nkey aero_cars 3\nscene City\nautoplay next 2\n";
    std::string err;
    EXPECT_EQ(pursuit("--autoplay --script " + (dir / "soak.auto").string() + " --save " +
                          (dir / "save").string(),
                      dir, err),
              0)
        << err;
    std::string out = slurp(dir / "out.txt");
    for (int level = 0; level <= 2; ++level)
        EXPECT_NE(out.find("autoplay: mode 1 level " + std::to_string(level) + ": won"),
                  std::string::npos)
            << out;
    EXPECT_EQ(out.find("level 3"), std::string::npos) << "two levels on, not three\n" << out;
}

// A line the command does not know stops the script as any bad line does; a mode without a
// driver is played to nothing and fails the run.
TEST(PursuitAutoplayOn, BadLinesAndModesWithoutADriverFailTheRun) {
    Scratch dir;
    std::ofstream(dir / "bad.auto") << "autoplay sideways\n";
    std::string err;
    EXPECT_EQ(
        pursuit("--script " + (dir / "bad.auto").string() + " --save " + (dir / "s1").string(), dir,
                err),
        2);
    EXPECT_NE(err.find("usage: autoplay"), std::string::npos) << err;
    std::ofstream(dir / "menu.auto") << "wait 1\n";
    EXPECT_EQ(pursuit("--autoplay --script " + (dir / "menu.auto").string() + " --save " +
                          (dir / "s2").string(),
                      dir, err),
              3);
    EXPECT_NE(slurp(dir / "out.txt").find("gave up: no level is playing"), std::string::npos);
}

}  // namespace
