// Plays helicopter levels with the game's pilot and prints one line per level and seed.
//   helicopter_sweep [FIRST LAST] [SEEDS...]   headless; seeds 1 and 2 unless given
// Seed k also reads the briefing 6 (k - 1) seconds longer before OK, so each seed meets the
// opponents at other places of their loops (the world's seed alone changes nothing in the
// helicopter mode but the cut-scene portraits, which it does not show).
// HELI_CAR=N flies the garage's helicopter N (3, a mid-range one, unless given);
// HELI_CONTENT=DIR plays another content folder; HELI_NARRATE=1 (or 2, with the opponents
// and missiles) writes a line a second to stderr.
// With HELI_SHOTS=DIR it plays in a window instead (run under xvfb-run -a), drawing every
// fourth frame (HELI_DRAW=N: every Nth) and writing a screenshot every 15 game seconds
// (HELI_SHOT_EVERY=S: every S) into DIR.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "autoplay/helicopter_sweep_play.h"

int main(int argc, char** argv) {
    int first = argc > 2 ? std::atoi(argv[1]) : 0, last = argc > 2 ? std::atoi(argv[2]) : 19;
    std::vector<uint64_t> seeds;
    for (int k = 3; k < argc; ++k) seeds.push_back(std::strtoull(argv[k], nullptr, 10));
    if (seeds.empty()) seeds = {1, 2};
    helitest::HeliPlay play;
    if (const char* shots = std::getenv("HELI_SHOTS")) {
        play.shots = shots;
        play.drawEvery =
            std::getenv("HELI_DRAW") ? std::max(1, std::atoi(std::getenv("HELI_DRAW"))) : 4;
    }
    if (const char* car = std::getenv("HELI_CAR")) play.vehicle = std::atoi(car);
    if (const char* every = std::getenv("HELI_SHOT_EVERY")) play.shotEvery = std::atof(every);
    std::printf(
        "level | seed | read s | won | ending               | destroyed | missiles | "
        "used s | left s | coins | pads | cpu s\n");
    int lost = 0;
    double cpu = 0.0;
    for (int level = first; level <= last; ++level)
        for (uint64_t seed : seeds) {
            play.level = level;
            play.seed = seed;
            play.readSeconds = 6.0 * static_cast<double>(seed - 1);
            helitest::HeliOutcome o = helitest::playHelicopterLevel(play);
            if (!o.error.empty()) {
                std::fprintf(stderr, "%s\n", o.error.c_str());
                return 1;
            }
            const autoplay::LevelReport& r = o.report;
            lost += !r.won;
            cpu += o.cpuSeconds;
            std::printf(
                "%5d | %4llu | %6.1f | %3s | %-20s | %4d / %2d | %8d | %6.1f | %6.1f | "
                "%5d | %s | %5.2f\n",
                r.level, static_cast<unsigned long long>(seed), play.readSeconds,
                r.won ? "yes" : "no", r.ending.c_str(), r.reached, r.goal, r.actions, r.secondsUsed,
                r.secondsLeft, r.coins, o.pads == 0 ? " -  " : (o.padLanded ? "used" : "left"),
                o.cpuSeconds);
            std::fflush(stdout);
        }
    std::printf("lost %d, cpu %.1f s\n", lost, cpu);
    return lost == 0 ? 0 : 3;
}
