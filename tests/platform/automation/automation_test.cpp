// The automation script: references, commands, bad lines, and the pursuit executable's
// headless runs and content check.
#include "platform/automation.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "support/core_world.h"

namespace {

namespace fs = std::filesystem;
using coretest::Probe;
using coretest::TestWorld;
using nlohmann::json;

// Drives automation scripts in two ways: in process, through a runner wired to a test world, and
// from outside, by launching the pursuit executable and reading its exit status, output and trace.
// The in-process tests share a fixture that loads a scene, feeds script text to the runner and
// then reads the records the script left in the world's trace, so a check can compare printed
// values, callbacks and frame numbers. Records pile up across runs on one fixture until they are
// cleared. Tables of cases cover references, bad lines and waits, with a new world for each case.
struct Runner : TestWorld {
    explicit Runner(const char* scene = "Automation") {
        load(scene);
        engine::AutomationHost host;
        // Each call steps the world by a fixed 1/60 s, whatever the real clock does, which lets
        // the wait tests expect exact frame counts. The lambda holds this, so the fixture must
        // stay at its address while the runner lives.
        host.advanceFrame = [this] {
            world().frame(1.0 / 60.0);
            return true;
        };
        runner = std::make_unique<engine::AutomationRunner>(world(), host, "test.auto");
    }
    // The status is 0 for a script that ends or quits and 2 for a bad line. stderrText is replaced
    // on each call, while the trace keeps what earlier calls wrote.
    int run(const std::string& script) {
        std::istringstream in(script);
        std::ostringstream err;
        int status = runner->run(in, err);
        stderrText = err.str();
        return status;
    }
    // Takes the values in trace order, so entry i here belongs to entry i of records("print"). A
    // print with nothing to show still holds its place with a null value.
    std::vector<json> prints() const {
        std::vector<json> out;
        for (const auto& r : records("print")) out.push_back(r["value"]);
        return out;
    }
    std::unique_ptr<engine::AutomationRunner> runner;
    std::string stderrText;  // what the run wrote as bad lines
};

struct RefCase {
    const char* ref;
    const char* object;  // nullptr: a bad reference
};

class CoreAutomationRef : public testing::TestWithParam<RefCase> {};

TEST_P(CoreAutomationRef, NamesOneObjectOfTheCurrentScene) {
    Runner r;
    // sharedTarget is static and so outlives any one world. It is set again for each case from the
    // scene just loaded, because a handle from an earlier case would belong to a world already
    // gone.
    Probe::sharedTarget = r.object("Play");
    const RefCase& c = GetParam();
    if (!c.object) {
        EXPECT_THROW(r.runner->resolve(c.ref), engine::AutomationRunner::BadLine) << c.ref;
        return;
    }
    engine::RefTarget t = r.runner->resolve(c.ref);
    ASSERT_TRUE(t.object.alive()) << c.ref;
    EXPECT_EQ(t.object.name(), c.object) << c.ref;
}

INSTANTIATE_TEST_SUITE_P(
    Core, CoreAutomationRef,
    testing::Values(RefCase{"Play", "Play"}, RefCase{"Quit Button", "Quit Button"},
                    RefCase{"Hidden", "Hidden"},  // none active: the first one
                    RefCase{"tag:Button", "Play"}, RefCase{"tag:Button#1", "Quit Button"},
                    RefCase{"tag:Ui#1", "Hud"}, RefCase{"Probe.target", "Play"},
                    RefCase{"Probe.items[1]", "Quit Button"}, RefCase{"Probe#1.target", "Hidden"},
                    RefCase{"Hud/Probe.target", "Hidden"}, RefCase{"Menu/Probe.items[0]", "Play"},
                    RefCase{"Probe.peer", "Hud"}, RefCase{"Probe.sharedTarget", "Play"},
                    RefCase{"@Probe", "Menu"}, RefCase{"@Probe#1", "Hud"},
                    // Names nothing.
                    RefCase{"Nobody", nullptr},
                    RefCase{"tag:Button#2", nullptr},  // Hidden is inactive
                    RefCase{"tag:Nope", nullptr}, RefCase{"tag:Button#x", nullptr},
                    RefCase{"Probe.nope", nullptr}, RefCase{"Probe.count", nullptr},
                    RefCase{"Probe.items", nullptr}, RefCase{"Probe.items[2]", nullptr},
                    RefCase{"Probe#1.items[0]", nullptr}, RefCase{"Probe#2.target", nullptr},
                    RefCase{"Idle/Probe.target", nullptr}, RefCase{"Nobody/Probe.target", nullptr},
                    RefCase{"@Probe#2", nullptr}, RefCase{"@Nope", nullptr}, RefCase{"", nullptr}));

TEST(CoreAutomation, ANameNamesTheActiveObjectFirst) {
    Runner r;
    engine::Object twin = r.runner->resolve("Twin").object;
    EXPECT_TRUE(twin.activeInScene());
    EXPECT_EQ(twin.position(), glm::vec3(5, 0, 0));
}

struct BadLine {
    const char* line;
    const char* message;
};

class CoreAutomationBadLine : public testing::TestWithParam<BadLine> {};

// The bad line is always the third: a print, an empty line, then the case. So empty lines must be
// counted, and the print after the bad line must not be reached. Comparing the whole of stderrText
// also rules out a second message.
TEST_P(CoreAutomationBadLine, StopsTheRunWithFileLineAndMessageAndKeepsTheTrace) {
    Runner r;
    int status = r.run(std::string("print scene\n\n") + GetParam().line + "\nprint timescale\n");
    EXPECT_EQ(status, 2);
    EXPECT_EQ(r.stderrText, std::string("test.auto:3: ") + GetParam().message + "\n");
    ASSERT_EQ(r.records("print").size(), 1u) << "the trace up to the bad line, nothing after";
    EXPECT_EQ(r.records("print")[0]["what"], "scene");
}

// Several range cases guard against cutting a number down to 32 bits. 4294967296 is 2^32 and would
// become 0, so @Probe#4294967296 would name the first Probe; 4294967299 would become scene 3;
// 4294967295 would become -1. In the same way 3000000000 is above 2147483647, the largest 32-bit
// key value. -1e39 fits a double but not a float, whose limit is about 3.4e38, so reading it as a
// double is not enough of a check.
INSTANTIATE_TEST_SUITE_P(
    Core, CoreAutomationBadLine,
    testing::Values(
        BadLine{"jump 3", "unknown command 'jump'"}, BadLine{"wait", "usage: wait N | wait Ss"},
        BadLine{"wait -1", "wait takes a number of frames or seconds (2.5s)"},
        BadLine{"wait 2.5x", "wait takes a number of frames or seconds (2.5s)"},
        BadLine{"wait xs", "wait takes a number of seconds such as 2.5s"},
        BadLine{"key coins", "usage: key KEY VALUE"},
        BadLine{"key coins 1.5", "a key's value is a 32-bit whole number"},
        BadLine{"key coins 3000000000", "a key's value is a 32-bit whole number"},
        BadLine{"scene Nowhere", "no scene 'Nowhere' in the scene list"},
        BadLine{"scene 5", "no scene '5' in the scene list"},
        BadLine{"call Probe.Nope", "Probe has no operation 'Nope'"},
        BadLine{"call Nope.Ping", "no class 'Nope'"},
        BadLine{"call Probe", "'Probe' is not CLASS.OP"},
        BadLine{"call Probe.SetCount", "Probe.SetCount takes an integer"},
        BadLine{"call Probe.SetCount 1.5", "Probe.SetCount takes an integer"},
        BadLine{"call Probe.SetCount \"3\"", "Probe.SetCount takes an integer"},
        BadLine{"call Probe.SetSpeed fast", "Probe.SetSpeed takes a number"},
        BadLine{"call Probe.SetFlag yes", "Probe.SetFlag takes true or false"},
        BadLine{"call Probe.SetLabel abc", "Probe.SetLabel takes a string in double quotes"},
        BadLine{"call Probe.Ping 3", "Probe.Ping takes no argument"},
        BadLine{"call Probe#5.Ping", "there is no live Probe number 5 (there are 2)"},
        BadLine{"call Nobody/Probe.Ping", "no object named 'Nobody'"},
        BadLine{"call Play/Probe.Ping", "'Play' has no Probe"},
        BadLine{"print", "usage: print WHAT"},
        BadLine{"print nothing", "print cannot show 'nothing'"},
        BadLine{"print key", "usage: print key KEY"},
        BadLine{"print pos Nobody", "no object named 'Nobody'"},
        BadLine{"print count Play", "usage: print count tag:TAG"},
        BadLine{"print field Probe.items[7]", "'Probe.items[7]': index outside the array"},
        BadLine{"print field Probe.nope", "Probe has no field 'nope'"},
        BadLine{"place Play at", "usage: place REF at REF | place REF at X Y Z"},
        BadLine{"place Play near Hud", "usage: place REF at REF | place REF at X Y Z"},
        BadLine{"place Play at 1 2 x", "place takes X Y Z as numbers"},
        BadLine{"ads rewarded maybe", "usage: ads rewarded complete|abandon|none"},
        BadLine{"print \"Quit Button", "a quote is not closed"}, BadLine{"quit now", "usage: quit"},
        // Numbers outside their type's range are bad lines, never wrapped or thrown past
        // the runner.
        BadLine{"print pos tag:Button#4294967295",
                "'tag:Button#4294967295': the index after # must be a whole number from 0 to "
                "2147483647"},
        BadLine{"print pos @Probe#4294967296",
                "'@Probe#4294967296': the index after # must be a whole number from 0 to "
                "2147483647"},
        BadLine{"scene 4294967299", "no scene '4294967299' in the scene list"},
        BadLine{"print field Probe#99999999999.count",
                "'Probe#99999999999.count': the index 99999999999 is too large"},
        BadLine{"print field Probe.items[99999999999]",
                "'Probe.items[99999999999]': the index 99999999999 is too large"},
        BadLine{"print pos Probe#4294967295.target",
                "'Probe#4294967295.target': the index 4294967295 is too large"},
        BadLine{"call Probe#99999999999.Ping",
                "'Probe#99999999999.Ping': the index 99999999999 is too large"},
        BadLine{"place Play at 1e300 1 1", "place takes X Y Z as numbers"},
        BadLine{"place Play at 1 -1e39 1", "place takes X Y Z as numbers"},
        BadLine{"axis Horizontal 1e300", "an axis value is a number from -1 to 1"},
        BadLine{"slider Play 1e300", "a slider value is a number"},
        BadLine{"call Probe.SetSpeed 1e300", "Probe.SetSpeed takes a number"}));

// A reference long enough to exhaust the stack of a recursive matcher is refused by the line
// limit; one just under it is scanned and found to name nothing.
TEST(CoreAutomation, AnOverlongLineIsABadLineAndALongReferenceIsScanned) {
    Runner r;
    std::string longRef(100000, 'a');
    EXPECT_EQ(r.run("print pos " + longRef + "/Probe.target\n"), 2);
    EXPECT_EQ(r.stderrText, "test.auto:1: the line is longer than 4096 characters\n");

    Runner under;
    // The line is 10 + 4000 + 13 = 4023 characters, under the limit of 4096, so it gets as far as
    // the object lookup and the message must give back the full name.
    std::string name(4000, 'b');
    EXPECT_EQ(under.run("print pos " + name + "/Probe.target\n"), 2);
    EXPECT_EQ(under.stderrText, "test.auto:1: no object named '" + name + "'\n");
}

// Values are set through one form of reference and read through another: a bare Probe is read back
// as Menu/Probe, and Probe#1 as Hud/Probe, which shows that both forms reach the same script.
// Idle's script has no place in the numbered list of live ones, yet naming its object still
// reaches it.
TEST(CoreAutomation, CallRunsAnOperationWithEachKindOfArgument) {
    Runner r;
    int status = r.run(R"(call Probe.SetCount 42
print field Probe.count
call Probe.SetCount -7
print field Menu/Probe.count
call Probe.SetSpeed 2.5
call Probe#1.SetSpeed 3
print field Probe.speed
print field Probe#1.speed
call Probe.SetFlag true
print field Probe.flag
call Idle/Probe.SetCount 9   # not live, but named by its object
print field Idle/Probe.count
call Probe.Ping
call Probe#1.SetLabel "Heads Up"
print field Hud/Probe.label
)");
    EXPECT_EQ(status, 0) << r.stderrText;
    EXPECT_EQ(r.prints(), (std::vector<json>{42, -7, 2.5, 3.0, true, 9, "Heads Up"}));
    EXPECT_EQ(r.callbacks("Ping"), (std::vector<std::string>{"menu.Ping"}));
}

// The script line is well formed, so the fault belongs to the called operation: it is traced as an
// error, the next line still runs and the status stays 0.
TEST(CoreAutomation, AScriptErrorInACalledOperationIsAnErrorLineNotABadLine) {
    Runner r;
    int status = r.run("call Probe.UseItem 5\nprint scene\n");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(r.errors(),
              (std::vector<std::string>{
                  "script error in Probe.UseItem on 'Menu': index 5 outside 'items' (2 entries)"}));
    EXPECT_EQ(r.records("print").size(), 1u);
}

TEST(CoreAutomation, PrintShowsEachKindOfValueWithItsWhatAsWritten) {
    Runner r;
    Probe::shared = 11;
    int status = r.run(R"(print scene
print timescale
print volume
print key coins
key coins 5
key gems -2
print key coins
print prefs
print active Hidden
print activeself Hidden
print active "Quit Button"
print count tag:Button
print   field  Probe.count   # the what keeps its spacing, not the comment
print field Probe.offset
print field Probe.target
print field Probe.items
print field Probe.items[1]
print field Probe#1.target
print field Hud/Probe.peer
print field Probe.peer
print field Probe.shared
print field Probe.sharedTarget
print pos Play
print rot Play
print tag Play
print enabled Idle
print enabled Probe.peer
print body Play
print tree
)");
    ASSERT_EQ(status, 0) << r.stderrText;
    // One entry for each print line, in script order; the two key commands write records of their
    // own and take no place here. coins is null before it is set and 5 after. The tag count is 2
    // because Hidden, though tagged Button, is inactive, and the tree leaves it out too.
    std::vector<json> want = {
        {{"index", 2}, {"name", "Automation"}},
        1.0,
        1.0,
        nullptr,
        5,
        {{"coins", 5}, {"gems", -2}},
        false,
        false,
        true,
        2,
        3,
        {1.0, 2.0, 3.0},
        "Play",
        {"Play", "Quit Button"},
        "Quit Button",
        "Hidden",
        nullptr,
        "Hud",
        11,
        nullptr,
        {1.0, 2.0, 3.0},
        {0.0, 90.0, 0.0},
        "Button",
        false,
        true,
        nullptr,
        json::parse(R"([{"name": "Menu", "children": [{"name": "Play"}, {"name": "Quit Button"}]},
                        {"name": "Hud"}, {"name": "Twin"}, {"name": "Idle"}])"),
    };
    auto got = r.prints();
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(got[i], want[i]) << r.records("print")[i]["what"];
    // Index 10 is the eleventh print. The blanks after print and the trailing comment are dropped,
    // while the two spaces inside the argument stay.
    EXPECT_EQ(r.records("print")[10]["what"], "field  Probe.count");
    EXPECT_EQ(r.records("print")[8]["what"], "active \"Quit Button\"");
    auto keys = r.records("key");
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[1]["key"], "gems");
    EXPECT_EQ(keys[1]["value"], -2);
}

struct Wait {
    const char* line;
    uint64_t frames;
};

class CoreAutomationWait : public testing::TestWithParam<Wait> {};

TEST_P(CoreAutomationWait, AdvancesWholeFrames) {
    Runner r;
    r->setTimeScale(0);  // real seconds go on while game time stands
    uint64_t before = r->time().frame;
    // The case has no newline at its end, so this also relies on an unfinished last line being
    // run.
    ASSERT_EQ(r.run(GetParam().line), 0) << r.stderrText;
    EXPECT_EQ(r->time().frame - before, GetParam().frames) << GetParam().line;
}

// Seconds become frames by rounding up: 0.01 s is 0.6 of a frame and takes 1, 0.02 s is 1.2 and
// takes 2. Exact multiples gain nothing, so 2.5 s is 150 frames and 1 s is 60, not 61.
INSTANTIATE_TEST_SUITE_P(Core, CoreAutomationWait,
                         testing::Values(Wait{"wait 0", 0}, Wait{"wait 3", 3}, Wait{"wait 0s", 0},
                                         Wait{"wait 0.01s", 1}, Wait{"wait 0.02s", 2},
                                         Wait{"wait 1s", 60}, Wait{"wait 2.5s", 150}));

TEST(CoreAutomation, SceneReplacesTheSceneInsideTheCommandAndStartsItNextFrame) {
    Runner r;
    r.clear();
    uint64_t before = r->time().frame;
    ASSERT_EQ(r.run("scene Lifecycle\n"), 0) << r.stderrText;
    EXPECT_EQ(r->sceneName(), "Lifecycle");
    // Loading costs no frame: awake is stamped with the frame number that was current before the
    // command, and start waits until a frame is run.
    EXPECT_EQ(r->time().frame, before);
    EXPECT_EQ(r.framesOf("A", "awake"), (std::vector<uint64_t>{before}));
    EXPECT_TRUE(r.callbacks("start").empty());
    ASSERT_EQ(r.run("wait 1\nscene 2\nprint scene\n"), 0) << r.stderrText;
    EXPECT_EQ(r.framesOf("A", "start"), (std::vector<uint64_t>{before + 1}));
    EXPECT_EQ(r.prints().back(), (json{{"index", 2}, {"name", "Automation"}}));
}

TEST(CoreAutomation, QuitEndsTheRunWithStatusZero) {
    Runner r;
    EXPECT_EQ(r.run("print scene\nquit\nprint timescale\n"), 0);
    EXPECT_EQ(r.records("quit").size(), 1u);
    EXPECT_EQ(r.records("print").size(), 1u);
    EXPECT_TRUE(r.runner->quitRequested());
}

// Play stands at 1, 2, 3 turned by 90 degrees about y, so the last two values show that placing
// onto an object copies its rotation as well as its position.
TEST(CoreAutomation, PlaceMovesAnObjectToAPointOrOntoAnother) {
    Runner r;
    ASSERT_EQ(r.run("place Hud at 4 5.5 -6\nprint pos Hud\nplace Hud at Play\nprint pos Hud\nprint "
                    "rot Hud\n"),
              0)
        << r.stderrText;
    EXPECT_EQ(r.prints(), (std::vector<json>{{4.0, 5.5, -6.0}, {1.0, 2.0, 3.0}, {0.0, 90.0, 0.0}}));
}

// ---------------------------------------------------------------- the executable

struct Ran {
    int status = -1;
    std::string out, err;
};

// Binary mode keeps the bytes as they are on disk, which the byte-for-byte trace comparison needs.
// A file that cannot be opened gives an empty string.
std::string slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs pursuit with `args` (no shell quoting needed: every path here is plain).
Ran pursuit(const std::string& args, const fs::path& scratch, const std::string& env = "") {
    fs::path out = scratch / "stdout.txt", err = scratch / "stderr.txt";
    // env goes in front of the binary as NAME=value, which sets the variable for this one process
    // only.
    std::string cmd = env + (env.empty() ? "" : " ") + PURSUIT_BINARY + std::string(" ") + args +
                      " >" + out.string() + " 2>" + err.string() + " </dev/null";
    int raw = std::system(cmd.c_str());
    Ran r;
    // std::system gives back a wait status, not an exit code, so it has to be unpacked before it
    // can be compared with 0 or 2.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
}

TEST(CorePursuit, TheSameSeedAndScriptGiveTheSameTraceByteForByte) {
    coretest::TempDir dir;
    fs::path script = dir.path() / "tour.auto";
    std::ofstream(script) << R"(# a short tour of the shipped scenes
print scene
print tree
key coins 250
print key coins
wait 10
scene Garage
print scene
wait 1.5s
scene City
print tree
print prefs
print timescale
quit
)";
    std::string traces[2];
    for (int i = 0; i < 2; ++i) {
        fs::path trace = dir.path() / ("trace" + std::to_string(i) + ".jsonl");
        // Each run gets its own save directory: the script stores coins, and a shared one would
        // let the second run start from what the first saved.
        fs::path save = dir.path() / ("save" + std::to_string(i));
        Ran r = pursuit("--headless --script " + script.string() + " --trace " + trace.string() +
                            " --seed 7 --save " + save.string(),
                        dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        traces[i] = slurp(trace);
    }
    EXPECT_EQ(traces[0], traces[1]);
    // And it is the run the script describes.
    std::vector<json> lines;
    std::istringstream in(traces[0]);
    for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
    // Returns the first record of that event whose what or name matches; an empty what matches
    // any. When none matches it returns null, and indexing a null json value yields null, so the
    // comparison fails instead of throwing.
    auto find = [&](const std::string& ev, const std::string& what) {
        for (const auto& l : lines)
            if (l["ev"] == ev &&
                (what.empty() || l.value("what", "") == what || l.value("name", "") == what))
                return l;
        return json();
    };
    EXPECT_EQ(find("scene", "MainMenu")["frame"], 0);
    EXPECT_EQ(find("print", "key coins")["value"], 250);
    EXPECT_EQ(find("scene", "Garage")["frame"], 10);
    // 10 frames of waiting, then 1.5 s at 60 frames a second, which is 90 more, make 100.
    EXPECT_EQ(find("scene", "City")["frame"], 100);
    EXPECT_EQ(find("print", "prefs")["value"]["coins"], 250);
    EXPECT_FALSE(find("quit", "").is_null());
    for (const auto& l : lines) {
        ASSERT_TRUE(l.contains("frame") && l.contains("t") && l.contains("ev")) << l.dump();
        EXPECT_NEAR(l["t"].get<double>(), l["frame"].get<double>() / 60.0, 1e-6) << l.dump();
    }
}

TEST(CorePursuit, ABadLineExitsWithStatusTwoNamingFileAndLine) {
    coretest::TempDir dir;
    fs::path script = dir.path() / "bad.auto";
    std::ofstream(script) << "print scene\nwait 2\n\nfly away\nprint timescale\n";
    fs::path trace = dir.path() / "trace.jsonl";
    Ran r = pursuit("--headless --script " + script.string() + " --trace " + trace.string() +
                        " --save " + (dir.path() / "save").string(),
                    dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(script.string() + ":4: unknown command 'fly'\n"), std::string::npos)
        << r.err;
    std::string kept = slurp(trace);
    EXPECT_NE(kept.find("\"what\":\"scene\""), std::string::npos) << kept;
    EXPECT_EQ(kept.find("timescale"), std::string::npos) << kept;
}

TEST(CorePursuit, ValidateAcceptsTheShippedContentAndNamesEachProblemInABrokenCopy) {
    coretest::TempDir dir;
    Ran good =
        pursuit("--validate", dir.path(), std::string("PURSUIT_CONTENT=") + PURSUIT_CONTENT_DIR);
    EXPECT_EQ(good.status, 0) << good.out << good.err;

    fs::path copy = dir.path() / "content";
    fs::copy(PURSUIT_CONTENT_DIR, copy, fs::copy_options::recursive);
    json garage = json::parse(slurp(copy / "scenes" / "Garage.json"));
    // Two separate faults go into one file, an unknown key and a string where three numbers
    // belong. Both must be reported by a single run, so the check may not stop at the first.
    garage["objects"][0]["colour"] = "red";
    garage["objects"][0]["children"][0]["position"] = "up";
    // The temporary stream closes at the end of this statement, so the file is written out before
    // pursuit reads it.
    std::ofstream(copy / "scenes" / "Garage.json") << garage.dump(2);
    Ran bad = pursuit("--validate", dir.path(), "PURSUIT_CONTENT=" + copy.string());
    EXPECT_EQ(bad.status, 2);
    std::string file = (copy / "scenes" / "Garage.json").string();
    EXPECT_NE(bad.out.find(file + ": /objects/0/colour: unknown key 'colour'\n"), std::string::npos)
        << bad.out;
    EXPECT_NE(bad.out.find(file + ": /objects/0/children/0/position: expected [x, y, z]\n"),
              std::string::npos)
        << bad.out;
}

}  // namespace
