#pragma once

// Moving a damaged store out of the way, private to the store (tests drive it directly).

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace engine::detail {

bool isThere(const std::filesystem::path& p);  // also a dangling link
std::filesystem::path withSuffix(const std::filesystem::path& p, std::string_view suffix);

// Moves `file` and its -wal and -shm to a free `<file>.corrupt-<unix seconds>[-n]` name without
// overwriting an earlier bad store. Returns the new path, or empty with `why` set. The side
// files go first and the main file last, so that a move cut short (a kill, a power cut) leaves
// the side files under the new name and the main file under the old, with the WAL never beside
// a file it does not belong to; finishMoveAside() completes it. `afterRename` runs after each
// rename.
std::filesystem::path moveAside(const std::filesystem::path& file, std::string& why,
                                const std::function<void()>& afterRename = {});

// A move of `file` aside that was cut short: finishes it and returns the kept copy's path.
// Empty when there is none, or (with `why` set) when it cannot be finished.
std::filesystem::path finishMoveAside(const std::filesystem::path& file, std::string& why);

}  // namespace engine::detail
