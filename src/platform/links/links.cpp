/*
 * Fills a name-to-address table from a JSON file and hands addresses to the browser or the
 * desktop's opener. The same check runs twice: load keeps only entries that pass it, and open
 * repeats it because callers can pass an address that never came from the table. Opening by name
 * looks the address up and then takes that same path, so each accepted address is traced before
 * anything is launched.
 */
#include "platform/links.h"

#include <fmt/format.h>

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#else
#include <spawn.h>
#include <sys/wait.h>

#include <thread>
#endif

#include "platform/log.h"
#include "platform/scenes.h"

#ifndef __EMSCRIPTEN__
extern char** environ;
#endif

namespace engine {

std::vector<std::string> Links::load(const std::filesystem::path& file) {
    std::vector<std::string> lines;
    std::vector<ContentProblem> problems;
    auto doc = Content::readJson(file, problems);
    for (auto& p : problems) lines.push_back(p.text());
    if (!doc) return lines;
    if (!doc->is_object()) {
        lines.push_back(file.string() + ": /: expected an object of name: address");
        return lines;
    }
    for (const auto& [name, value] : doc->items()) {
        if (name == "comment") continue;
        if (!value.is_string()) {
            lines.push_back(
                fmt::format("{}: /{}: expected an address string", file.string(), name));
            continue;
        }
        auto url = value.get<std::string>();
        if (!allowed(url)) {
            lines.push_back(fmt::format("{}: /{}: only https, http and store links can be opened",
                                        file.string(), name));
            continue;
        }
        // A bad entry is reported and skipped while the rest still load. The table isn't cleared
        // first, so a second load adds to it and replaces equal names.
        addresses_[name] = url;
    }
    return lines;
}

std::string Links::address(std::string_view name) const {
    auto it = addresses_.find(name);
    return it == addresses_.end() ? std::string() : it->second;
}

bool Links::allowed(std::string_view url) {
    static constexpr std::string_view schemes[] = {"https://", "http://", "market://",
                                                   "itms-apps://"};
    bool schemeOk = false;
    for (auto s : schemes)
        if (url.size() > s.size() && url.substr(0, s.size()) == s) schemeOk = true;
    if (!schemeOk) return false;
    // Without the cast, a UTF-8 byte such as 0xC3 would be -61 where char is signed and count as a
    // control; as unsigned it is 195 and passes.
    for (char c : url)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f)
            return false;  // no spaces or controls
    return true;
}

bool Links::open(std::string_view url) {
    if (!allowed(url)) {
        log_.line(
            fmt::format("refused to open '{}': only https, http and store links are opened", url));
        return false;
    }
    std::string u(url);
    trace_.emit("url", {{"url", u}});
    if (headless_) return true;
#ifdef __EMSCRIPTEN__
    // In a browser: a new tab. The address reaches it as a string, never as script.
    EM_ASM({ window.open(UTF8ToString($0), '_blank', 'noopener'); }, u.c_str());
    return true;
#else
    // The opener gets the address as one argument; no shell ever sees it.
    std::string opener = "xdg-open";
    char* argv[] = {opener.data(), u.data(), nullptr};
    pid_t pid = 0;
    // The game's own files are close-on-exec (files.h); what libraries keep open (the
    // display's socket, sound devices) is closed for the opener as well.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
    int spawned = posix_spawnp(&pid, opener.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        log_.line(fmt::format("could not start the desktop's opener for '{}'", u));
        return false;
    }
    // Waiting reaps the child, which would otherwise stay a zombie; the detached thread keeps the
    // caller from blocking on it. The opener's exit status is dropped, so true means only that it
    // started.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return true;
#endif
}

bool Links::openNamed(std::string_view name) {
    std::string url = address(name);
    if (url.empty()) {
        log_.line(fmt::format("no address named '{}'", name));
        return false;
    }
    return open(url);
}

}  // namespace engine
