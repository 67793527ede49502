// `--autoplay`: the game's own driver for whatever level is playing. It picks the driver of
// the level's mode, which plays the level to its end panel through the player's inputs
// only, and presses on to the next level when asked.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "autoplay/LevelReport.h"
#include "platform/world.h"

namespace autoplay {

class Autoplay {
  public:
    Autoplay(engine::World& world, RunLine run) : world_(world), run_(std::move(run)) {}

    // Plays the level that is on to its end panel and says how it went; a level whose end
    // panel already shows is reported as it stands. Presses none of the panel's buttons.
    LevelReport play();
    // Where the drivers write a line a second of what they see and do (none by default).
    void narrate(std::FILE* out) { narrate_ = out; }
    // Told of the moments worth a picture ("take-off", "ring", "landing", "briefing",
    // "first-ram", "busted", "first-shot", "strike", "landing-pad").
    void onEvent(std::function<void(const std::string&)> f) { event_ = std::move(f); }
    // From a won level's end panel: taps Next and waits for the next level to load. False
    // (and nothing pressed) when the level was not won or was the mode's last.
    bool next(const LevelReport& played);

    // Whether the mode's driver exists in this build (the helicopter's may not).
    static bool canPlay(int mode);
    // One line: "mode 1 level 4: won, 83.2 s used, 112.0 s left, 12 coins, 5/5, 4 actions".
    static std::string describe(const LevelReport& report);

  private:
    engine::World& world_;
    RunLine run_;
    std::FILE* narrate_ = nullptr;
    std::function<void(const std::string&)> event_;
};

}  // namespace autoplay
