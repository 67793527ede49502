// Damaged saves: unreadable stores moved aside whole, bad rows skipped, no folder to save in.
#include <gtest/gtest.h>

#include "support/StoreFixture.h"

namespace {

using namespace storetest;

// ---------------------------------------------------------------------------------------------
// Unreadable stores are moved aside, never lost, and the game starts fresh

struct BadStore {
    const char* name;
    // Puts the bad store into `dir` before any SettingsStore opens it. The table's lambdas capture
    // nothing, so each converts to this plain function pointer.
    void (*make)(const TempDir& dir);
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failure would show the struct's raw bytes.
void PrintTo(const BadStore& bad, std::ostream* os) {
    *os << bad.name;
}

// A store with enough progress to span many pages, then one page of `btree` scribbled over.
void damagePage(const TempDir& dir, const std::string& btree) {
    {
        // Nothing is committed by hand: the entries reach the file when the store goes out of
        // scope, which must happen before the raw connection looks at the file.
        auto store = SettingsStore::open(dir.path(), {});
        for (int i = 0; i < 400; ++i) store->set("progress.entry." + std::to_string(i), i);
    }
    int64_t page = 0, pageSize = 0;
    {
        RawDb raw(dir.store());
        // For a table or an index alike, sqlite_master gives the root page of its b-tree, so one
        // query serves both damaged cases. The name goes into the SQL as it is, so it must hold no
        // quote.
        page = std::stoll(
            raw.value("SELECT rootpage FROM sqlite_master WHERE name = '" + btree + "'"));
        pageSize = std::stoll(raw.value("PRAGMA page_size"));
    }
    // Page 1 carries the database header and the schema. Scribbling there would make the whole
    // file unreadable instead of damaging one b-tree. A failed ASSERT leaves only this helper, so
    // the test has to look for the failure itself.
    ASSERT_GT(page, 1);
    ASSERT_GT(pageSize, 0);
    std::string bytes = readFile(dir.store());
    // SQLite counts pages from 1: with 4096-byte pages, page 3 begins at byte 8192.
    const auto begin = static_cast<size_t>((page - 1) * pageSize);
    ASSERT_GE(bytes.size(), begin + static_cast<size_t>(pageSize));
    // The bytes run through 0xA0 to 0xAF and are never zero. The page's first byte becomes 0xAB,
    // which is no b-tree page type SQLite knows, so the page cannot pass for an empty one.
    for (size_t i = begin; i < begin + static_cast<size_t>(pageSize); ++i)
        bytes[i] = static_cast<char>(0xAB ^ (i & 0x0F));
    writeFile(dir.store(), bytes);
}

// SQLite itself writes this file, so the database is sound and only the shape of its schema is
// wrong. No page damage helps the store to notice it.
void makeTable(const TempDir& dir, const std::string& sql) {
    RawDb raw(dir.store());
    ASSERT_EQ(raw.exec(sql), SQLITE_OK) << raw.error();
}

// The names become test name suffixes, so each must be unique and hold only characters GoogleTest
// accepts there.
const BadStore kBadStores[] = {
    {"Garbage", [](const TempDir& dir) { writeFile(dir.store(), garbage('g')); }},
    {"GarbageWithSideFiles",
     [](const TempDir& dir) {
         writeFile(dir.store(), garbage('m'));
         // `+=` appends to the file name without a separator, where `/` would make a path inside
         // it. SQLite looks for its side files under exactly these names.
         writeFile(fs::path(dir.store()) += "-wal", garbage('w'));
         writeFile(fs::path(dir.store()) += "-shm", garbage('s'));
     }},
    {"TruncatedHeader", [](const TempDir& dir) { writeFile(dir.store(), "SQLite format 3"); }},
    {"DamagedTable", [](const TempDir& dir) { damagePage(dir, "settings"); }},
    // Loading never reads the key index; only the integrity check finds this one.
    {"DamagedKeyIndex", [](const TempDir& dir) { damagePage(dir, "sqlite_autoindex_settings_1"); }},
    {"ValueIsText",
     [](const TempDir& dir) {
         // A TEXT column keeps '12' as text. In the bad row tests below, an Integer column turns
         // the same literal into the number 12.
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
         // Without a primary key the same key can stand twice, here as 12 and 13, and nothing says
         // which one counts.
         makeTable(dir,
                   "CREATE TABLE settings (key TEXT, value INTEGER);"
                   "INSERT INTO settings VALUES ('coins', 12), ('coins', 13);");
     }},
    {"NameTakenByAnIndex",
     [](const TempDir& dir) {
         // Tables and indexes share one set of names in SQLite, so no settings table can be
         // created while this index holds the name.
         makeTable(dir,
                   "CREATE TABLE t (key TEXT PRIMARY KEY, value INTEGER);"
                   "CREATE INDEX settings ON t (value);");
     }},
    {"FolderInItsPlace",
     [](const TempDir& dir) {
         // A folder cannot be opened as a database, and the file inside it has to survive the move
         // too.
         fs::create_directory(dir.store());
         writeFile(dir.store() / "note.txt", "left by a mod tool");
     }},
};

class SettingsStoreBadFile : public testing::TestWithParam<BadStore> {};

TEST_P(SettingsStoreBadFile, IsMovedAsideWholeAndAFreshStoreWorks) {
    TempDir dir;
    GetParam().make(dir);
    // An ASSERT that failed inside `make` returned only from its helper; going on would test a
    // store that was never properly damaged.
    if (HasFatalFailure()) return;
    // Taken before the open, which moves the files, so that the copy set aside can be compared
    // with what was there.
    const auto before = snapshot(dir.store());
    ASSERT_FALSE(before.empty());
    const bool hadShm = fs::exists(fs::path(dir.store()) += "-shm");
    const int64_t openedAt = unixNow();

    Log log;
    auto store = SettingsStore::open(dir.path(), log.sink());
    EXPECT_EQ(store->file(), dir.store());
    EXPECT_TRUE(store->all().empty());

    const auto moved = movedAside(dir.path());
    // The side files do not count here: the case with a WAL and a -shm file also expects a single
    // entry.
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(snapshot(moved[0]), before);
    if (hadShm) {
        EXPECT_TRUE(fs::exists(fs::path(moved[0]) += "-shm"));
    }
    // What follows the prefix is the time in seconds: "prefs.sqlite.corrupt-1700000000" leaves
    // "1700000000". The digits are checked before std::stoll, which would throw on a non-number
    // and ignore trailing letters.
    const std::string stamp =
        moved[0].filename().string().substr(std::string_view("prefs.sqlite.corrupt-").size());
    ASSERT_FALSE(stamp.empty());
    ASSERT_EQ(stamp.find_first_not_of("0123456789"), std::string::npos) << stamp;
    // Both bounds are inclusive because the whole test can run within one second.
    EXPECT_GE(std::stoll(stamp), openedAt);
    EXPECT_LE(std::stoll(stamp), unixNow());

    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find(dir.store().string()), std::string::npos) << log.lines[0];
    EXPECT_NE(log.lines[0].find("moved aside to " + moved[0].string()), std::string::npos)
        << log.lines[0];

    // The store is released before the reopen, so the 3 must come from disk. The empty second log
    // and the unchanged count show that the fresh store is not itself taken for a bad one.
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
    // Six names, from now to now + 5, so the name for the current second is taken even if the open
    // comes a little later.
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
    // The new copy's name is not fixed by this test, so it is found by content; each comparison
    // adds 0 or 1.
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
    // A type of its own, so that EXPECT_THROW cannot be satisfied by some other exception from the
    // move.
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
                                                   // The callback runs after each step, and throwing
                                                   // from it leaves the disk as a kill at that moment
                                                   // would. With stepsDone 4 the expected throw also
                                                   // proves that a fourth step is reported.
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
    // One entry means the interrupted move was finished under the name it began with, not split
    // between two copies.
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(snapshot(moved[0]), before) << "the kept copy is not whole";
    EXPECT_TRUE(fs::exists(fs::path(moved[0]) += "-shm"));
    // This holds after four steps too, when every rename is already done: the next start must
    // still report the move.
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
    // The temporary store dies at the end of this statement and saves the value without a commit;
    // the lookup below depends on that.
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
    // Key and value are pasted into the INSERT as they stand, so text carries its own SQL quotes.
    const char* key;     // SQL literal
    const char* value;   // SQL literal
    const char* logged;  // what the log line must name
    const char* repair;  // the key the game writes again, or nullptr when the key is not text
};

// The first two values lie one step outside int32. The third is the largest int64, which would
// become -1 if cut down to 32 bits. SQLite keeps 1.5 and 'interceptor' unconverted in an Integer
// column, and allows a NULL in a text primary key.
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
        // The good rows sit on the edges: both int32 limits are kept, 'coins' and 'Coins' are
        // different keys, and the column's integer affinity stores '12' as the number 12.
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
    // A bad row costs only itself; the file stays in place.
    EXPECT_TRUE(movedAside(dir.path()).empty());

    if (!row.repair) return;
    // The game writing the key again replaces the bad row.
    store->set(row.repair, 61000);
    store->commit();
    store.reset();
    // An empty log on this open shows that the bad row is really gone, not merely hidden behind
    // the new value.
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

// In the first case the folder's own path is a file; in the second its parent is, so the folder
// cannot be created either.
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
    // An empty path is how a memory-only store shows that it has no file.
    EXPECT_TRUE(store->file().empty());
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("memory only"), std::string::npos) << log.lines[0];

    store->set("coins", 4);
    EXPECT_EQ(store->get("coins"), 4);
    store->commit();
    // A commit leaves nothing pending even though nothing reached a disk, so hasPending alone does
    // not tell whether progress is saved.
    EXPECT_FALSE(store->hasPending());
    EXPECT_EQ(readFile(blocker), "not a folder");
    EXPECT_EQ(log.lines.size(), 1u);
    // Nothing is queued for a disk, but the player's change is not saved, and the store says so.
    EXPECT_TRUE(store->failing());
    EXPECT_EQ(store->unsaved(), 1u);
    // Unsaved changes count by key: coins, now set twice, still counts once, and level makes two.
    store->set("coins", 5);
    store->set("level", 2);
    EXPECT_EQ(store->unsaved(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsStoreNoSaveFolder, testing::ValuesIn(kNoSaveFolders),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
