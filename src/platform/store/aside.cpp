#include "platform/store/aside.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <system_error>

namespace engine::detail {

namespace fs = std::filesystem;

bool isThere(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

fs::path withSuffix(const fs::path& p, std::string_view suffix) {
    fs::path out = p;
    out += suffix;
    return out;
}

namespace {

fs::path moveNote(const fs::path& file) {
    return withSuffix(file, ".moving");
}

// Writes the note of a move to `target`, whole (ended by a newline) and on the disk before any
// rename.
bool writeMoveNote(const fs::path& file, const fs::path& target, std::string& why) {
    const fs::path note = moveNote(file);
    const std::string text = target.filename().string() + "\n";
    const int fd = ::open(note.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ok = ok && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    if (!ok) {
        why = fmt::format("{} cannot be written", note.string());
        std::error_code ec;
        fs::remove(note, ec);
    }
    return ok;
}

// Moves whatever of `file`'s side files and `file` itself is still there to `target`'s names.
// A WAL left behind would be taken for the fresh store's own (deleted, or replayed into it), so
// failing to move it is fatal; the -shm index is rebuilt by the first to open a store, so it
// follows as best it can.
bool moveRemaining(const fs::path& file, const fs::path& target, std::string& why,
                   const std::function<void()>& afterStep) {
    std::error_code ec;
    for (std::string_view side : {std::string_view("-wal"), std::string_view("-shm")}) {
        const fs::path from = withSuffix(file, side);
        if (!isThere(from)) continue;
        fs::rename(from, withSuffix(target, side), ec);
        if (ec && side == "-wal") {
            why = fmt::format("{}: {}", from.string(), ec.message());
            return false;
        }
        if (!ec && afterStep) afterStep();
    }
    if (isThere(file)) {
        fs::rename(file, target, ec);
        if (ec) {
            why = ec.message();
            return false;
        }
        if (afterStep) afterStep();
    }
    return true;
}

}  // namespace

fs::path moveAside(const fs::path& file, std::string& why, const std::function<void()>& afterStep) {
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    const std::string base = fmt::format("{}.corrupt-{}", file.string(), now);
    fs::path target;
    for (int n = 1; n < 1000 && target.empty(); ++n) {
        fs::path candidate = n == 1 ? fs::path(base) : fs::path(fmt::format("{}-{}", base, n));
        if (!isThere(candidate) && !isThere(withSuffix(candidate, "-wal")) &&
            !isThere(withSuffix(candidate, "-shm")))
            target = std::move(candidate);
    }
    if (target.empty()) {
        why = "no free name to move it to";
        return {};
    }
    if (!writeMoveNote(file, target, why)) return {};
    if (afterStep) afterStep();
    if (!moveRemaining(file, target, why, afterStep)) return {};
    std::error_code ec;
    fs::remove(moveNote(file), ec);
    return target;
}

fs::path finishMoveAside(const fs::path& file, std::string& why) {
    const fs::path note = moveNote(file);
    if (!isThere(note)) return {};
    std::string text;
    {
        std::ifstream in(note, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::string prefix = file.filename().string() + ".corrupt-";
    std::error_code ec;
    // A note cut short, or not one of ours: nothing was moved after it.
    if (!text.ends_with('\n') || !text.starts_with(prefix) || text.find('/') != std::string::npos ||
        text.find('\n') != text.size() - 1) {
        fs::remove(note, ec);
        return {};
    }
    text.pop_back();
    const fs::path target = file.parent_path() / text;
    if (!moveRemaining(file, target, why, {})) return {};
    fs::remove(note, ec);
    return target;
}

}  // namespace engine::detail
