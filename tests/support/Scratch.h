// A folder of a test's own in the temporary folder, gone with it, and a file read whole: what
// the tests that run the executable share.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace testsupport {

namespace fs = std::filesystem;

class Scratch {
  public:
    // NAME-PID-N: apart from every other test process and every other Scratch of this one.
    explicit Scratch(const std::string& name = "pursuit-test") {
        static int made = 0;
        path_ = fs::temp_directory_path() /
                (name + "-" + std::to_string(getpid()) + "-" + std::to_string(made++));
        fs::remove_all(path_);
        fs::create_directories(path_);
        // Readable by the plain user a test may run the game as.
        fs::permissions(path_, fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
    }
    ~Scratch() {
        std::error_code ec;
        // A folder a test made read-only is opened again first, so it goes too.
        for (const auto& entry : fs::recursive_directory_iterator(path_, ec))
            if (entry.is_directory(ec)) fs::permissions(entry.path(), fs::perms::owner_all, ec);
        fs::remove_all(path_, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    fs::path operator/(const std::string& name) const { return path_ / name; }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

inline std::string slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace testsupport
