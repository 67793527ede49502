/*
 * Adds an "autoplay" command to the automation runner, whose driver plays levels by sending input
 * lines back through that same runner. The "next" and "stop" forms only set pressOn_, the count of
 * further levels, which the playing loop reads after each level. So "autoplay next N" has to come
 * before the plain "autoplay" that is to use it.
 */
#include "app/AutoplaySession.h"

#include <fmt/format.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "autoplay/Autoplay.h"
#include "platform/store.h"

namespace app {

void AutoplaySession::install(engine::AutomationRunner& runner) {
    runner.addCommand("autoplay", [this, &runner](const std::vector<std::string>& args) {
        command(runner, args);
    });
}

void AutoplaySession::command(engine::AutomationRunner& runner,
                              const std::vector<std::string>& args) {
    using BadLine = engine::AutomationRunner::BadLine;
    if (args.empty()) {
        playOn(runner);
        return;
    }
    if (args[0] == "stop" && args.size() == 1) {
        pressOn_ = 0;
        return;
    }
    if (args[0] == "next" && args.size() <= 2) {
        int n = 19;
        if (args.size() == 2) {
            const std::string& a = args[1];
            auto [p, ec] = std::from_chars(a.data(), a.data() + a.size(), n);
            // from_chars stops at the first character it cannot use, so "5x" gives 5 with p short
            // of the end; an overflowing number sets ec.
            if (ec != std::errc() || p != a.data() + a.size() || n < 0)
                throw BadLine("autoplay next takes a number of levels");
        }
        // Replaces whatever count was left rather than adding to it.
        pressOn_ = n;
        return;
    }
    throw BadLine("usage: autoplay | autoplay next [N] | autoplay stop");
}

void AutoplaySession::playOn(engine::AutomationRunner& runner) {
    autoplay::Autoplay driver(world_, [&runner](const std::string& line) { runner.runLine(line); });
    // PURSUIT_AUTOPLAY_NARRATE=1: the drivers say what they see and do on standard error.
    if (const char* n = std::getenv("PURSUIT_AUTOPLAY_NARRATE"); n && *n && *n != '0')
        driver.narrate(stderr);
    // PURSUIT_AUTOPLAY_SHOTS=DIR (in a window): a picture at each moment the driver names.
    if (const char* dir = std::getenv("PURSUIT_AUTOPLAY_SHOTS"); dir && *dir) {
        std::string folder = dir;
        // The folder is captured by value because the callback outlives this block; shots_ is a
        // member, so numbering runs on across levels.
        driver.onEvent([this, &runner, folder](const std::string& what) {
            runner.runLine(fmt::format("shot {}/mode{}-level{}-{:02}-{}.png", folder,
                                       world_.prefs().getInt("Mode"),
                                       world_.prefs().getInt("Levels"), ++shots_, what));
        });
    }
    for (;;) {
        autoplay::LevelReport r = driver.play();
        ++played_;
        notWon_ += !r.won;
        out_ << "autoplay: " << autoplay::Autoplay::describe(r) << std::endl;
        // The order matters: driver.next() is asked only while levels remain and no quit is
        // requested, and a level is counted off only once it succeeds. With pressOn_ at 2, up to
        // three levels are played.
        if (pressOn_ <= 0 || world_.quitRequested() || !driver.next(r)) return;
        --pressOn_;
    }
}

}  // namespace app
