// A scratch folder for one benchmark run, removed afterwards.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace bench {

// Creates a uniquely named directory under the system temp path and deletes its whole tree on
// destruction; copying is disabled so two owners can't remove the same one.
class BenchDir {
  public:
    explicit BenchDir(const char* prefix = "pursuit_bench") {
        namespace fs = std::filesystem;
        std::string pattern =
            (fs::temp_directory_path() / (std::string(prefix) + ".XXXXXX")).string();
        // mkdtemp fills in the X's in place; on failure path_ stays empty.
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~BenchDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    BenchDir(const BenchDir&) = delete;
    BenchDir& operator=(const BenchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace bench
