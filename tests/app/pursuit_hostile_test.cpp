// The pursuit executable on hostile input: bad command lines, scripts that are not files,
// content folders built to exhaust the loader, and a disk that cannot take the save data.
#include <gtest/gtest.h>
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

// Runs pursuit through bash so a test can set limits first (`prefix`, e.g. "ulimit -f 0;").
// Its output reaches the files through pipes, which a file-size limit does not touch.
Ran pursuit(const std::string& args, const fs::path& scratch, const std::string& prefix = "") {
    fs::path out = scratch / "stdout.txt", err = scratch / "stderr.txt", run = scratch / "run.sh";
    // Descriptor 3 holds the outer pipe, which leads to stdout.txt. Inside, standard error must be
    // pointed at the inner pipe before standard output moves to 3; the other way round both
    // streams would land in stdout.txt. The parentheses confine the prefix to the program, so its
    // limits don't reach the two cat processes. Each PIPESTATUS passes on the program's exit
    // status, which would otherwise be that of cat.
    std::ofstream(run) << "{ ( " << prefix << " exec " << PURSUIT_BINARY << " " << args
                       << " </dev/null ) 2>&1 1>&3 3>&- | cat >" << err.string()
                       << "; exit ${PIPESTATUS[0]}; } 3>&1 | cat >" << out.string()
                       << "\nexit ${PIPESTATUS[0]}\n";
    int raw = std::system(("bash " + run.string()).c_str());
    Ran r;
    // If the program dies of a signal, bash turns that into 128 plus the signal number, such as
    // 139 for a segmentation fault, so a crash can't pass for the expected 1 or 2.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
}

// Parses one JSON value per line. A line that isn't JSON throws and fails the test, so standard
// output must hold nothing but the trace.
std::vector<json> traceLines(const std::string& text) {
    std::vector<json> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(json::parse(line));
    return lines;
}

// ---------------------------------------------------------------- the command line

struct CommandCase {
    const char* args;
    int status;
    const char* err;  // expected in standard error
};

class PursuitCommandLine : public testing::TestWithParam<CommandCase> {};

TEST_P(PursuitCommandLine, RefusesWhatItCannotRunWithAUsageError) {
    Scratch dir;
    // A folder with a script's name. The scene cases pass it too, so they also expect the
    // complaint about the scene to appear when the script is unusable.
    fs::create_directories(dir.path() / "folder.auto");
    std::string args = GetParam().args;
    // Puts the scratch folder's path in place of each DIR; cases without the word run as written.
    for (size_t at; (at = args.find("DIR")) != std::string::npos;)
        args.replace(at, 3, dir.path().string());
    Ran r = pursuit(args, dir.path());
    EXPECT_EQ(r.status, GetParam().status) << r.err;
    EXPECT_NE(r.err.find(GetParam().err), std::string::npos) << r.err;
}

// "3abc" would pass a number parser that stops at the first letter, and 4294967299 is 2^32 + 3,
// which would wrap to 3 in 32 bits. Both must be refused under the name as typed.
INSTANTIATE_TEST_SUITE_P(
    Hostile, PursuitCommandLine,
    testing::Values(CommandCase{"--bogus", 2, "usage: pursuit"},
                    CommandCase{"--seed lots --headless --script x", 2, "usage: pursuit"},
                    CommandCase{"--headless --script DIR/folder.auto --save DIR/save", 2,
                                "is a folder, not a file"},
                    CommandCase{"--headless --script DIR/missing.auto --save DIR/save", 2,
                                "cannot read the script"},
                    CommandCase{"--headless --script DIR/folder.auto --scene 3abc --save DIR/save",
                                2, "no scene '3abc'"},
                    CommandCase{
                        "--headless --script DIR/folder.auto --scene 4294967299 --save DIR/save", 2,
                        "no scene '4294967299'"}));

// A number that does not fit is a bad script line (FILE:LINE: message, status 2), not an
// internal failure.
TEST(PursuitHostileScript, AnIndexBeyondIntIsABadLineOfTheScript) {
    Scratch dir;
    fs::path script = dir.path() / "wide.auto";
    // The first line is valid, so the expected ":2:" also checks that lines are counted. The index
    // is above 2147483647, the largest 32-bit int.
    std::ofstream(script) << "print scene\nprint field Uicontrol#99999999999.score\n";
    Ran r = pursuit(
        "--headless --script " + script.string() + " --save " + (dir.path() / "save").string(),
        dir.path());
    EXPECT_EQ(r.status, 2) << r.err;
    // rfind from position 0 matches only at the very start, so nothing may be printed before the
    // file and line.
    EXPECT_EQ(r.err.rfind(script.string() + ":2: ", 0), 0u) << r.err;
}

// ---------------------------------------------------------------- hostile content

// A content folder whose scene list names one scene, "Hostile", with the given document,
// and the given templates.
fs::path contentFolder(const fs::path& root, const std::string& scene,
                       const std::vector<std::pair<std::string, std::string>>& templates) {
    fs::path c = root / "content";
    fs::create_directories(c / "scenes");
    fs::create_directories(c / "templates");
    // Each stream here is a temporary that closes at the end of its statement, so the files are
    // complete before pursuit reads them.
    std::ofstream(c / "scenes.json") << R"({ "scenes": ["Hostile"] })";
    std::ofstream(c / "links.json") << R"({})";
    std::ofstream(c / "scenes" / "Hostile.json") << scene;
    // The file's stem is the name by which a "template" entry refers to it.
    for (const auto& [name, text] : templates)
        std::ofstream(c / "templates" / (name + ".json")) << text;
    return c;
}

// Nests the given number of objects around one leaf: with 1, the list holds "n", whose only child
// is "leaf". The text is built in loops, so the test itself doesn't recurse however deep it goes.
std::string deepScene(int levels) {
    std::string s = R"({ "objects": [ )";
    for (int i = 0; i < levels; ++i) s += R"({ "name": "n", "children": [ )";
    s += R"({ "name": "leaf" })";
    for (int i = 0; i < levels; ++i) s += " ] }";
    s += " ] }";
    return s;
}

TEST(PursuitHostileContent, ASceneTwentyThousandLevelsDeepIsRefusedWithItsFileAndPath) {
    Scratch dir;
    fs::path content = contentFolder(dir.path(), deepScene(20000), {});
    // The export stands in the prefix, so the variable is set for this one run and doesn't leak
    // into the test process.
    Ran v = pursuit("--validate", dir.path(), "export PURSUIT_CONTENT=" + content.string() + ";");
    EXPECT_EQ(v.status, 2) << v.out << v.err;
    std::string file = (content / "scenes" / "Hostile.json").string();
    // Only the start of the object path is compared, so the test doesn't depend on how much of the
    // path the message prints.
    EXPECT_NE(v.out.find(file + ": /objects/0" + std::string("/children/0") + "/children/0"),
              std::string::npos)
        << v.out.substr(0, 400);
    EXPECT_NE(v.out.find("objects nest more than 64 levels deep"), std::string::npos)
        << v.out.substr(0, 400);

    // The game refuses to start in it rather than crash.
    fs::path script = dir.path() / "quit.auto";
    std::ofstream(script) << "quit\n";
    Ran g = pursuit(
        "--headless --script " + script.string() + " --save " + (dir.path() / "save").string(),
        dir.path(), "export PURSUIT_CONTENT=" + content.string() + ";");
    // Status 1 marks a game that could not start, as against the 2 that validation gives for the
    // same folder.
    EXPECT_EQ(g.status, 1) << g.err;
    EXPECT_NE(g.err.find("the starting scene could not be loaded"), std::string::npos) << g.err;
}

// A number beyond a double's range is a JSON error of that file, not an uncaught exception.
TEST(PursuitHostileContent, ANumberBeyondADoubleIsAnErrorOfItsFile) {
    Scratch dir;
    // 1e3000 follows JSON's grammar but is far above the largest double, about 1.8e308, so the
    // refusal has to come from the number's range.
    fs::path content = contentFolder(
        dir.path(), R"({ "objects": [ { "name": "far", "position": [1e3000, 0, 0] } ] })", {});
    Ran v = pursuit("--validate", dir.path(), "export PURSUIT_CONTENT=" + content.string() + ";");
    EXPECT_EQ(v.status, 2) << v.out << v.err;
    EXPECT_EQ(v.out.rfind((content / "scenes" / "Hostile.json").string() + ": ", 0), 0u) << v.out;
    EXPECT_NE(v.out.find("not valid JSON"), std::string::npos) << v.out << v.err;
}

struct CycleCase {
    const char* what;
    std::vector<std::pair<std::string, std::string>> templates;
    const char* message;
};

class PursuitTemplateCycle : public testing::TestWithParam<CycleCase> {};

// A template that places itself three times expands to 3^16 copies unless a cycle is
// refused at once.
TEST_P(PursuitTemplateCycle, IsALoadErrorAtOnce) {
    Scratch dir;
    // The scene places A only once, so the repetition comes from the templates alone.
    fs::path content =
        contentFolder(dir.path(), R"({ "objects": [ { "name": "start", "template": "A" } ] })",
                      GetParam().templates);
    Ran v = pursuit("--validate", dir.path(), "export PURSUIT_CONTENT=" + content.string() + ";");
    EXPECT_EQ(v.status, 2) << v.out << v.err;
    // The message must spell out the loop from A back to A. In the second case A places B twice,
    // yet one route is expected.
    EXPECT_NE(v.out.find(GetParam().message), std::string::npos) << v.out.substr(0, 600);
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, PursuitTemplateCycle,
    testing::Values(
        CycleCase{"self",
                  {{"A", R"({ "name": "A", "children": [ { "name": "x", "template": "A" },
                      { "name": "y", "template": "A" }, { "name": "z", "template": "A" } ] })"}},
                  "template 'A' places itself (A -> A)"},
        CycleCase{"through two others",
                  {{"A", R"({ "name": "A", "children": [ { "name": "b", "template": "B" },
                      { "name": "b2", "template": "B" } ] })"},
                   {"B", R"({ "name": "B", "children": [ { "name": "c", "template": "C" } ] })"},
                   {"C", R"({ "name": "C", "children": [ { "name": "a", "template": "A" } ] })"}},
                  "template 'A' places itself (A -> B -> C -> A)"}),
    [](const auto& test) {
        // GoogleTest doesn't accept spaces in a parameter's test name, so "through two others"
        // becomes "through_two_others".
        std::string n = test.param.what;
        for (char& c : n)
            if (c == ' ') c = '_';
        return n;
    });

// ---------------------------------------------------------------- a disk that is full

// `ulimit -f` makes every write past the size fail as a full disk would; the trace goes to
// standard output, a pipe the limit does not touch.
struct DiskCase {
    const char* what;
    const char* limit;  // ulimit -f, in KiB
    int frames;         // frames that each change a key
};

class PursuitFullDisk : public testing::TestWithParam<DiskCase> {};

TEST_P(PursuitFullDisk, SaysSoInTheTraceAndEndsWithTheCountOfUnsavedChanges) {
    Scratch dir;
    fs::path script = dir.path() / "coins.auto";
    {
        // The enclosing block closes the stream, and so flushes the script, before the game opens
        // it.
        std::ofstream s(script);
        // The keys cycle through coins0 to coins49 while the value keeps growing, so a key that
        // comes round again still changes: coins1 is 1 in frame 1 and 51 in frame 51.
        for (int i = 1; i <= GetParam().frames; ++i)
            s << "key coins" << i % 50 << " " << i << "\nwait 1\n";
    }
    // Writing past the limit raises SIGXFSZ, which would kill the process. An ignored signal stays
    // ignored across exec, so the write returns an error instead and the game can report it.
    Ran r = pursuit("--headless --trace - --script " + script.string() + " --save " +
                        (dir.path() / "save").string(),
                    dir.path(), std::string("trap \"\" XFSZ; ulimit -f ") + GetParam().limit + ";");
    EXPECT_EQ(r.status, 1) << r.err;
    auto lines = traceLines(r.out);
    // Must stop the test here, since back() on an empty vector is undefined.
    ASSERT_FALSE(lines.empty()) << r.err;
    // The store's complaint may come at any point in the trace, but the count of unsaved changes
    // has to be its last line.
    bool said = false;
    for (const auto& l : lines)
        if (l["ev"] == "log" &&
            l["text"].get<std::string>().find("settings store") != std::string::npos)
            said = true;
    EXPECT_TRUE(said) << "the store's words reach the trace";
    const json& last = lines.back();
    ASSERT_EQ(last["ev"], "log");
    EXPECT_NE(last["text"].get<std::string>().find("change(s) to the saved progress that could "
                                                   "not be saved"),
              std::string::npos)
        << last.dump();
    // The loss must be told on standard error too, for a run without a trace.
    EXPECT_NE(r.err.find("could not be saved"), std::string::npos) << r.err;
}

// With a limit of 0 no file can grow at all, so 20 frames are enough; the 64 KiB case uses 400
// frames to reach the limit after the run has begun.
INSTANTIATE_TEST_SUITE_P(Hostile, PursuitFullDisk,
                         testing::Values(DiskCase{"full_from_the_start", "0", 20},
                                         DiskCase{"fills_during_the_run", "64", 400}),
                         [](const auto& test) { return std::string(test.param.what); });

}  // namespace
