// The saved progress through the real executable: two games on one save folder, a store held
// by another process at quit, a save folder that cannot be written.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/store.h"
#include "support/Scratch.h"

namespace {

using testsupport::Scratch;
using testsupport::slurp;

namespace fs = std::filesystem;
using nlohmann::json;

// The game, started headless on `script` with the save folder `save`; its standard output goes
// to `out` and its standard error to `errFile`. As a plain user (root drops to user 65534
// first), so that permissions hold for it.
pid_t startGame(const fs::path& script, const fs::path& save, int out, const fs::path& errFile,
                bool plainUser = false, bool trace = false) {
    std::vector<std::string> args = {PURSUIT_BINARY,  "--headless", "--script",
                                     script.string(), "--save",     save.string()};
    if (trace) {
        args.emplace_back("--trace");
        args.emplace_back("-");
    }
    const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const pid_t pid = fork();
    if (pid == 0) {
        const int nothing = open("/dev/null", O_RDONLY);
        if (nothing < 0 || err < 0 || dup2(nothing, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
            _exit(126);
        if (plainUser && geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            _exit(125);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (err >= 0) close(err);
    return pid;
}

int exitStatus(pid_t pid) {
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the game to its end with its standard output thrown away.
int runGame(const fs::path& script, const fs::path& save, const fs::path& errFile) {
    const int out = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t pid = startGame(script, save, out, errFile);
    close(out);
    return exitStatus(pid);
}

// A key as the store file holds it right now, read beside a running game; empty when absent.
std::string savedValue(const fs::path& file, const char* key) {
    std::error_code ec;
    if (!fs::exists(file, ec)) return {};
    sqlite3* db = nullptr;
    std::string value;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT value FROM settings WHERE key = ?1", -1, &s, nullptr) ==
            SQLITE_OK) {
            sqlite3_bind_text(s, 1, key, -1, SQLITE_STATIC);
            if (sqlite3_step(s) == SQLITE_ROW)
                value = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        }
        sqlite3_finalize(s);
    }
    sqlite3_close_v2(db);
    return value;
}

// Waits (up to half a minute) until `done` holds.
bool eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 6000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

void seed(const fs::path& save, const char* key, int32_t value) {
    auto store = engine::SettingsStore::open(save, {});
    store->set(key, value);
}

// Game A buys the second car (1,500) while game B, started on the same folder after A loaded
// its balance, watches a rewarded video (+300). Whatever the games are allowed to do, every
// game that ends as a success must have its coins in the store: none may write back a balance
// that misses the other's change.
TEST(PursuitSaves, TwoGamesOnOneSaveFolderLoseNoCoins) {
    Scratch dir("pursuit-two-games");
    const fs::path save = dir / "save", file = save / "prefs.sqlite";
    seed(save, "gamescore", 10000);
    {
        // A loads its balance, says so through the store, then cannot go on to its purchase
        // until its output is read: its trace fills the pipe that the test leaves unread.
        std::ofstream a(dir / "a.auto");
        a << "key Mode 1\nscene Garage\nwait 2\nkey started 1\nwait 1\n";
        for (int i = 0; i < 4000; ++i) a << "print key gamescore\n";
        a << "call vehicleselection.NextCar\ncall vehicleselection.BuyBtn\nwait 1\n";
        std::ofstream(dir / "video.auto") << "key Mode 1\nscene Garage\nwait 2\nads rewarded "
                                             "complete\ncall vehicleselection.Rewardedvideo\n"
                                             "wait 30\n";
    }
    int pipeFds[2];
    ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
    const pid_t a = startGame(dir / "a.auto", save, pipeFds[1], dir / "a.err", false, true);
    close(pipeFds[1]);
    ASSERT_GT(a, 0);
    const bool aLoaded = eventually([&] { return savedValue(file, "started") == "1"; });
    int bStatus = -1;
    if (aLoaded) bStatus = runGame(dir / "video.auto", save, dir / "b.err");
    // Let A go on to its purchase and end.
    char chunk[4096];
    while (read(pipeFds[0], chunk, sizeof chunk) > 0) {
    }
    close(pipeFds[0]);
    ASSERT_TRUE(aLoaded) << "game A never saved its first frames: " << slurp(dir / "a.err");
    ASSERT_EQ(exitStatus(a), 0) << slurp(dir / "a.err");
    // With A gone, the folder is free again.
    const int cStatus = runGame(dir / "video.auto", save, dir / "c.err");
    ASSERT_EQ(cStatus, 0) << slurp(dir / "c.err");

    EXPECT_EQ(savedValue(file, "aero_vehicle1lock"), "1");
    const int videosPaid = (bStatus == 0) + (cStatus == 0);
    EXPECT_EQ(savedValue(file, "gamescore"), std::to_string(10000 - 1500 + 300 * videosPaid))
        << "a game that ended well lost its coins";
    // The second game on a folder in use does not start, and says why.
    EXPECT_EQ(bStatus, 1);
    const std::string said = slurp(dir / "b.err");
    EXPECT_NE(said.find("the save folder " + save.string() + " is in use by another game"),
              std::string::npos)
        << said;
}

// Another process holds the store for a moment as the game quits: the game's last save waits
// for it, and the run ends saved, with nothing said about lost progress.
TEST(PursuitSaves, AStoreHeldForAMomentAtQuitIsSavedAndNotCalledLost) {
    Scratch dir("pursuit-held-at-quit");
    const fs::path save = dir / "save", file = save / "prefs.sqlite";
    seed(save, "gamescore", 1);
    std::ofstream(dir / "run.auto") << "key coins 5\nwait 1\n";

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const int out = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t game = startGame(dir / "run.auto", save, out, dir / "err.txt");
    close(out);
    // Its frame's save has found the store held; it is about to quit.
    const bool blocked = eventually(
        [&] { return slurp(save / "game.log").find("could not save") != std::string::npos; });
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    const int status = exitStatus(game);
    ASSERT_TRUE(blocked) << slurp(save / "game.log");

    EXPECT_EQ(status, 0) << slurp(dir / "err.txt");
    EXPECT_EQ(slurp(dir / "err.txt").find("could not be saved"), std::string::npos)
        << slurp(dir / "err.txt");
    EXPECT_EQ(savedValue(file, "coins"), "5");
}

// A save folder that cannot be written (a read-only disk, say): the player's progress shows, the
// game says once that nothing will be saved, and the run that changed something ends as a
// failure that says so. Run as a plain user, since root writes anywhere.
TEST(PursuitSaves, AReadOnlySaveFolderShowsTheProgressAndSaysItCannotBeSaved) {
    Scratch dir("pursuit-read-only");
    const fs::path save = dir / "save", file = save / "prefs.sqlite";
    seed(save, "gamescore", 12345);
    std::ofstream(dir / "run.auto")
        << "print key gamescore\nkey coins 1\nwait 1\nkey coins 2\nwait 1\nprint key coins\n";
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(save, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read |
                              fs::perms::others_exec);
    const std::string before = slurp(file);

    const int out =
        open((dir / "trace.jsonl").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int status =
        exitStatus(startGame(dir / "run.auto", save, out, dir / "err.txt", true, true));
    close(out);

    std::vector<json> prints, lines;
    std::istringstream trace(slurp(dir / "trace.jsonl"));
    for (std::string line; std::getline(trace, line);) {
        json j = json::parse(line);
        if (j["ev"] == "print") prints.push_back(j["value"]);
        if (j["ev"] == "log" &&
            j["text"].get<std::string>().find("cannot be written") != std::string::npos)
            lines.push_back(j["text"]);
    }
    EXPECT_EQ(prints, (std::vector<json>{12345, 2}));
    EXPECT_EQ(lines.size(), 1u) << slurp(dir / "trace.jsonl");
    EXPECT_EQ(status, 1);
    EXPECT_NE(slurp(dir / "err.txt").find("1 change(s) to the saved progress could not be saved"),
              std::string::npos)
        << slurp(dir / "err.txt");
    EXPECT_EQ(slurp(file), before);
}

}  // namespace
