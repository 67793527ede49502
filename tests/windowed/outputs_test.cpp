// The pursuit executable in a window: pictures that cannot be written are said and fail the
// run, a picture makes no folders and never lands on the store; the desktop's link opener
// holds none of the game's files; a recording replayed in a window opens no link.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "support/Scratch.h"
#include "windowed/support.h"

namespace {

using testsupport::Scratch;
using testsupport::slurp;

namespace fs = std::filesystem;

struct Ran {
    int status = -1;
    std::string err;
};

// A windowed run of `script` (and `args`), after `prefix` in bash; 120 s at most.
Ran windowed(const Scratch& dir, const std::string& script, const std::string& args,
             const std::string& prefix = "") {
    std::ofstream(dir / "run.auto") << script;
    std::ofstream(dir / "run.sh") << prefix << " exec timeout 120 " << PURSUIT_BINARY
                                  << " --window 640x360 --no-focus-pause --script "
                                  << (dir / "run.auto").string() << " --save "
                                  << (dir / "save").string() << " " << args << " </dev/null 2>"
                                  << (dir / "err.txt").string() << " >/dev/null\n";
    int raw = std::system(("bash " + (dir / "run.sh").string()).c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(dir / "err.txt")};
}

constexpr const char* kMenu = "wait 20\n";

struct ShotCase {
    const char* what;
    const char* script;  // after the menu's frames; DIR is the scratch folder
    const char* args;
    const char* prefix;
    const char* said;
    const char* absent;  // a path the run must not have made, or ""
};

class WindowedPicture : public testing::TestWithParam<ShotCase> {};

TEST_P(WindowedPicture, ThatCannotBeWrittenIsSaidAndFailsTheRun) {
    REQUIRE_DISPLAY();
    Scratch dir;
    auto fill = [&](std::string text) {
        for (size_t at; (at = text.find("DIR")) != std::string::npos;)
            text.replace(at, 3, dir.path().string());
        return text;
    };
    Ran r = windowed(dir, std::string(kMenu) + fill(GetParam().script), fill(GetParam().args),
                     GetParam().prefix);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(fill(GetParam().said)), std::string::npos) << r.err;
    if (*GetParam().absent) {
        EXPECT_FALSE(fs::exists(fill(GetParam().absent)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, WindowedPicture,
    testing::Values(
        ShotCase{"shot_on_a_full_device", "shot /dev/full\nquit\n", "", "",
                 "run.auto:2: shot failed: cannot write /dev/full: No space left on device", ""},
        ShotCase{"screenshot_on_a_full_device", "", "--screenshot /dev/full", "",
                 "screenshot /dev/full failed: cannot write /dev/full: No space left on device",
                 ""},
        ShotCase{"shot_makes_no_folder", "shot DIR/new/x.png\nquit\n", "", "",
                 "cannot write DIR/new/x.png: No such file or directory", "DIR/new"},
        // A file-size limit of 8 KiB: the picture is refused part-way and nothing is left.
        ShotCase{"shot_on_a_small_disk", "shot DIR/x.png\nquit\n", "",
                 "trap \"\" XFSZ; ulimit -f 8;", "cannot write DIR/x.png: File too large",
                 "DIR/x.png"},
        ShotCase{"shot_over_the_store", "shot DIR/save/./prefs.sqlite\nquit\n", "", "",
                 "is the settings store; refusing to write over it", ""}),
    [](const auto& test) { return std::string(test.param.what); });

// A fake desktop opener that lists the files it was handed, then the game opens a link.
struct Opener {
    explicit Opener(const Scratch& dir) : listing(dir / "fds.txt") {
        fs::create_directories(dir / "bin");
        fs::path fake = dir / "bin" / "xdg-open";
        std::ofstream(fake) << "#!/bin/sh\nls -l /proc/$$/fd > " << listing.string()
                            << ".part 2>&1\nmv " << listing.string() << ".part " << listing.string()
                            << "\n";
        fs::permissions(fake, fs::perms::owner_all);
        prefix = "export PATH=" + (dir / "bin").string() + ":$PATH;";
    }
    // The listing, once the opener has written it (it runs beside the game).
    std::string wait() const {
        for (int i = 0; i < 100 && !fs::exists(listing); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return slurp(listing);
    }
    fs::path listing;
    std::string prefix;
};

TEST(WindowedLinks, TheOpenerHoldsNoneOfTheGamesFiles) {
    REQUIRE_DISPLAY();
    Scratch dir;
    Opener opener(dir);
    // The splash covers the menu for its first 1.9 s.
    Ran r = windowed(
        dir, "wait 2s\ntap RateUs\nwait 30\nquit\n",
        "--trace " + (dir / "trace.jsonl").string() + " --record " + (dir / "rec.auto").string(),
        opener.prefix);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string fds = opener.wait();
    ASSERT_NE(fds.find("total"), std::string::npos) << "the opener ran: " << fds;
    for (const char* file : {"trace.jsonl", "rec.auto", "run.auto", "game.log", "prefs.sqlite"})
        EXPECT_EQ(fds.find(file), std::string::npos) << file << " reached the opener:\n" << fds;
}

TEST(WindowedLinks, ARecordingReplayedInAWindowOpensNoLink) {
    REQUIRE_DISPLAY();
    Scratch dir;
    Opener opener(dir);
    Ran r = windowed(dir, "# a session\nreplay\nwait 2s\ntap RateUs\nwait 30\nquit\n",
                     "--trace " + (dir / "trace.jsonl").string(), opener.prefix);
    ASSERT_EQ(r.status, 0) << r.err;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(fs::exists(opener.listing)) << "the opener ran";
    EXPECT_NE(slurp(dir / "trace.jsonl").find(R"("ev":"url")"), std::string::npos)
        << "the address is traced";
    EXPECT_FALSE(fs::exists(dir / "save" / "prefs.sqlite")) << "a replay writes no store";
}

}  // namespace
