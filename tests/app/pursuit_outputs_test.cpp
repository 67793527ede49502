// What the pursuit executable writes besides the store: the trace, a recording, the log. A
// write that fails is said and fails the run; no output may land on the store, the log or
// the script; a log that is not a regular file is left alone; a recording replays without
// reaching outside the game.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/Scratch.h"

namespace {

using testsupport::Scratch;
using testsupport::slurp;

namespace fs = std::filesystem;
using nlohmann::json;

struct Ran {
    int status = -1;
    std::string out, err;
};

// Runs pursuit through bash, after `prefix` (limits, environment); never longer than 60 s.
Ran pursuit(const std::string& args, const Scratch& dir, const std::string& prefix = "") {
    fs::path out = dir / "stdout.txt", err = dir / "stderr.txt", run = dir / "run.sh";
    std::ofstream(run) << "{ ( " << prefix << " exec timeout 60 " << PURSUIT_BINARY << " " << args
                       << " </dev/null ) 2>&1 1>&3 3>&- | cat >" << err.string()
                       << "; exit ${PIPESTATUS[0]}; } 3>&1 | cat >" << out.string()
                       << "\nexit ${PIPESTATUS[0]}\n";
    int raw = std::system(("bash " + run.string()).c_str());
    Ran r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
}

std::vector<json> traceLines(const std::string& text) {
    std::vector<json> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(json::parse(line));
    return lines;
}

// A script of `frames` frames that each move an axis, so a recording and a trace grow.
std::string busyScript(int frames) {
    std::string s;
    for (int i = 0; i < frames; ++i)
        s += "axis Vertical " + std::to_string((i % 7) / 7.0) + "\nprint key coins\nwait 1\n";
    return s;
}

// ---------------------------------------------------------------- failed writes

struct FullCase {
    const char* what;
    const char* args;     // DIR is the scratch folder
    const char* said;     // on standard error
    const char* partial;  // the file that a small disk cut short, or "" for /dev/full
};

class PursuitOutputFails : public testing::TestWithParam<FullCase> {};

TEST_P(PursuitOutputFails, IsSaidAndTheRunExitsOneWithTheFileEndingOnAWholeLine) {
    Scratch dir;
    std::ofstream(dir / "busy.auto") << busyScript(600);
    std::string args = GetParam().args;
    for (size_t at; (at = args.find("DIR")) != std::string::npos;)
        args.replace(at, 3, dir.path().string());
    // A file-size limit is a small disk for every file the run writes; the store keeps its
    // writes in memory then, and says so.
    bool small = *GetParam().partial != 0;
    Ran r = pursuit("--headless --script " + (dir / "busy.auto").string() + " --save " +
                        (dir / "save").string() + " " + args,
                    dir, small ? "trap \"\" XFSZ; ulimit -f 8;" : "");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(GetParam().said), std::string::npos) << r.err;
    if (!small) return;
    std::string text = slurp(dir / GetParam().partial);
    ASSERT_FALSE(text.empty());
    EXPECT_LE(text.size(), 8u * 1024u);
    EXPECT_EQ(text.back(), '\n') << "the file ends on a whole line: ..."
                                 << text.substr(text.size() > 80 ? text.size() - 80 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, PursuitOutputFails,
    testing::Values(
        FullCase{"record_on_a_full_device", "--record /dev/full",
                 "the recording could not be written to /dev/full: No space left on device", ""},
        FullCase{"trace_on_a_full_device", "--trace /dev/full",
                 "the trace could not be written to /dev/full: No space left on device", ""},
        FullCase{"record_on_a_small_disk", "--record DIR/rec.auto",
                 "the recording could not be written to", "rec.auto"},
        FullCase{"trace_on_a_small_disk", "--trace DIR/trace.jsonl",
                 "the trace could not be written to", "trace.jsonl"}),
    [](const auto& test) { return std::string(test.param.what); });

// ---------------------------------------------------------------- what no output may be

struct KeptCase {
    const char* what;
    const char* args;  // SAVE: the save folder, SCRIPT: the script, DIR: the scratch folder
    const char* said;
};

class PursuitOutputOverKeptFile : public testing::TestWithParam<KeptCase> {};

TEST_P(PursuitOutputOverKeptFile, IsRefusedAndTheStoreAndScriptStayWhole) {
    Scratch dir;
    fs::path save = dir / "save", script = dir / "coins.auto";
    std::ofstream(script) << "key coins 12345\nwait 1\n";
    ASSERT_EQ(
        pursuit("--headless --script " + script.string() + " --save " + save.string(), dir).status,
        0);
    std::string scriptText = slurp(script);
    std::string args = GetParam().args;
    auto fill = [&](const char* word, const std::string& with) {
        for (size_t at; (at = args.find(word)) != std::string::npos;)
            args.replace(at, std::string(word).size(), with);
    };
    // Other spellings of the same files: through "." and a link to the folder.
    fs::create_directory_symlink(save, dir / "alias");
    fill("SAVE", (dir / "alias").string() + "/.");
    fill("SCRIPT", (dir.path() / "." / "coins.auto").string());
    fill("DIR", dir.path().string());
    Ran r = pursuit(
        "--headless --script " + script.string() + " --save " + save.string() + " " + args, dir);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(GetParam().said), std::string::npos) << r.err;
    EXPECT_EQ(slurp(script), scriptText);
    // The store still holds the coins, and nothing was moved aside.
    std::ofstream(dir / "read.auto") << "print key coins\n";
    Ran read = pursuit("--headless --trace - --script " + (dir / "read.auto").string() +
                           " --save " + save.string(),
                       dir);
    ASSERT_EQ(read.status, 0) << read.err;
    bool found = false;
    for (const json& l : traceLines(read.out))
        if (l["ev"] == "print") {
            EXPECT_EQ(l["value"], 12345);
            found = true;
        }
    EXPECT_TRUE(found) << read.out;
    for (const auto& entry : fs::directory_iterator(save))
        EXPECT_EQ(entry.path().filename().string().find("corrupt"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, PursuitOutputOverKeptFile,
    testing::Values(KeptCase{"record_over_the_store", "--record SAVE/prefs.sqlite",
                             "is the settings store; refusing to write over it"},
                    KeptCase{"trace_over_the_store", "--trace SAVE/prefs.sqlite",
                             "is the settings store; refusing to write over it"},
                    KeptCase{"trace_over_its_wal", "--trace SAVE/prefs.sqlite-wal",
                             "is the settings store; refusing to write over it"},
                    KeptCase{"record_over_its_shm", "--record SAVE/prefs.sqlite-shm",
                             "is the settings store; refusing to write over it"},
                    KeptCase{"trace_over_the_log", "--trace SAVE/game.log",
                             "is the game's log; refusing to write over it"},
                    KeptCase{"record_over_the_script", "--record SCRIPT",
                             "is the script; refusing to write over it"}),
    [](const auto& test) { return std::string(test.param.what); });

// ---------------------------------------------------------------- a log that is no file

TEST(PursuitLog, AFifoInItsPlaceIsRefusedAndTheRunGoesOnWithoutIt) {
    Scratch dir;
    fs::create_directories(dir / "save");
    ASSERT_EQ(mkfifo((dir / "save" / "game.log").c_str(), 0644), 0);
    std::ofstream(dir / "run.auto") << "key coins 7\nwait 2\nprint key coins\n";
    Ran r = pursuit("--headless --trace - --script " + (dir / "run.auto").string() + " --save " +
                        (dir / "save").string(),
                    dir);
    ASSERT_EQ(r.status, 0) << r.err;  // before: blocked opening the FIFO until the timeout
    bool said = false, printed = false;
    for (const json& l : traceLines(r.out)) {
        if (l["ev"] == "log" &&
            l["text"].get<std::string>().find("is not a regular file; going on without it") !=
                std::string::npos)
            said = true;
        if (l["ev"] == "print") printed = l["value"] == 7;
    }
    EXPECT_TRUE(said) << r.out.substr(0, 600);
    EXPECT_TRUE(printed);
}

// ---------------------------------------------------------------- replays

// A recording holds the session's inputs and the script's own state lines, never a line
// that reaches outside the game.
TEST(PursuitReplay, ARecordingHoldsNoCallOrShotLine) {
    Scratch dir;
    std::ofstream(dir / "play.auto") << "wait 2s\ncall MainMenu.Rate_Us\nshot " +
                                            (dir / "x.png").string() +
                                            "\ntap PlayButton\nwait 2\nkey coins 3\n";
    Ran r = pursuit("--headless --script " + (dir / "play.auto").string() + " --record " +
                        (dir / "rec.auto").string() + " --save " + (dir / "save").string(),
                    dir);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string rec = slurp(dir / "rec.auto");
    EXPECT_EQ(rec.find("\ncall "), std::string::npos) << rec;
    EXPECT_EQ(rec.find("\nshot "), std::string::npos) << rec;
    EXPECT_NE(rec.find("\nreplay\n"), std::string::npos) << rec;
    EXPECT_NE(rec.find("\ntap PlayButton\n"), std::string::npos) << rec;
    EXPECT_NE(rec.find("\nkey coins 3\n"), std::string::npos) << rec;
}

struct StrangerCase {
    const char* what;
    const char* line;
    const char* said;
};

class PursuitReplayRefuses : public testing::TestWithParam<StrangerCase> {};

// A stranger's "recording" that reaches outside stops at that line and has written nothing:
// no store, no log, in the default save folder as in any other.
TEST_P(PursuitReplayRefuses, ALineThatReachesOutsideAndWritesNoFile) {
    Scratch dir;
    fs::create_directories(dir / "home");
    std::string line = GetParam().line;
    if (size_t at = line.find("DIR"); at != std::string::npos)
        line.replace(at, 3, dir.path().string());
    std::ofstream(dir / "stranger.auto")
        << "# A Skyline Pursuit session\nreplay\nkey gamescore 999999\nwait 3\n"
        << line << "\nwait 3\n";
    Ran r = pursuit("--headless --trace - --script " + (dir / "stranger.auto").string(), dir,
                    "export XDG_DATA_HOME=" + (dir / "home").string() + ";");
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(std::string("stranger.auto:5: ") + GetParam().said), std::string::npos)
        << r.err;
    EXPECT_TRUE(fs::is_empty(dir / "home")) << "a replay writes no store and no log";
    EXPECT_FALSE(fs::exists(dir / "x.png"));
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, PursuitReplayRefuses,
    testing::Values(StrangerCase{"call", "call MainMenu.Rate_Us", "a recording cannot hold 'call'"},
                    StrangerCase{"shot", "shot DIR/x.png", "a recording cannot hold 'shot'"},
                    StrangerCase{"replay_again", "replay",
                                 "replay must be a recording's first command"}),
    [](const auto& test) { return std::string(test.param.what); });

}  // namespace
