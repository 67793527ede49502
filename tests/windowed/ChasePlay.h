// A chase level played in a window: the shipped City in a real window and renderer, the
// chase car driven by the game's own chase driver through automation input lines. Drawing every
// frame of a five-minute level on a software renderer takes far longer than the level, so
// the frames in between can be stepped without drawing (`drawEvery`); the simulation is the
// same either way (every frame is 1/60 s).
#pragma once

#include <cstdio>
#include <string>

#include "autoplay/ChaseDriver.h"
#include "support/PlayWorld.h"

namespace chasetest {

struct WindowedPlay {
    int level = 0;
    int vehicle = 0;
    uint64_t seed = 0;  // the world's random seed; 0: the level number plus one
    int drawEvery = 1;  // 0: no window at all (the same simulation, for quick sweeps)
    std::string shots;  // a folder for a few screenshots, or none
    std::FILE* narrate = nullptr;
};

// Empty `error` and the result, or why the window could not open.
inline autoplay::LevelReport playInWindow(const WindowedPlay& p, std::string& error) {
    testsupport::PlayWorld play({PURSUIT_CONTENT_DIR,
                                 p.seed != 0 ? p.seed : static_cast<uint64_t>(p.level + 1),
                                 p.drawEvery,
                                 {{"Mode", 3}, {"Levels", p.level}, {"chase_cars", p.vehicle}},
                                 "chase-play"});
    if (!play.ready()) {
        error = play.error();
        return {};
    }
    auto shot = [&](const std::string& name) {
        play.shot(p.shots, "level" + std::to_string(p.level) + "-" + name);
    };
    autoplay::ChaseDriver driver(play.world(),
                                 [&](const std::string& line) { play.runner().runLine(line); });
    if (p.narrate) driver.narrate(p.narrate);
    driver.onEvent([&](const std::string& what) { shot(what); });
    autoplay::LevelReport result = driver.play(p.level);
    shot("end");
    return result;
}

}  // namespace chasetest
