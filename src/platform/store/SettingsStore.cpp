#include <fcntl.h>
#include <fmt/format.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <limits>
#include <string>
#include <system_error>
#include <utility>
#include <variant>

#include "platform/store.h"
#include "platform/store/aside.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFileName = "prefs.sqlite";
// A frame must never stall on another process holding the file: its writes just wait for the
// next frame. Opening and the final save at exit may wait a little.
constexpr int kFrameWaitMs = 0;
constexpr int kOpenWaitMs = 1000;

struct CloseDb {
    void operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
};
struct FinalizeStatement {
    void operator()(sqlite3_stmt* s) const noexcept { sqlite3_finalize(s); }
};
using DbHandle = std::unique_ptr<sqlite3, CloseDb>;
using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

}  // namespace

namespace detail {

struct SettingsDb {
    DbHandle conn;  // first member: destroyed after the statements
    Statement begin, upsert, commit, rollback;

    // Writes all changes in one transaction; on failure nothing of them is written and `why`
    // says what went wrong.
    bool write(const SettingsStore::Values& changes, std::string& why) {
        bool ok = run(begin.get(), why);
        for (auto it = changes.begin(); ok && it != changes.end(); ++it) {
            // The key outlives the step; the binding is cleared right after it.
            sqlite3_bind_text(upsert.get(), 1, it->first.data(), static_cast<int>(it->first.size()),
                              SQLITE_STATIC);
            sqlite3_bind_int(upsert.get(), 2, it->second);
            ok = run(upsert.get(), why);
            sqlite3_clear_bindings(upsert.get());
        }
        ok = ok && run(commit.get(), why);
        // Some errors roll the transaction back by themselves; otherwise drop the half-done one.
        if (!ok && !sqlite3_get_autocommit(conn.get())) {
            std::string ignored;
            run(rollback.get(), ignored);
        }
        return ok;
    }

  private:
    bool run(sqlite3_stmt* s, std::string& why) {
        const int rc = sqlite3_step(s);
        if (rc != SQLITE_DONE) why = sqlite3_errmsg(conn.get());
        sqlite3_reset(s);
        return rc == SQLITE_DONE;
    }
};

}  // namespace detail

namespace {

using detail::isThere;
using detail::SettingsDb;
using detail::withSuffix;

struct Opened {
    std::unique_ptr<SettingsDb> db;
    SettingsStore::Values values;
};

struct OpenFailure {
    std::string reason;
    // The file's contents are the problem (not a database, damaged, wrong table): move it aside.
    // Otherwise (locked by another process, disk full, no permission, ...) leave it untouched,
    // since the player's progress may be fine in it.
    bool fileIsBad = false;
};

bool isBadFileCode(int rc) {
    switch (rc & 0xff) {
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
        case SQLITE_FORMAT:
            return true;
        default:
            return false;
    }
}

OpenFailure sqliteFailure(sqlite3* db, int rc) {
    return {db ? sqlite3_errmsg(db) : sqlite3_errstr(rc), isBadFileCode(rc)};
}

int prepare(sqlite3* db, std::string_view sql, Statement& out) {
    sqlite3_stmt* made = nullptr;
    const int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()),
                                      SQLITE_PREPARE_PERSISTENT, &made, nullptr);
    out.reset(made);
    return rc;
}

bool sameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::string_view columnText(sqlite3_stmt* s, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
    return text ? std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(s, column)))
                : std::string_view();
}

const char* typeName(int type) {
    switch (type) {
        case SQLITE_FLOAT:
            return "a real number";
        case SQLITE_TEXT:
            return "text";
        case SQLITE_BLOB:
            return "a blob";
        default:
            return "NULL";
    }
}

// Runs a statement that must succeed and whose rows, if any, are not needed.
int runOnce(sqlite3* db, std::string_view sql) {
    Statement s;
    int rc = prepare(db, sql, s);
    while (rc == SQLITE_OK || rc == SQLITE_ROW) rc = sqlite3_step(s.get());
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// The table is absent (a new store), or must be exactly (key TEXT PRIMARY KEY, value INTEGER).
// Returns whether it exists, or what is wrong with it.
std::variant<bool, OpenFailure> checkTable(sqlite3* db) {
    Statement named;
    int rc = prepare(db, "SELECT 1 FROM sqlite_master WHERE name = 'settings'", named);
    if (rc != SQLITE_OK) return sqliteFailure(db, rc);
    rc = sqlite3_step(named.get());
    if (rc == SQLITE_DONE) return false;  // no table yet
    if (rc != SQLITE_ROW) return sqliteFailure(db, rc);
    // A view or index of that name lists no primary key or no columns, and fails below.

    Statement columns;
    rc = prepare(db, "SELECT name, type, pk FROM pragma_table_info('settings') ORDER BY cid",
                 columns);
    if (rc != SQLITE_OK) return sqliteFailure(db, rc);
    struct Expected {
        std::string_view name, type;
        int pk;
    };
    constexpr Expected expected[] = {{"key", "TEXT", 1}, {"value", "INTEGER", 0}};
    size_t seen = 0;
    bool matches = true;
    while ((rc = sqlite3_step(columns.get())) == SQLITE_ROW) {
        if (seen < std::size(expected)) {
            const Expected& e = expected[seen];
            matches = matches && sameWord(columnText(columns.get(), 0), e.name) &&
                      sameWord(columnText(columns.get(), 1), e.type) &&
                      sqlite3_column_int(columns.get(), 2) == e.pk;
        }
        ++seen;
    }
    if (rc != SQLITE_DONE) return sqliteFailure(db, rc);
    if (!matches || seen != std::size(expected))
        return OpenFailure{
            "table 'settings' does not have the columns (key TEXT PRIMARY KEY, "
            "value INTEGER)",
            true};
    return true;
}

// How a store file is opened. A file that cannot be written is still read, so the player sees
// their progress: plainly, or, where SQLite cannot make the WAL's index beside a WAL-mode file
// (a read-only folder), as a file nobody changes while it is open.
enum class Access { ReadWrite, ReadOnly, Immutable };

// A file: URI for `file` (SQLite takes query parameters only there).
std::string fileUri(const fs::path& file) {
    std::string out = "file:";
    for (const char c : file.string()) {
        if (c == '%' || c == '?' || c == '#')
            out += fmt::format("%{:02X}", static_cast<unsigned char>(c));
        else
            out += c;
    }
    return out;
}

std::variant<Opened, OpenFailure> tryOpen(const fs::path& file,
                                          const std::function<void(std::string_view)>& say,
                                          Access access = Access::ReadWrite) {
    const bool writable = access == Access::ReadWrite;
    DbHandle db;
    {
        sqlite3* made = nullptr;
        int rc = SQLITE_OK;
        if (access == Access::ReadWrite)
            rc = sqlite3_open_v2(file.c_str(), &made, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                 nullptr);
        else if (access == Access::ReadOnly)
            rc = sqlite3_open_v2(file.c_str(), &made, SQLITE_OPEN_READONLY, nullptr);
        else
            rc = sqlite3_open_v2((fileUri(file) + "?immutable=1").c_str(), &made,
                                 SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
        db.reset(made);
        if (rc != SQLITE_OK) {
            OpenFailure failure = sqliteFailure(db.get(), rc);
            // Something that is not a file (a folder, say) sits where the store belongs.
            std::error_code ec;
            const auto status = fs::symlink_status(file, ec);
            if ((rc & 0xff) == SQLITE_CANTOPEN && fs::exists(status) &&
                !fs::is_regular_file(status))
                failure.fileIsBad = true;
            return failure;
        }
    }
    sqlite3* conn = db.get();
    sqlite3_extended_result_codes(conn, 1);
    sqlite3_busy_timeout(conn, kOpenWaitMs);
    // Until the file has proven to be a good store, closing must leave it and its WAL exactly as
    // they were: no checkpoint into a damaged file, no deleting a WAL that may hold progress.
    sqlite3_db_config(conn, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // SQLite opens a file it may not write read-only without saying so; progress would be lost.
    if (writable && sqlite3_db_readonly(conn, "main") == 1)
        return OpenFailure{"the file is read-only", false};

    // Reading page 1 here is also what finds out that the file is not a database at all.
    {
        Statement check;
        int rc = prepare(conn, "PRAGMA integrity_check", check);
        if (rc != SQLITE_OK) return sqliteFailure(conn, rc);
        rc = sqlite3_step(check.get());
        if (rc != SQLITE_ROW) return sqliteFailure(conn, rc);
        const std::string_view verdict = columnText(check.get(), 0);
        if (verdict != "ok") return OpenFailure{fmt::format("integrity check: {}", verdict), true};
    }
    auto table = checkTable(conn);
    if (auto* failure = std::get_if<OpenFailure>(&table)) return std::move(*failure);

    // A good store (or a new, empty file) from here on: it may be written.
    if (writable) {
        sqlite3_db_config(conn, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
        if (int rc = runOnce(conn, "PRAGMA journal_mode = WAL"); rc != SQLITE_OK)
            return sqliteFailure(conn, rc);
        if (int rc = runOnce(conn, "PRAGMA synchronous = FULL"); rc != SQLITE_OK)
            return sqliteFailure(conn, rc);
    }
    if (!std::get<bool>(table) && !writable) return Opened{};  // a file without progress
    if (!std::get<bool>(table)) {
        const int rc = runOnce(
            conn, "CREATE TABLE settings (key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL)");
        if (rc != SQLITE_OK) return sqliteFailure(conn, rc);
    }

    // Load everything; a row someone edited into something that is not an int32 is skipped
    // rather than clamped or guessed at, and the rest of the progress is kept.
    SettingsStore::Values values;
    {
        Statement rows;
        int rc = prepare(conn, "SELECT key, value FROM settings", rows);
        if (rc != SQLITE_OK) return sqliteFailure(conn, rc);
        sqlite3_stmt* s = rows.get();
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            // Types are read before the values: reading converts them.
            const int keyType = sqlite3_column_type(s, 0);
            const int valueType = sqlite3_column_type(s, 1);
            if (keyType != SQLITE_TEXT) {
                say(fmt::format("settings store {}: skipped a row whose key is {}, not text",
                                file.string(), typeName(keyType)));
                continue;
            }
            const std::string_view key = columnText(s, 0);
            if (valueType != SQLITE_INTEGER) {
                say(
                    fmt::format("settings store {}: skipped key '{}' whose value is {}, not an "
                                "integer",
                                file.string(), key, typeName(valueType)));
                continue;
            }
            const sqlite3_int64 value = sqlite3_column_int64(s, 1);
            if (value < std::numeric_limits<int32_t>::min() ||
                value > std::numeric_limits<int32_t>::max()) {
                say(
                    fmt::format("settings store {}: skipped key '{}' whose value {} does not fit "
                                "in 32 bits",
                                file.string(), key, value));
                continue;
            }
            values.emplace(key, static_cast<int32_t>(value));
        }
        if (rc != SQLITE_DONE) return sqliteFailure(conn, rc);
    }

    if (!writable) return Opened{nullptr, std::move(values)};
    auto store = std::make_unique<SettingsDb>();
    int rc = prepare(conn, "BEGIN IMMEDIATE", store->begin);
    if (rc == SQLITE_OK)
        rc = prepare(conn,
                     "INSERT INTO settings (key, value) VALUES (?1, ?2) "
                     "ON CONFLICT (key) DO UPDATE SET value = excluded.value",
                     store->upsert);
    if (rc == SQLITE_OK) rc = prepare(conn, "COMMIT", store->commit);
    if (rc == SQLITE_OK) rc = prepare(conn, "ROLLBACK", store->rollback);
    if (rc != SQLITE_OK) return sqliteFailure(conn, rc);
    sqlite3_busy_timeout(conn, kFrameWaitMs);
    store->conn = std::move(db);
    return Opened{std::move(store), std::move(values)};
}

// A file that cannot be written, read as it is. A WAL with frames in it must be read too, so the
// immutable way (which ignores the WAL) is only for a file whose WAL is empty or absent.
std::variant<Opened, OpenFailure> tryReading(const fs::path& file,
                                             const std::function<void(std::string_view)>& say) {
    auto plain = tryOpen(file, say, Access::ReadOnly);
    if (std::holds_alternative<Opened>(plain) || std::get<OpenFailure>(plain).fileIsBad)
        return plain;
    std::error_code ec;
    const fs::path wal = withSuffix(file, "-wal");
    if (isThere(wal) && fs::file_size(wal, ec) != 0) return plain;
    return tryOpen(file, say, Access::Immutable);
}

}  // namespace

SettingsStore::SettingsStore(LogFn log, fs::path file, std::unique_ptr<SettingsDb> db,
                             Values values, bool fallback, bool readOnly)
    : log_(std::move(log)),
      file_(std::move(file)),
      db_(std::move(db)),
      values_(std::move(values)),
      fallback_(fallback),
      readOnly_(readOnly) {}

SettingsStore::~SettingsStore() {
    if (!db_) return;
    // Leaving the game: worth waiting a moment for a file another process has locked.
    sqlite3_busy_timeout(db_->conn.get(), kOpenWaitMs);
    commit();
}

std::unique_ptr<SettingsStore> SettingsStore::inMemory(LogFn log) {
    return std::unique_ptr<SettingsStore>(new SettingsStore(std::move(log), {}, nullptr, {}));
}

std::unique_ptr<SettingsStore> SettingsStore::open(const fs::path& saveDir, LogFn log) {
    const auto say = [&log](std::string_view line) {
        if (log) log(line);
    };
    // The player expected this store to save: its writes count as unsaved from now on.
    const auto memoryOnly = [&](const std::string& line) {
        say(line);
        return std::unique_ptr<SettingsStore>(
            new SettingsStore(std::move(log), {}, nullptr, {}, true));
    };
    const auto opened = [&](Opened& o, const fs::path& file) {
        return std::unique_ptr<SettingsStore>(
            new SettingsStore(std::move(log), file, std::move(o.db), std::move(o.values)));
    };
    constexpr std::string_view kNotSaved = "progress is kept in memory only and will not be saved";

    std::error_code ec;
    fs::create_directories(saveDir, ec);
    if (ec)
        return memoryOnly(fmt::format("settings store folder {} cannot be created ({}); {}",
                                      saveDir.string(), ec.message(), kNotSaved));

    const fs::path file = saveDir / kFileName;
    // A move aside that a kill cut short is finished first: its main file must not be opened
    // without the WAL that went ahead of it.
    std::string why;
    if (fs::path kept = detail::finishMoveAside(file, why); !kept.empty())
        say(fmt::format(
            "settings store {} was being moved aside to {} when the game last stopped; the move "
            "is finished, starting fresh",
            file.string(), kept.string()));
    else if (!why.empty())
        return memoryOnly(fmt::format(
            "settings store {} was being moved aside when the game last stopped, and the move "
            "cannot be finished ({}); {}",
            file.string(), why, kNotSaved));

    auto first = tryOpen(file, say);
    if (auto* o = std::get_if<Opened>(&first)) return opened(*o, file);
    const OpenFailure& bad = std::get<OpenFailure>(first);
    if (!bad.fileIsBad && isThere(file)) {
        // It cannot be written, but the progress in it is the player's: show it.
        auto read = tryReading(file, say);
        if (auto* o = std::get_if<Opened>(&read)) {
            say(fmt::format(
                "settings store {} cannot be written ({}); the saved progress is shown, but "
                "nothing of this run will be saved",
                file.string(), bad.reason));
            return std::unique_ptr<SettingsStore>(
                new SettingsStore(std::move(log), file, nullptr, std::move(o->values), true, true));
        }
    }
    if (!bad.fileIsBad || !isThere(file))
        return memoryOnly(fmt::format("settings store {} cannot be opened ({}); {}", file.string(),
                                      bad.reason, kNotSaved));

    const fs::path aside = detail::moveAside(file, why);
    if (aside.empty())
        return memoryOnly(fmt::format(
            "settings store {} was unreadable ({}) and could not be moved aside ({}); {}",
            file.string(), bad.reason, why, kNotSaved));
    // Said as soon as the copy is whole, before anything else can stop the game.
    say(fmt::format("settings store {} was unreadable ({}); moved aside to {}, starting fresh",
                    file.string(), bad.reason, aside.string()));

    auto fresh = tryOpen(file, say);
    if (auto* o = std::get_if<Opened>(&fresh)) return opened(*o, file);
    return memoryOnly(fmt::format("settings store {}: a fresh one cannot be created ({}); {}",
                                  file.string(), std::get<OpenFailure>(fresh).reason, kNotSaved));
}

std::optional<int32_t> SettingsStore::find(std::string_view key) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

int32_t SettingsStore::get(std::string_view key, int32_t fallback) const {
    return find(key).value_or(fallback);
}

void SettingsStore::set(std::string_view key, int32_t value) {
    const auto it = values_.find(key);
    if (it != values_.end()) {
        // Games write the same value every frame; that must not cost a disk write.
        if (it->second == value) return;
        it->second = value;
    } else {
        values_.emplace(key, value);
    }
    if (!db_ && !released_) {
        if (fallback_ && !lost_.count(key)) lost_.emplace(key);
        return;
    }
    const auto queued = pending_.find(key);
    if (queued != pending_.end())
        queued->second = value;
    else
        pending_.emplace(key, value);
}

void SettingsStore::commit() noexcept {
    if (pending_.empty() || !db_) return;
    try {
        std::string failure;
        if (db_->write(pending_, failure)) {
            if (failedCommits_ > 0)
                say(fmt::format("settings store {} saved again after {} failed attempt(s)",
                                file_.string(), failedCommits_));
            failedCommits_ = 0;
            pending_.clear();
            ++savedCommits_;
            return;
        }
        // Retried every frame: say it once, not sixty times a second.
        if (failedCommits_++ == 0)
            say(
                fmt::format("settings store {} could not save {} change(s) ({}); keeping them "
                            "to retry",
                            file_.string(), pending_.size(), failure));
    } catch (...) {
        // Out of memory while saving: the writes are still queued, try again next frame.
    }
}

void SettingsStore::commitBeforeExit() noexcept {
    if (!db_) return;
    sqlite3_busy_timeout(db_->conn.get(), kOpenWaitMs);
    commit();
    sqlite3_busy_timeout(db_->conn.get(), kFrameWaitMs);
}

void SettingsStore::release() noexcept {
    if (!db_) return;
    commit();
    db_.reset();
    released_ = true;
}

void SettingsStore::reload(const Values& mine) {
    if (!released_) return;
    released_ = false;
    Values queued = std::move(pending_);
    pending_.clear();
    auto opened = tryOpen(file_, [this](std::string_view line) { say(line); });
    if (auto* o = std::get_if<Opened>(&opened)) {
        db_ = std::move(o->db);
        values_ = std::move(o->values);
    } else {
        fallback_ = true;
        say(
            fmt::format("settings store {} cannot be opened again ({}); progress is kept in "
                        "memory only and will not be saved",
                        file_.string(), std::get<OpenFailure>(opened).reason));
    }
    for (const Values* writes : {&mine, static_cast<const Values*>(&queued)})
        for (const auto& [key, value] : *writes) set(key, value);
    commit();
}

void SettingsStore::say(std::string_view line) const noexcept {
    if (!log_) return;
    try {
        log_(line);
    } catch (...) {
        // A broken log sink must not take the player's progress down with it.
    }
}

std::unique_ptr<SaveFolderLock> SaveFolderLock::acquire(const fs::path& saveDir,
                                                        std::string& refusal) {
    // No save folder (a store in memory, a replay): nothing to lock and nothing to write.
    if (saveDir.empty()) return std::unique_ptr<SaveFolderLock>(new SaveFolderLock(-1));
    const fs::path file = saveDir / "save.lock";
    std::error_code ec;
    fs::create_directories(saveDir, ec);
    // Close-on-exec: a program the game starts (a link opener, a browser it starts) must not keep
    // the folder locked after the game has ended.
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // A read-only folder still honours a lock file that is already there.
    if (fd < 0) fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unique_ptr<SaveFolderLock>(new SaveFolderLock(-1));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) {
            // No locks on this file system: nothing to hold, and nothing to refuse.
            ::close(fd);
            return std::unique_ptr<SaveFolderLock>(new SaveFolderLock(-1));
        }
        // The holder's process number, when the lock file holds one.
        std::string holder;
        char text[16] = {};
        if (const ssize_t n = ::pread(fd, text, sizeof text - 1, 0); n > 0)
            for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9'; ++i) holder += text[i];
        ::close(fd);
        refusal = fmt::format("the save folder {} is in use by another game{}; close it first",
                              saveDir.string(),
                              holder.empty() ? "" : fmt::format(" (process {})", holder));
        return nullptr;
    }
    // Who holds it, for the refusal a second game gives; only that wording needs it.
    const std::string pid = fmt::format("{}\n", ::getpid());
    if (::ftruncate(fd, 0) == 0) {
        const ssize_t written = ::pwrite(fd, pid.data(), pid.size(), 0);
        static_cast<void>(written);
    }
    return std::unique_ptr<SaveFolderLock>(new SaveFolderLock(fd));
}

SaveFolderLock::~SaveFolderLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace engine
