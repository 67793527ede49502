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
// overwriting an earlier bad store. Returns the new path, or empty with `why` set.
// Three renames cannot happen at once, so the move is written down first, in `<file>.moving`
// (the new name), and that note is removed once all three are done: a move cut short (a kill, a
// power cut) is finished by finishMoveAside() at the next start, and the kept copy is whole.
// `afterStep` runs after the note is written and after each rename.
std::filesystem::path moveAside(const std::filesystem::path& file, std::string& why,
                                const std::function<void()>& afterStep = {});

// Finishes a move of `file` aside that was cut short; returns the kept copy's path. Empty when
// there was none, or (with `why` set) when it cannot be finished.
std::filesystem::path finishMoveAside(const std::filesystem::path& file, std::string& why);

}  // namespace engine::detail
