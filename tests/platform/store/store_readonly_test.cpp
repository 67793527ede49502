// Saves that cannot be written: a read-only store, a failed commit, a second game on the folder.
#include <gtest/gtest.h>

#include "support/StoreFixture.h"

namespace {

using namespace storetest;

// ---------------------------------------------------------------------------------------------
// A store that can be read but not written shows the player's progress and saves nothing

// Runs `body` in a child process that cannot write what its user does not own: as root (which
// ignores permissions) the child first becomes the unprivileged user 65534. Returns what `body`
// returned, or why the child could not run it.
std::string asPlainUser(const std::function<std::string()>& body) {
    int fds[2];
    if (pipe(fds) != 0) return "no pipe";
    const pid_t child = fork();
    if (child < 0) return "no fork";
    if (child == 0) {
        close(fds[0]);
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 ||
                               setuid(65534) != 0 || geteuid() == 0))
            _exit(3);
        const std::string report = body();
        const bool sent =
            write(fds[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
        _exit(sent ? 0 : 4);
    }
    close(fds[1]);
    std::string report;
    char chunk[512];
    for (ssize_t n; (n = read(fds[0], chunk, sizeof chunk)) > 0;)
        report.append(chunk, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the child failed (status " + std::to_string(status) + ")";
    return report;
}

struct ReadOnlyCase {
    const char* name;
    fs::perms folder, file;
    bool progressInTheWal;  // the last frames are still in the WAL, not yet in the main file
};

void PrintTo(const ReadOnlyCase& c, std::ostream* os) {
    *os << c.name;
}

constexpr auto kReadable = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
constexpr auto kListable =
    kReadable | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
constexpr auto kWritable =
    kReadable | fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;

const ReadOnlyCase kReadOnlyCases[] = {
    {"ReadOnlyFolder", kListable, kWritable, false},
    {"ReadOnlyFile", kListable | kWritable, kReadable, false},
    {"ReadOnlyFolderAndFile", kListable, kReadable, false},
    {"ReadOnlyFolderWithFramesInTheWal", kListable, kReadable, true},
};

class SettingsStoreReadOnly : public testing::TestWithParam<ReadOnlyCase> {};

TEST_P(SettingsStoreReadOnly, ShowsTheProgressSavesNothingAndSaysSoOnce) {
    const ReadOnlyCase& c = GetParam();
    TempDir dir;
    fs::permissions(dir.path(), kListable, fs::perm_options::add);  // for the plain user
    const fs::path saveDir = dir.path() / "save";
    if (c.progressInTheWal) {
        // A game killed after its frame was saved: the frame sits in the WAL.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto store = SettingsStore::open(saveDir, {});
            store->set("gamescore", 12345);
            store->set("unlocklevelnoaero", 7);
            store->commit();
            _exit(store->hasPending() ? 1 : 0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        ASSERT_GT(fs::file_size(saveDir / "prefs.sqlite-wal"), 0u);
    } else {
        auto store = SettingsStore::open(saveDir, {});
        store->set("gamescore", 12345);
        store->set("unlocklevelnoaero", 7);
    }
    for (const auto& entry : fs::directory_iterator(saveDir)) fs::permissions(entry.path(), c.file);
    fs::permissions(saveDir, c.folder);
    const auto before = snapshot(saveDir / "prefs.sqlite");

    const std::string report = asPlainUser([&] {
        Log log;
        auto store = SettingsStore::open(saveDir, log.sink());
        std::string out = "gamescore " + std::to_string(store->get("gamescore")) + ", unlock " +
                          std::to_string(store->get("unlocklevelnoaero")) + ", read-only " +
                          std::to_string(store->readOnly()) + ", failing " +
                          std::to_string(store->failing()) + ", file named " +
                          std::to_string(store->file() == saveDir / "prefs.sqlite");
        store->set("gamescore", 12645);
        store->commit();
        store->set("gamescore", 12945);
        store->commitBeforeExit();
        out += ", shows " + std::to_string(store->get("gamescore")) + ", unsaved " +
               std::to_string(store->unsaved()) + ", log lines " + std::to_string(log.lines.size());
        for (const auto& line : log.lines) out += "\n" + line;
        return out;
    });
    fs::permissions(saveDir, fs::perms::owner_all);
    const std::string said =
        "\nsettings store " + (saveDir / "prefs.sqlite").string() + " cannot be written (";
    EXPECT_EQ(report.substr(0, report.find('\n')),
              "gamescore 12345, unlock 7, read-only 1, failing 1, file named 1, shows 12945, "
              "unsaved 1, log lines 1")
        << report;
    EXPECT_NE(report.find(said), std::string::npos) << report;
    EXPECT_NE(report.find("nothing of this run will be saved"), std::string::npos) << report;
    EXPECT_EQ(snapshot(saveDir / "prefs.sqlite"), before) << "a read-only store was changed";
    EXPECT_TRUE(movedAside(saveDir).empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsStoreReadOnly, testing::ValuesIn(kReadOnlyCases),
                         [](const auto& test) { return std::string(test.param.name); });

// Nothing at all to read in a folder nobody may write: memory only, said once.
TEST(SettingsStoreNoSaveFolderAccess, ReadOnlyFolderWithoutAStoreFallsBackToMemory) {
    TempDir dir;
    fs::permissions(dir.path(), kListable, fs::perm_options::add);
    const fs::path saveDir = dir.path() / "save";
    fs::create_directory(saveDir);
    fs::permissions(saveDir, kListable);
    const std::string report = asPlainUser([&] {
        Log log;
        auto store = SettingsStore::open(saveDir, log.sink());
        store->set("coins", 4);
        return "file named " + std::to_string(!store->file().empty()) + ", shows " +
               std::to_string(store->get("coins")) + ", failing " +
               std::to_string(store->failing()) + ", log lines " +
               std::to_string(log.lines.size()) +
               (log.lines.empty() ? std::string() : "\n" + log.lines[0]);
    });
    fs::permissions(saveDir, fs::perms::owner_all);
    EXPECT_EQ(report.substr(0, report.find('\n')), "file named 0, shows 4, failing 1, log lines 1")
        << report;
    EXPECT_NE(report.find("memory only"), std::string::npos) << report;
}

// ---------------------------------------------------------------------------------------------
// A commit that cannot be written keeps its writes for the next one

TEST(SettingsStoreCommit, FailedCommitKeepsWritesQueuedAndLogsOnce) {
    TempDir dir;
    Log log;
    auto store = SettingsStore::open(dir.path(), log.sink());
    store->set("coins", 1);
    store->commit();
    EXPECT_EQ(store->savedCommits(), 1u);
    store->commit();  // nothing queued: nothing saved
    EXPECT_EQ(store->savedCommits(), 1u);

    {
        // Another process holds the write lock.
        RawDb other(dir.store());
        ASSERT_EQ(other.exec("BEGIN IMMEDIATE"), SQLITE_OK) << other.error();
        store->set("coins", 2);
        store->set("vehicle", 5);
        store->commit();
        EXPECT_TRUE(store->hasPending());
        EXPECT_EQ(store->get("coins"), 2);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].find(dir.store().string()), std::string::npos) << log.lines[0];
        store->commit();  // the next frame fails the same way, and says nothing new
        EXPECT_TRUE(store->hasPending());
        EXPECT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(store->savedCommits(), 1u) << "a failed commit saved nothing";
        EXPECT_TRUE(store->failing());
        EXPECT_EQ(store->unsaved(), 2u);
        ASSERT_EQ(other.exec("ROLLBACK"), SQLITE_OK) << other.error();
    }

    store->commit();
    EXPECT_FALSE(store->hasPending());
    EXPECT_FALSE(store->failing());
    EXPECT_EQ(store->unsaved(), 0u);
    EXPECT_EQ(log.lines.size(), 2u);  // and it says when saving works again
    EXPECT_EQ(store->savedCommits(), 2u);
    store.reset();
    auto reopened = SettingsStore::open(dir.path(), {});
    EXPECT_EQ(reopened->find("coins"), 2);
    EXPECT_EQ(reopened->find("vehicle"), 5);
}

// The run's last save waits a moment for a store another process holds, instead of calling
// the player's progress lost while it is about to be saved.
TEST(SettingsStoreCommit, TheLastSaveWaitsForAFileHeldForAMoment) {
    TempDir dir;
    Log log;
    auto store = SettingsStore::open(dir.path(), log.sink());
    RawDb other(dir.store());
    ASSERT_EQ(other.exec("BEGIN IMMEDIATE"), SQLITE_OK) << other.error();
    store->set("coins", 7);
    store->commit();
    ASSERT_TRUE(store->hasPending()) << "a frame's save does not wait";
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        other.exec("ROLLBACK");
    });
    store->commitBeforeExit();
    release.join();
    EXPECT_FALSE(store->hasPending());
    EXPECT_EQ(store->unsaved(), 0u);
    EXPECT_FALSE(store->failing());
    EXPECT_EQ(RawDb(dir.store()).value("SELECT value FROM settings WHERE key = 'coins'"), "7");
}

// ---------------------------------------------------------------------------------------------
// One game to a save folder

TEST(SaveFolderLock, ASecondHolderIsRefusedUntilTheFirstLetsGo) {
    TempDir dir;
    const fs::path saveDir = dir.path() / "save";
    std::string refusal;
    auto first = engine::SaveFolderLock::acquire(saveDir, refusal);
    ASSERT_TRUE(first) << refusal;
    EXPECT_TRUE(refusal.empty());

    auto second = engine::SaveFolderLock::acquire(saveDir, refusal);
    EXPECT_FALSE(second);
    EXPECT_NE(refusal.find(saveDir.string()), std::string::npos) << refusal;
    EXPECT_NE(refusal.find("in use by another game (process " + std::to_string(getpid()) + ")"),
              std::string::npos)
        << refusal;

    // A child process, as a second game would be, is refused as well.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::string why;
        _exit(engine::SaveFolderLock::acquire(saveDir, why) ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a second process got in";

    first.reset();
    refusal.clear();
    EXPECT_TRUE(engine::SaveFolderLock::acquire(saveDir, refusal)) << refusal;
}

TEST(SaveFolderLock, AFolderNothingCanBeWrittenInNeedsNone) {
    TempDir dir;
    fs::permissions(dir.path(), kListable, fs::perm_options::add);
    const fs::path saveDir = dir.path() / "save";
    fs::create_directory(saveDir);
    fs::permissions(saveDir, kListable);
    const std::string report = asPlainUser([&] {
        std::string refusal;
        const bool got = engine::SaveFolderLock::acquire(saveDir, refusal) != nullptr;
        return std::to_string(got) + refusal;
    });
    fs::permissions(saveDir, fs::perms::owner_all);
    EXPECT_EQ(report, "1");
}

}  // namespace
