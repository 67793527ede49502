#include "platform/store.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/store/aside.h"

namespace {

namespace fs = std::filesystem;
using engine::SettingsStore;

constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

class TempDir {
  public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "store_test.XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }
    fs::path store() const { return path_ / "prefs.sqlite"; }

  private:
    fs::path path_;
};

struct Log {
    std::vector<std::string> lines;
    SettingsStore::LogFn sink() {
        return [this](std::string_view line) { lines.emplace_back(line); };
    }
};

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& p, std::string_view bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

fs::path withSuffixOf(const fs::path& p, std::string_view suffix) {
    fs::path out = p;
    out += suffix;
    return out;
}

std::string garbage(char seed) {
    std::string bytes;
    for (int i = 0; i < 8192; ++i) bytes.push_back(static_cast<char>(seed + i * 7));
    return bytes;
}

// A second connection to a store file, like a player poking at it with a database tool.
class RawDb {
  public:
    explicit RawDb(const fs::path& file) {
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        db_.reset(db);
    }
    int exec(const std::string& sql) {
        return sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, nullptr);
    }
    std::string error() const { return sqlite3_errmsg(db_.get()); }
    // The first column of the first row, or empty.
    std::string value(const std::string& sql) {
        std::string out;
        sqlite3_exec(
            db_.get(), sql.c_str(),
            [](void* into, int, char** values, char**) {
                if (values[0]) *static_cast<std::string*>(into) = values[0];
                return 1;  // one row is enough
            },
            &out, nullptr);
        return out;
    }

  private:
    struct Close {
        void operator()(sqlite3* db) const { sqlite3_close(db); }
    };
    std::unique_ptr<sqlite3, Close> db_;
};

// What sits at a store path and its WAL (sizes and digests), to prove that moving aside lost
// nothing. An empty WAL holds nothing, and the -shm file is only an index SQLite rebuilds.
std::map<std::string, std::string> snapshot(const fs::path& base) {
    const auto digest = [](const std::string& bytes) {
        return std::to_string(bytes.size()) + " bytes #" +
               std::to_string(std::hash<std::string>{}(bytes));
    };
    std::map<std::string, std::string> out;
    for (std::string suffix : {"", "-wal"}) {
        fs::path p = base;
        p += suffix;
        if (fs::is_directory(p)) {
            std::string listing = "folder:";
            for (const auto& entry : fs::directory_iterator(p))
                listing +=
                    " " + entry.path().filename().string() + " " + digest(readFile(entry.path()));
            out[suffix] = listing;
        } else if (fs::exists(p) && !(suffix == "-wal" && fs::file_size(p) == 0)) {
            out[suffix] = digest(readFile(p));
        }
    }
    return out;
}

std::vector<fs::path> movedAside(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        const bool side = name.ends_with("-wal") || name.ends_with("-shm");
        if (name.starts_with("prefs.sqlite.corrupt-") && !side) out.push_back(entry.path());
    }
    return out;
}

int64_t unixNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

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
    EXPECT_EQ(reopened->find("coin"), std::nullopt);
    EXPECT_TRUE(log.lines.empty());
}

TEST(SettingsStore, AbsentKeyGivesTheFallback) {
    TempDir dir;
    auto store = SettingsStore::open(dir.path(), {});
    EXPECT_EQ(store->find("coins"), std::nullopt);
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
    store->set("vehicle", 3);
    store->set("vehicle", 2);  // back to the saved value, but must still overwrite the queued 3
    EXPECT_EQ(store->get("vehicle"), 2);
    store->commit();
    EXPECT_EQ(SettingsStore::open(dir.path(), {})->find("vehicle"), 2);
}

TEST(SettingsStore, DestructorSavesQueuedWrites) {
    TempDir dir;
    SettingsStore::open(dir.path(), {})->set("unlock.level.docks", 1);
    EXPECT_EQ(SettingsStore::open(dir.path(), {})->find("unlock.level.docks"), 1);
}

TEST(SettingsStore, FileUsesWriteAheadLogging) {
    // So that a frame's commit appends to the log instead of rewriting the store.
    TempDir dir;
    SettingsStore::open(dir.path(), {})->set("coins", 1);
    EXPECT_EQ(RawDb(dir.store()).value("PRAGMA journal_mode"), "wal");
}

TEST(SettingsStore, CreatesAMissingSaveFolder) {
    TempDir dir;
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
    if (store->file().empty()) _exit(3);
    for (int32_t k = firstFrame; k < firstFrame + 1'000'000; ++k) {
        store->set("a", k);
        for (int i = 0; i < kFrameKeys; ++i) store->set("key" + std::to_string(i), k);
        store->set("b", k);
        store->commit();
        if (store->hasPending()) _exit(2);
        if (write(progress, &k, sizeof k) != sizeof k) _exit(4);
    }
    _exit(5);
}

bool readFrame(int fd, int32_t& frame) {
    char* into = reinterpret_cast<char*>(&frame);
    size_t got = 0;
    while (got < sizeof frame) {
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
        const int32_t killAfter = firstFrame + std::uniform_int_distribution<int>(2, 25)(rng);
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
        close(fds[1]);
        int32_t frame = 0;
        int32_t lastCommitted = 0;
        while (lastCommitted < killAfter && readFrame(fds[0], frame)) lastCommitted = frame;
        usleep(static_cast<useconds_t>(extraWait.count()));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        while (readFrame(fds[0], frame)) lastCommitted = frame;
        close(fds[0]);

        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the game ended by itself, status " << status;
        ASSERT_GE(lastCommitted, killAfter);

        Log log;
        auto store = SettingsStore::open(dir.path(), log.sink());
        EXPECT_TRUE(log.lines.empty());
        const int32_t landed = store->get("a", -1);
        EXPECT_GE(landed, lastCommitted);
        EXPECT_LE(landed, lastCommitted + 1);  // only the frame being killed may land unreported
        SettingsStore::Values wholeFrame = {{"a", landed}, {"b", landed}};
        for (int i = 0; i < kFrameKeys; ++i) wholeFrame["key" + std::to_string(i)] = landed;
        EXPECT_EQ(store->all(), wholeFrame);
    }
}

// ---------------------------------------------------------------------------------------------
// Unreadable stores are moved aside, never lost, and the game starts fresh

struct BadStore {
    const char* name;
    void (*make)(const TempDir& dir);
};

void PrintTo(const BadStore& bad, std::ostream* os) {
    *os << bad.name;
}

// A store with enough progress to span many pages, then one page of `btree` scribbled over.
void damagePage(const TempDir& dir, const std::string& btree) {
    {
        auto store = SettingsStore::open(dir.path(), {});
        for (int i = 0; i < 400; ++i) store->set("progress.entry." + std::to_string(i), i);
    }
    int64_t page = 0, pageSize = 0;
    {
        RawDb raw(dir.store());
        page = std::stoll(
            raw.value("SELECT rootpage FROM sqlite_master WHERE name = '" + btree + "'"));
        pageSize = std::stoll(raw.value("PRAGMA page_size"));
    }
    ASSERT_GT(page, 1);
    ASSERT_GT(pageSize, 0);
    std::string bytes = readFile(dir.store());
    const auto begin = static_cast<size_t>((page - 1) * pageSize);
    ASSERT_GE(bytes.size(), begin + static_cast<size_t>(pageSize));
    for (size_t i = begin; i < begin + static_cast<size_t>(pageSize); ++i)
        bytes[i] = static_cast<char>(0xAB ^ (i & 0x0F));
    writeFile(dir.store(), bytes);
}

void makeTable(const TempDir& dir, const std::string& sql) {
    RawDb raw(dir.store());
    ASSERT_EQ(raw.exec(sql), SQLITE_OK) << raw.error();
}

const BadStore kBadStores[] = {
    {"Garbage", [](const TempDir& dir) { writeFile(dir.store(), garbage('g')); }},
    {"GarbageWithSideFiles",
     [](const TempDir& dir) {
         writeFile(dir.store(), garbage('m'));
         writeFile(fs::path(dir.store()) += "-wal", garbage('w'));
         writeFile(fs::path(dir.store()) += "-shm", garbage('s'));
     }},
    {"TruncatedHeader", [](const TempDir& dir) { writeFile(dir.store(), "SQLite format 3"); }},
    {"DamagedTable", [](const TempDir& dir) { damagePage(dir, "settings"); }},
    // Loading never reads the key index; only the integrity check finds this one.
    {"DamagedKeyIndex", [](const TempDir& dir) { damagePage(dir, "sqlite_autoindex_settings_1"); }},
    {"ValueIsText",
     [](const TempDir& dir) {
         makeTable(dir,
                   "CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT);"
                   "INSERT INTO settings VALUES ('coins', '12');");
     }},
    {"ExtraColumn",
     [](const TempDir& dir) {
         makeTable(dir,
                   "CREATE TABLE settings (key TEXT PRIMARY KEY, value INTEGER, note TEXT);"
                   "INSERT INTO settings VALUES ('coins', 12, 'x');");
     }},
    {"OtherColumnNames",
     [](const TempDir& dir) {
         makeTable(dir,
                   "CREATE TABLE settings (name TEXT PRIMARY KEY, amount INTEGER);"
                   "INSERT INTO settings VALUES ('coins', 12);");
     }},
    {"KeyIsNotUnique",
     [](const TempDir& dir) {
         makeTable(dir,
                   "CREATE TABLE settings (key TEXT, value INTEGER);"
                   "INSERT INTO settings VALUES ('coins', 12), ('coins', 13);");
     }},
    {"NameTakenByAnIndex",
     [](const TempDir& dir) {
         makeTable(dir,
                   "CREATE TABLE t (key TEXT PRIMARY KEY, value INTEGER);"
                   "CREATE INDEX settings ON t (value);");
     }},
    {"FolderInItsPlace",
     [](const TempDir& dir) {
         fs::create_directory(dir.store());
         writeFile(dir.store() / "note.txt", "left by a mod tool");
     }},
};

class SettingsStoreBadFile : public testing::TestWithParam<BadStore> {};

TEST_P(SettingsStoreBadFile, IsMovedAsideWholeAndAFreshStoreWorks) {
    TempDir dir;
    GetParam().make(dir);
    if (HasFatalFailure()) return;
    const auto before = snapshot(dir.store());
    ASSERT_FALSE(before.empty());
    const bool hadShm = fs::exists(fs::path(dir.store()) += "-shm");
    const int64_t openedAt = unixNow();

    Log log;
    auto store = SettingsStore::open(dir.path(), log.sink());
    EXPECT_EQ(store->file(), dir.store());
    EXPECT_TRUE(store->all().empty());

    const auto moved = movedAside(dir.path());
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(snapshot(moved[0]), before);
    if (hadShm) {
        EXPECT_TRUE(fs::exists(fs::path(moved[0]) += "-shm"));
    }
    const std::string stamp =
        moved[0].filename().string().substr(std::string_view("prefs.sqlite.corrupt-").size());
    ASSERT_FALSE(stamp.empty());
    ASSERT_EQ(stamp.find_first_not_of("0123456789"), std::string::npos) << stamp;
    EXPECT_GE(std::stoll(stamp), openedAt);
    EXPECT_LE(std::stoll(stamp), unixNow());

    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find(dir.store().string()), std::string::npos) << log.lines[0];
    EXPECT_NE(log.lines[0].find("moved aside to " + moved[0].string()), std::string::npos)
        << log.lines[0];

    store->set("coins", 3);
    store->commit();
    store.reset();
    Log again;
    EXPECT_EQ(SettingsStore::open(dir.path(), again.sink())->find("coins"), 3);
    EXPECT_TRUE(again.lines.empty());
    EXPECT_EQ(movedAside(dir.path()).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsStoreBadFile, testing::ValuesIn(kBadStores),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(SettingsStoreBadFileName, EarlierBadStoresAreNeverOverwritten) {
    TempDir dir;
    // Names the next bad store would want in the coming seconds are already taken.
    std::map<fs::path, std::string> earlier;
    const int64_t now = unixNow();
    for (int64_t t = now; t <= now + 5; ++t) {
        const fs::path p = dir.path() / ("prefs.sqlite.corrupt-" + std::to_string(t));
        earlier[p] = "earlier bad store " + std::to_string(t);
        writeFile(p, earlier[p]);
    }
    const std::string bytes = garbage('n');
    writeFile(dir.store(), bytes);

    Log log;
    auto store = SettingsStore::open(dir.path(), log.sink());
    EXPECT_EQ(store->file(), dir.store());
    for (const auto& [p, content] : earlier) EXPECT_EQ(readFile(p), content) << p;
    const auto moved = movedAside(dir.path());
    ASSERT_EQ(moved.size(), earlier.size() + 1);
    int holdingTheNewOne = 0;
    for (const auto& p : moved) holdingTheNewOne += readFile(p) == bytes;
    EXPECT_EQ(holdingTheNewOne, 1);
    EXPECT_EQ(log.lines.size(), 1u);
}

// A game killed in the middle of moving a bad store aside: whatever the moment, the next start
// keeps one whole copy (main file and WAL together), says so, and starts fresh.
struct StoppedMove {
    int stepsDone;  // the kill comes right after this many steps: the note, then three renames
};

void PrintTo(const StoppedMove& m, std::ostream* os) {
    *os << "after " << m.stepsDone << " step(s)";
}

class SettingsStoreMoveAsideKilled : public testing::TestWithParam<StoppedMove> {};

TEST_P(SettingsStoreMoveAsideKilled, KeepsAWholeCopyAndSaysSo) {
    struct Killed {};
    TempDir dir;
    writeFile(dir.store(), garbage('m'));
    writeFile(fs::path(dir.store()) += "-wal", garbage('w'));
    writeFile(fs::path(dir.store()) += "-shm", garbage('s'));
    const auto before = snapshot(dir.store());
    {
        int steps = 0;
        std::string why;
        EXPECT_THROW(engine::detail::moveAside(dir.store(), why,
                                               [&] {
                                                   if (++steps == GetParam().stepsDone)
                                                       throw Killed{};
                                               }),
                     Killed);
    }

    Log log;
    auto store = SettingsStore::open(dir.path(), log.sink());
    EXPECT_EQ(store->file(), dir.store());
    EXPECT_TRUE(store->all().empty());
    const auto moved = movedAside(dir.path());
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(snapshot(moved[0]), before) << "the kept copy is not whole";
    EXPECT_TRUE(fs::exists(fs::path(moved[0]) += "-shm"));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("moved aside to " + moved[0].string()), std::string::npos)
        << log.lines[0];
    EXPECT_FALSE(fs::exists(fs::path(dir.store()) += ".moving"));

    store->set("coins", 3);
    store->commit();
    store.reset();
    Log again;
    EXPECT_EQ(SettingsStore::open(dir.path(), again.sink())->find("coins"), 3);
    EXPECT_TRUE(again.lines.empty());
    EXPECT_EQ(snapshot(moved[0]), before);
}

// A note of a move that was itself cut short: nothing had moved yet, and a good store stays.
TEST(SettingsStoreMoveAsideKilled, AHalfWrittenNoteMovesNothing) {
    TempDir dir;
    SettingsStore::open(dir.path(), {})->set("coins", 12);
    writeFile(fs::path(dir.store()) += ".moving", "prefs.sqlite.corrupt-17");
    Log log;
    auto store = SettingsStore::open(dir.path(), log.sink());
    EXPECT_EQ(store->find("coins"), 12);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_TRUE(movedAside(dir.path()).empty());
    EXPECT_FALSE(fs::exists(fs::path(dir.store()) += ".moving"));
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsStoreMoveAsideKilled,
                         testing::Values(StoppedMove{1}, StoppedMove{2}, StoppedMove{3},
                                         StoppedMove{4}),
                         [](const auto& test) {
                             return "After" + std::to_string(test.param.stepsDone) + "Steps";
                         });

// ---------------------------------------------------------------------------------------------
// Rows edited by hand into something that is not an int32 are skipped, the rest kept

struct BadRow {
    const char* name;
    const char* key;     // SQL literal
    const char* value;   // SQL literal
    const char* logged;  // what the log line must name
    const char* repair;  // the key the game writes again, or nullptr when the key is not text
};

const BadRow kBadRows[] = {
    {"AboveInt32", "'best_lap_ms'", "2147483648", "best_lap_ms", "best_lap_ms"},
    {"BelowInt32", "'debt'", "-2147483649", "debt", "debt"},
    {"FarOutOfRange", "'debt'", "9223372036854775807", "debt", "debt"},
    {"Real", "'speed'", "1.5", "speed", "speed"},
    {"Text", "'vehicle'", "'interceptor'", "vehicle", "vehicle"},
    {"Blob", "'vehicle'", "x'00ff'", "vehicle", "vehicle"},
    {"Null", "'vehicle'", "NULL", "vehicle", "vehicle"},
    {"BlobKey", "x'6b6579'", "5", "not text", nullptr},
    {"NullKey", "NULL", "5", "not text", nullptr},
};

void PrintTo(const BadRow& row, std::ostream* os) {
    *os << row.name;
}

class SettingsStoreBadRow : public testing::TestWithParam<BadRow> {};

TEST_P(SettingsStoreBadRow, IsSkippedWithOneLogLineAndTheRestIsKept) {
    TempDir dir;
    const BadRow& row = GetParam();
    {
        // As a hand-made file would have it: no NOT NULL constraints, any letter case.
        RawDb raw(dir.store());
        ASSERT_EQ(raw.exec("CREATE TABLE settings (Key text PRIMARY KEY, VALUE Integer);"
                           "INSERT INTO settings VALUES ('coins', 10), ('Coins', -20),"
                           "('edge.max', 2147483647), ('edge.min', -2147483648),"
                           "('typed', '12');"
                           "INSERT INTO settings VALUES (" +
                           std::string(row.key) + ", " + row.value + ");"),
                  SQLITE_OK)
            << raw.error();
    }
    Log log;
    auto store = SettingsStore::open(dir.path(), log.sink());
    const SettingsStore::Values kept = {
        {"Coins", -20}, {"coins", 10}, {"edge.max", kMax}, {"edge.min", kMin}, {"typed", 12}};
    EXPECT_EQ(store->all(), kept);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find(row.logged), std::string::npos) << log.lines[0];
    EXPECT_TRUE(movedAside(dir.path()).empty());

    if (!row.repair) return;
    // The game writing the key again replaces the bad row.
    store->set(row.repair, 61000);
    store->commit();
    store.reset();
    Log again;
    EXPECT_EQ(SettingsStore::open(dir.path(), again.sink())->find(row.repair), 61000);
    EXPECT_TRUE(again.lines.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsStoreBadRow, testing::ValuesIn(kBadRows),
                         [](const auto& test) { return std::string(test.param.name); });

// ---------------------------------------------------------------------------------------------
// Nowhere to save: the game keeps running on a memory-only store

struct NoSaveFolder {
    const char* name;
    const char* blocker;  // a regular file made here, under the temp folder
    const char* saveDir;  // the save folder asked for, under the temp folder
};

const NoSaveFolder kNoSaveFolders[] = {
    {"FolderIsAFile", "save", "save"},
    {"FolderUnderAFile", "save", "save/player1"},
};

void PrintTo(const NoSaveFolder& folder, std::ostream* os) {
    *os << folder.name;
}

class SettingsStoreNoSaveFolder : public testing::TestWithParam<NoSaveFolder> {};

TEST_P(SettingsStoreNoSaveFolder, FallsBackToMemoryWithOneLogLine) {
    TempDir dir;
    const fs::path blocker = dir.path() / GetParam().blocker;
    writeFile(blocker, "not a folder");
    Log log;
    auto store = SettingsStore::open(dir.path() / GetParam().saveDir, log.sink());
    EXPECT_TRUE(store->file().empty());
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("memory only"), std::string::npos) << log.lines[0];

    store->set("coins", 4);
    EXPECT_EQ(store->get("coins"), 4);
    store->commit();
    EXPECT_FALSE(store->hasPending());
    EXPECT_EQ(readFile(blocker), "not a folder");
    EXPECT_EQ(log.lines.size(), 1u);
    // Nothing is queued for a disk, but the player's change is not saved, and the store says so.
    EXPECT_TRUE(store->failing());
    EXPECT_EQ(store->unsaved(), 1u);
    store->set("coins", 5);
    store->set("level", 2);
    EXPECT_EQ(store->unsaved(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsStoreNoSaveFolder, testing::ValuesIn(kNoSaveFolders),
                         [](const auto& test) { return std::string(test.param.name); });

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
