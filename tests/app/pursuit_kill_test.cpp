// The game killed in the middle of a run keeps every frame it finished.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "platform/store.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

bool savedKey(const fs::path& file, const char* key);

TEST(PursuitKilled, LosesAtMostTheFrameItWasKilledIn) {
    fs::path dir = fs::temp_directory_path() / ("pursuit-kill-" + std::to_string(getpid()));
    fs::create_directories(dir);
    // Each frame writes three keys that must always agree, then advances one frame.
    {
        std::ofstream script(dir / "run.txt");
        for (int k = 1; k <= 200000; ++k)
            script << "key a " << k << "\nkey b " << k << "\nkey c " << k << "\nwait 1\n";
    }
    for (int round = 0; round < 4; ++round) {
        fs::remove_all(dir / "save");
        std::string binary = PURSUIT_BINARY, script = (dir / "run.txt").string(),
                    save = (dir / "save").string();
        std::vector<char*> argv = {
            binary.data(), const_cast<char*>("--headless"), const_cast<char*>("--script"),
            script.data(), const_cast<char*>("--save"),     save.data(),
            nullptr};
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, binary.c_str(), nullptr, nullptr, argv.data(), environ), 0);
        // Let it get some frames saved (its log of writes grows), then kill it without warning
        // somewhere in the middle of a later frame.
        // A slow machine (or a sanitizer build) may take a while to save its first frame.
        fs::path file = dir / "save" / "prefs.sqlite";
        for (int i = 0; i < 3000 && !savedKey(file, "a"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(50 + 70 * round));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before it was killed";

        std::vector<std::string> log;
        auto store = engine::SettingsStore::open(dir / "save",
                                                 [&](std::string_view l) { log.emplace_back(l); });
        auto a = store->find("a"), b = store->find("b"), c = store->find("c");
        ASSERT_TRUE(a.has_value()) << "no frame was saved in round " << round;
        EXPECT_EQ(a, b);
        EXPECT_EQ(a, c);
        EXPECT_TRUE(log.empty()) << log.front();
    }
    fs::remove_all(dir);
}

// What SQLite itself says of the file, before the store could move a damaged one aside.
std::string integrity(const fs::path& file) {
    sqlite3* db = nullptr;
    std::string verdict = "cannot be opened";
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW)
            verdict = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        sqlite3_finalize(s);
    }
    sqlite3_close_v2(db);
    return verdict;
}

// Whether the store file, read beside the running game, already holds `key`.
bool savedKey(const fs::path& file, const char* key) {
    std::error_code ec;
    if (!fs::exists(file, ec)) return false;
    sqlite3* db = nullptr;
    bool found = false;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT 1 FROM settings WHERE key = ?1", -1, &s, nullptr) ==
            SQLITE_OK) {
            sqlite3_bind_text(s, 1, key, -1, SQLITE_STATIC);
            found = sqlite3_step(s) == SQLITE_ROW;
        }
        sqlite3_finalize(s);
    }
    sqlite3_close_v2(db);
    return found;
}

// The same, while the game plays a level of the city: killed at random moments, the file
// must pass SQLite's integrity check and hold the three keys of one whole frame.
TEST(PursuitKilled, WhilePlayingALevelTheStoreHoldsAWholeFrame) {
    fs::path dir = fs::temp_directory_path() / ("pursuit-kill-level-" + std::to_string(getpid()));
    fs::create_directories(dir);
    {
        std::ofstream script(dir / "level.txt");
        script << "key Mode 1\nkey Levels 0\nscene City\n";
        for (int k = 1; k <= 100000; ++k)
            script << "key a " << k << "\nkey b " << k << "\nkey c " << k << "\nwait 1\n";
    }
    const unsigned seed = static_cast<unsigned>(getpid());
    std::mt19937 random(seed);
    const int kills = 6;
    for (int round = 0; round < kills; ++round) {
        fs::remove_all(dir / "save");
        std::string binary = PURSUIT_BINARY, script = (dir / "level.txt").string(),
                    save = (dir / "save").string();
        std::vector<char*> argv = {
            binary.data(), const_cast<char*>("--headless"), const_cast<char*>("--script"),
            script.data(), const_cast<char*>("--save"),     save.data(),
            nullptr};
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, binary.c_str(), nullptr, nullptr, argv.data(), environ), 0);
        // Once the level runs and its first frame is saved, kill it at a random later moment.
        for (int i = 0; i < 6000 && !savedKey(dir / "save" / "prefs.sqlite", "a"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 400)(random)));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status))
            << "the run ended before it was killed (seed " << seed << ")";

        EXPECT_EQ(integrity(dir / "save" / "prefs.sqlite"), "ok") << "seed " << seed;
        std::vector<std::string> log;
        auto store = engine::SettingsStore::open(dir / "save",
                                                 [&](std::string_view l) { log.emplace_back(l); });
        EXPECT_EQ(store->find("Mode"), 1);
        auto a = store->find("a"), b = store->find("b"), c = store->find("c");
        ASSERT_TRUE(a.has_value())
            << "no frame was saved in round " << round << " (seed " << seed << ")";
        EXPECT_EQ(a, b) << "seed " << seed;
        EXPECT_EQ(a, c) << "seed " << seed;
        EXPECT_TRUE(log.empty()) << log.front();
    }
    fs::remove_all(dir);
}

}  // namespace
