#pragma once

// The player's saved progress (coins, unlocks, chosen vehicle, ...): a persistent map from
// case-sensitive keys to 32-bit integers, kept in <save folder>/prefs.sqlite.
//
// Reads come from memory. A write changes memory at once and waits for commit(), which the engine
// calls at the end of every frame: all writes of a frame reach the disk together or not at all, so
// a crash costs at most the frame it happened in and never leaves half a frame's progress behind.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace engine {

namespace detail {
struct SettingsDb;  // the open database, private to the store's internals
}

class SettingsStore {
  public:
    using LogFn = std::function<void(std::string_view)>;
    using Values = std::map<std::string, int32_t, std::less<>>;

    // Never fails and never throws on bad save data: a store that is not a readable settings store
    // is moved aside to prefs.sqlite.corrupt-<unix seconds> and replaced by a fresh one; if nothing
    // can be written at all the store is memory-only. Each such event is one line through `log`.
    // A store that can be read but not written (a read-only folder, file or disk) is loaded as
    // it is, so the player still sees their progress; nothing is saved, and one line says so.
    static std::unique_ptr<SettingsStore> open(const std::filesystem::path& saveDir, LogFn log);
    // Nothing reaches a disk; nothing is ever pending.
    static std::unique_ptr<SettingsStore> inMemory(LogFn log = {});

    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;
    ~SettingsStore();  // commits what is queued

    std::optional<int32_t> find(std::string_view key) const;
    int32_t get(std::string_view key, int32_t fallback = 0) const;
    void set(std::string_view key, int32_t value);  // visible at once, saved at commit()

    bool hasPending() const { return !pending_.empty(); }
    // Writes the game made that have not reached the disk: queued for a retry, or made in a
    // store that fell back to memory because its file could not be opened or created.
    size_t unsaved() const { return pending_.size() + lost_.size(); }
    // The store ought to save but cannot right now (disk full, file locked, no store file,
    // read-only).
    bool failing() const { return fallback_ || failedCommits_ > 0; }
    // Loaded from a file it cannot write: the progress shown is the player's, but no change is
    // saved.
    bool readOnly() const { return readOnly_; }
    // Saves every queued write in one transaction. On failure (disk full, file locked by another
    // process, ...) the writes stay queued for the next commit; the first failure of a run of
    // failures is logged, and so is the recovery.
    void commit() noexcept;
    // The last save of a run: like commit(), but worth waiting a moment for a file another
    // process holds, so that what is then said about unsaved changes is true.
    void commitBeforeExit() noexcept;
    // How many commits have reached the file: a host that must copy the file elsewhere after
    // each save (a browser's IndexedDB) watches it change.
    uint64_t savedCommits() const { return savedCommits_; }

    // For a host whose other processes replace the file wholesale (a browser's other tabs
    // copy theirs over it): release() saves what is queued and lets go of the file; once it
    // has been replaced, reload() opens it again and takes its values, with `mine` (the writes
    // this process made since it last reloaded) laid on top and saved. Reads keep answering
    // in between; writes wait in memory for the reload. A file that cannot be opened again
    // leaves the store in memory only, with one log line.
    void release() noexcept;
    void reload(const Values& mine);

    const Values& all() const { return values_; }  // sorted by key
    // Empty when memory-only; a read-only store names the file it was read from.
    const std::filesystem::path& file() const { return file_; }

  private:
    SettingsStore(LogFn log, std::filesystem::path file, std::unique_ptr<detail::SettingsDb> db,
                  Values values, bool fallback = false, bool readOnly = false);
    void say(std::string_view line) const noexcept;

    LogFn log_;
    std::filesystem::path file_;
    std::unique_ptr<detail::SettingsDb> db_;
    Values values_;   // what the game sees: the saved values plus the queued writes
    Values pending_;  // queued writes, the last write of a key wins
    int failedCommits_ = 0;
    uint64_t savedCommits_ = 0;
    bool fallback_ = false;  // memory-only because the save folder's store could not be used
    bool readOnly_ = false;  // fallback_ with the file's values loaded
    bool released_ = false;  // the file is let go until reload()
    std::set<std::string, std::less<>> lost_;  // keys written while fallback_: never saved
};

// Keeps a second game off a save folder while one plays in it: two games on one store would
// each write back the balance they loaded, and one of them would lose the other's coins. The
// lock is <save folder>/save.lock, held (flock) for the lock's life; the system drops it when
// the holder ends, however it ends.
class SaveFolderLock {
  public:
    // The lock, or null with `refusal` saying that another process holds it. A folder where no
    // lock file can be made (read-only, or not there yet and not creatable) needs none: nothing
    // can be written in it, so an empty lock is returned.
    static std::unique_ptr<SaveFolderLock> acquire(const std::filesystem::path& saveDir,
                                                   std::string& refusal);
    SaveFolderLock(const SaveFolderLock&) = delete;
    SaveFolderLock& operator=(const SaveFolderLock&) = delete;
    ~SaveFolderLock();

  private:
    explicit SaveFolderLock(int fd) : fd_(fd) {}
    int fd_;
};

}  // namespace engine
