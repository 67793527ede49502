// Plays chase levels in a window and prints one line per level: won, game time, rams.
//   chase_play FIRST LAST [DRAW_EVERY] [SHOTS_DIR] [CAR] [SEED]     (run under xvfb-run)
// DRAW_EVERY 0 plays the same levels without a window, for quick sweeps.
// CAR is the garage's vehicle index for the chase (7, the dearest, unless given); SEED the
// world's random seed (which thief slots the cut scene draws), the level plus one unless given.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "windowed/ChasePlay.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: chase_play FIRST LAST [DRAW_EVERY] [SHOTS_DIR] [CAR] [SEED]\n");
        return 2;
    }
    int first = std::atoi(argv[1]), last = std::atoi(argv[2]);
    chasetest::WindowedPlay play;
    play.drawEvery = argc > 3 ? std::max(0, std::atoi(argv[3])) : 10;
    if (argc > 4 && std::string(argv[4]) != "-") {
        play.shots = argv[4];
        std::filesystem::create_directories(play.shots);  // a shot makes no folders itself
    }
    play.vehicle = argc > 5 ? std::clamp(std::atoi(argv[5]), 0, 7) : 7;
    if (argc > 6) play.seed = std::strtoull(argv[6], nullptr, 10);
    if (std::getenv("CHASE_NARRATE")) play.narrate = stderr;
    std::printf("level | goal | won | busted | rams | game seconds | car | ending\n");
    int failures = 0;
    for (int level = first; level <= last; ++level) {
        play.level = level;
        std::string error;
        autoplay::LevelReport r = chasetest::playInWindow(play, error);
        if (!error.empty()) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        failures += !r.won;
        std::printf("%5d | %4d | %3s | %6d | %4d | %12.1f | %3d | %s\n", r.level, r.goal,
                    r.won ? "yes" : "no", r.reached, r.actions, r.secondsUsed, play.vehicle,
                    r.ending.c_str());
        std::fflush(stdout);
    }
    return failures == 0 ? 0 : 3;
}
