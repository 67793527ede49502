#include "platform/store/aside.h"

#include <fmt/format.h>

#include <chrono>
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

constexpr std::string_view kSideFiles[] = {"-wal", "-shm"};

// Moves whatever of `file`'s side files and then `file` itself is still there to `target`'s
// names. A WAL left behind would be taken for the fresh store's own (deleted, or replayed into
// it), so failing to move it is fatal; the -shm index is rebuilt by the first to open a store,
// so it follows as best it can.
bool moveRemaining(const fs::path& file, const fs::path& target, std::string& why,
                   const std::function<void()>& afterRename) {
    std::error_code ec;
    for (std::string_view side : kSideFiles) {
        const fs::path from = withSuffix(file, side);
        if (!isThere(from)) continue;
        fs::rename(from, withSuffix(target, side), ec);
        if (ec && side == "-wal") {
            why = fmt::format("{}: {}", from.string(), ec.message());
            return false;
        }
        if (!ec && afterRename) afterRename();
    }
    if (isThere(file)) {
        fs::rename(file, target, ec);
        if (ec) {
            why = ec.message();
            return false;
        }
        if (afterRename) afterRename();
    }
    return true;
}

}  // namespace

fs::path moveAside(const fs::path& file, std::string& why,
                   const std::function<void()>& afterRename) {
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
    if (!moveRemaining(file, target, why, afterRename)) return {};
    return target;
}

fs::path finishMoveAside(const fs::path& file, std::string& why) {
    // Cut short, a move leaves a kept copy's side file without its main file. Only a move does.
    if (!isThere(file)) return {};
    const std::string prefix = file.filename().string() + ".corrupt-";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(file.parent_path(), ec)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(prefix) || name.size() < prefix.size() + 4) continue;
        const std::string_view side = std::string_view(name).substr(name.size() - 4);
        if (side != "-wal" && side != "-shm") continue;
        const fs::path target = file.parent_path() / name.substr(0, name.size() - 4);
        if (isThere(target)) continue;
        if (!moveRemaining(file, target, why, {})) return {};
        return target;
    }
    return {};
}

}  // namespace engine::detail
