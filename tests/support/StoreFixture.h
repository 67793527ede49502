// The settings store's test kit: scratch folders, a log catcher, raw file and database access
// for damaging a save, and snapshots of what a save folder holds.
#pragma once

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

#include "platform/store.h"
#include "platform/store/aside.h"

namespace storetest {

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

inline std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const fs::path& p, std::string_view bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline fs::path withSuffixOf(const fs::path& p, std::string_view suffix) {
    fs::path out = p;
    out += suffix;
    return out;
}

inline std::string garbage(char seed) {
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
inline std::map<std::string, std::string> snapshot(const fs::path& base) {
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

inline std::vector<fs::path> movedAside(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        const bool side = name.ends_with("-wal") || name.ends_with("-shm");
        if (name.starts_with("prefs.sqlite.corrupt-") && !side) out.push_back(entry.path());
    }
    return out;
}

inline int64_t unixNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace storetest
