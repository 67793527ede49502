// The settings store in everyday use, shared between tabs, and killed mid-commit.
#include <gtest/gtest.h>

#include "support/StoreFixture.h"

namespace {

using namespace storetest;

// ---------------------------------------------------------------------------------------------
// Everyday use

TEST(SettingsStore, ValuesSurviveReopening) {
    const std::map<std::string, int32_t> progress = {
        {"coins", 1250},
        {"Coins", -1},  // keys are case-sensitive
        {"COINS", 0},
        {"best_lap_ms", kMax},
        {"debt", kMin},
        {"unlock.vehicle.interceptor", 1},
        {"o'neil's car", 7},  // quotes and SQL in keys are just text
        {"x'); DROP TABLE settings; --", 9},
        {"fahrzeug.gewählt", 3},
        {"", 42},
    };
    // The inner scope destroys the first store before the second one opens, so the values compared
    // below have come from the file and not from memory.
    TempDir dir;
    {
        Log log;
        auto store = SettingsStore::open(dir.path(), log.sink());
        for (const auto& [key, value] : progress) store->set(key, value);
        store->commit();
        EXPECT_TRUE(log.lines.empty());
    }
    Log log;
    auto reopened = SettingsStore::open(dir.path(), log.sink());
    EXPECT_EQ(reopened->file(), dir.store());
    for (const auto& [key, value] : progress) EXPECT_EQ(reopened->find(key), value) << key;
    EXPECT_EQ(reopened->all().size(), progress.size());
    // A prefix of a stored key must not match.
    EXPECT_EQ(reopened->find("coin"), std::nullopt);
    EXPECT_TRUE(log.lines.empty());
}

TEST(SettingsStore, AbsentKeyGivesTheFallback) {
    TempDir dir;
    auto store = SettingsStore::open(dir.path(), {});
    EXPECT_EQ(store->find("coins"), std::nullopt);
    // Without a second argument get falls back to 0, so a caller that must tell a missing key from
    // a stored zero has to use find.
    EXPECT_EQ(store->get("coins"), 0);
    EXPECT_EQ(store->get("coins", 17), 17);
    store->set("coins", 0);
    EXPECT_EQ(store->find("coins"), 0);  // a stored zero is not an absent key
    EXPECT_EQ(store->get("coins", 17), 0);
}

TEST(SettingsStore, WritesAreVisibleAtOnceAndReachTheFileOnlyAtCommit) {
    TempDir dir;
    auto store = SettingsStore::open(dir.path(), {});
    EXPECT_FALSE(store->hasPending());
    store->set("coins", 5);
    EXPECT_EQ(store->get("coins"), 5);
    EXPECT_TRUE(store->hasPending());
    // A second store on the same folder loads what is on disk, so it stands in for the file's
    // content while the first store is still open. Here it must not see the queued 5.
    EXPECT_EQ(SettingsStore::open(dir.path(), {})->find("coins"), std::nullopt);

    store->commit();
    EXPECT_FALSE(store->hasPending());
    EXPECT_EQ(SettingsStore::open(dir.path(), {})->find("coins"), 5);
}

TEST(SettingsStore, LastWriteOfAFrameWinsAndUnchangedValuesQueueNothing) {
    TempDir dir;
    auto store = SettingsStore::open(dir.path(), {});
    store->set("vehicle", 1);
    store->set("vehicle", 2);
    store->commit();
    EXPECT_EQ(SettingsStore::open(dir.path(), {})->find("vehicle"), 2);

    store->set("vehicle", 2);
    EXPECT_FALSE(store->hasPending());
    // The saved value is 2. Comparing the next write with that alone would drop it as unchanged
    // and leave 3 in the queue to be saved, so the comparison has to be with the newest value.
    store->set("vehicle", 3);
    store->set("vehicle", 2);  // back to the saved value, but must still overwrite the queued 3
    EXPECT_EQ(store->get("vehicle"), 2);
    store->commit();
    EXPECT_EQ(SettingsStore::open(dir.path(), {})->find("vehicle"), 2);
}

TEST(SettingsStore, DestructorSavesQueuedWrites) {
    TempDir dir;
    // The store is a temporary and is destroyed at the end of this statement, before the next line
    // opens the file. No commit is called, so the value can reach the disk only through the
    // destructor.
    SettingsStore::open(dir.path(), {})->set("unlock.level.docks", 1);
    EXPECT_EQ(SettingsStore::open(dir.path(), {})->find("unlock.level.docks"), 1);
}

TEST(SettingsStore, FileUsesWriteAheadLogging) {
    // So that a frame's commit appends to the log instead of rewriting the store.
    TempDir dir;
    SettingsStore::open(dir.path(), {})->set("coins", 1);
    // WAL mode is recorded in the database file itself, so a fresh connection reports it even
    // though the store that set it is gone.
    EXPECT_EQ(RawDb(dir.store()).value("PRAGMA journal_mode"), "wal");
}

TEST(SettingsStore, CreatesAMissingSaveFolder) {
    TempDir dir;
    // Neither of the two folder levels exists yet, so creating just the last one would not be
    // enough.
    const fs::path saveDir = dir.path() / "profiles" / "player1";
    Log log;
    auto store = SettingsStore::open(saveDir, log.sink());
    EXPECT_EQ(store->file(), saveDir / "prefs.sqlite");
    store->set("coins", 3);
    store->commit();
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(SettingsStore::open(saveDir, {})->find("coins"), 3);
}

TEST(SettingsStore, InMemoryStoreKeepsValuesAndSavesNothing) {
    auto store = SettingsStore::inMemory();
    store->set("coins", -8);
    EXPECT_EQ(store->get("coins"), -8);
    // With no file to write to, nothing waits for a commit, yet the value stays readable. Compare
    // the fallback tests further down, where the lack of a file was not asked for and is reported
    // as failing.
    EXPECT_FALSE(store->hasPending());
    EXPECT_FALSE(store->failing()) << "a store meant to be in memory loses nothing";
    EXPECT_EQ(store->unsaved(), 0u);
    store->commit();
    EXPECT_EQ(store->get("coins"), -8);
    EXPECT_TRUE(store->file().empty());
    EXPECT_EQ(store->savedCommits(), 0u);
}

// Two browser tabs: each has its own copy of the save folder, and a save copies a tab's
// files over the shared one (IndexedDB) while the other tab's store has let go of them.
void copyStoreFiles(const TempDir& from, const TempDir& to) {
    for (const char* suffix : {"", "-wal"}) {
        fs::path src = withSuffixOf(from.store(), suffix), dst = withSuffixOf(to.store(), suffix);
        std::error_code ec;
        fs::remove(dst, ec);
        if (fs::exists(src)) fs::copy_file(src, dst);
    }
}

TEST(SettingsStoreShared, ReloadTakesTheOtherTabsSavesAndKeepsItsOwn) {
    TempDir shared, tabA, tabB;
    {
        auto first = SettingsStore::open(shared.path(), {});
        first->set("coins", 1550);
        first->set("unlock", 2);
        first->commit();
    }
    copyStoreFiles(shared, tabA);
    copyStoreFiles(shared, tabB);
    Log logA, logB;
    auto a = SettingsStore::open(tabA.path(), logA.sink());
    auto b = SettingsStore::open(tabB.path(), logB.sink());
    const SettingsStore::Values bLoaded = b->all();

    // A wins a level and saves; B, opened before, takes A's save before it writes again.
    a->set("coins", 2050);
    a->set("unlock", 3);
    a->release();
    copyStoreFiles(tabA, shared);
    a->reload({});
    b->set("car", 4);  // made while B was in the background, not yet saved
    b->release();
    b->set("music", 0);  // made while the files are being replaced: waits for the reload
    EXPECT_EQ(b->find("music"), 0);
    copyStoreFiles(shared, tabB);
    SettingsStore::Values mine;
    for (const auto& [key, value] : b->all())
        if (auto it = bLoaded.find(key); it == bLoaded.end() || it->second != value)
            mine.emplace(key, value);
    b->reload(mine);
    EXPECT_EQ(b->find("coins"), 2050);
    EXPECT_EQ(b->find("unlock"), 3);
    EXPECT_EQ(b->find("car"), 4);
    EXPECT_EQ(b->find("music"), 0);
    EXPECT_FALSE(b->hasPending());

    // B earns on top of A's coins; its file now holds both tabs' progress.
    b->set("coins", b->get("coins") + 300);
    b->release();
    copyStoreFiles(tabB, shared);
    b->reload({});
    a.reset();
    b.reset();
    auto fresh = SettingsStore::open(shared.path(), {});
    EXPECT_EQ(fresh->all(),
              (SettingsStore::Values{{"car", 4}, {"coins", 2350}, {"music", 0}, {"unlock", 3}}));
    EXPECT_TRUE(logA.lines.empty());
    EXPECT_TRUE(logB.lines.empty());
}

TEST(SettingsStoreShared, AFileThatCannotBeOpenedAgainLeavesTheStoreInMemory) {
    TempDir dir;
    Log log;
    auto store = SettingsStore::open(dir.path(), log.sink());
    store->set("coins", 10);
    store->release();
    fs::remove(dir.store());
    fs::remove(withSuffixOf(dir.store(), "-wal"));
    fs::create_directory(dir.store());  // a folder where the file was
    store->reload({});
    EXPECT_EQ(store->find("coins"), 10);
    store->set("coins", 20);
    EXPECT_EQ(store->get("coins"), 20);
    EXPECT_TRUE(store->failing());
    EXPECT_GE(store->unsaved(), 1u);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("cannot be opened again"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// A killed game keeps every committed frame and never half of one

constexpr int kFrameKeys = 20;

// Runs in the forked child: frame k writes k into "a", 20 more keys and "b", commits, and tells
// the parent. Never returns; the parent kills it.
[[noreturn]] void playFrames(const fs::path& saveDir, int32_t firstFrame, int progress) {
    auto store = SettingsStore::open(saveDir, {});
    // Each way for the child to stop by itself has its own exit code, so the parent's failure
    // message tells them apart: 3 no file, 2 writes left after a commit, 4 the pipe failed, 5 the
    // frames ran out. _exit skips exit handlers and stream flushing inherited from the test
    // runner.
    if (store->file().empty()) _exit(3);
    for (int32_t k = firstFrame; k < firstFrame + 1'000'000; ++k) {
        store->set("a", k);
        for (int i = 0; i < kFrameKeys; ++i) store->set("key" + std::to_string(i), k);
        store->set("b", k);
        store->commit();
        if (store->hasPending()) _exit(2);
        // The frame is reported after its commit, never before. A number seen by the parent is
        // thus proof that the frame was committed, while a frame killed between these two steps
        // may be on disk without having been reported.
        if (write(progress, &k, sizeof k) != sizeof k) _exit(4);
    }
    _exit(5);
}

// Reads one frame number from the pipe, returning false at end of file or on an error.
bool readFrame(int fd, int32_t& frame) {
    char* into = reinterpret_cast<char*>(&frame);
    size_t got = 0;
    while (got < sizeof frame) {
        // read may deliver fewer bytes than asked, so the loop goes on from the offset reached.
        // Three bytes followed by one still make up one int32_t, and an incomplete number at the
        // end of the pipe is dropped.
        const ssize_t n = read(fd, into + got, sizeof frame - got);
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

TEST(SettingsStoreCrash, KillLosesAtMostTheFrameInFlightAndNeverHalfOfIt) {
    TempDir dir;
    std::mt19937 rng(std::random_device{}());
    for (int round = 1; round <= 8; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Frames of each round are numbered apart, so a stale earlier round cannot pass.
        const int32_t firstFrame = round * 1'000'000;
        // In round 1 this lies between 1000002 and 1000025, so at least three frames are committed
        // before the kill. The rounds share one folder, and each later one starts on the file the
        // previous kill left behind.
        const int32_t killAfter = firstFrame + std::uniform_int_distribution<int>(2, 25)(rng);
        // A random pause of up to 4 milliseconds moves the kill to different points within a
        // frame. Without it the signal would tend to come just after a report.
        const auto extraWait =
            std::chrono::microseconds(std::uniform_int_distribution<int>(0, 4000)(rng));

        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            playFrames(dir.path(), firstFrame, fds[1]);
        }
        // The parent must give up its copy of the write end. Otherwise the pipe would stay open
        // after the child's death and the draining loop below would wait forever instead of
        // reaching end of file.
        close(fds[1]);
        int32_t frame = 0;
        int32_t lastCommitted = 0;
        while (lastCommitted < killAfter && readFrame(fds[0], frame)) lastCommitted = frame;
        usleep(static_cast<useconds_t>(extraWait.count()));
        kill(child, SIGKILL);
        int status = 0;
        // Wait for the child to be gone before draining the pipe. Reports sent between the last
        // read and the kill are still in the pipe's buffer, and they raise lastCommitted to the
        // true lower bound.
        waitpid(child, &status, 0);
        while (readFrame(fds[0], frame)) lastCommitted = frame;
        close(fds[0]);

        // A child that stopped by itself would make the checks below meaningless, so the round
        // counts only if SIGKILL ended it.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the game ended by itself, status " << status;
        ASSERT_GE(lastCommitted, killAfter);

        Log log;
        auto store = SettingsStore::open(dir.path(), log.sink());
        EXPECT_TRUE(log.lines.empty());
        const int32_t landed = store->get("a", -1);
        // If 1000012 was the last frame reported, the file must hold 1000012, or 1000013 when the
        // kill fell between that commit and its report. A lower number would mean a committed
        // frame was lost.
        EXPECT_GE(landed, lastCommitted);
        EXPECT_LE(landed, lastCommitted + 1);  // only the frame being killed may land unreported
        SettingsStore::Values wholeFrame = {{"a", landed}, {"b", landed}};
        for (int i = 0; i < kFrameKeys; ++i) wholeFrame["key" + std::to_string(i)] = landed;
        // Comparing the whole map catches a torn frame: "a" at 1000013 with "key7" still at
        // 1000012 would fail, as would a missing or extra key.
        EXPECT_EQ(store->all(), wholeFrame);
    }
}

}  // namespace
