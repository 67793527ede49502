// The game's own driver on the command line and in scripts: the automation line
//   autoplay              play the level on to its end panel
//   autoplay next [N]     from now on press on past a won level's end panel to the next one,
//                         N levels at most (default: to the mode's last level)
//   autoplay stop         stop at the end panel again
// and `--autoplay`, which plays the level on once the script (if any) is done. Each level
// played writes one line to `out`: "autoplay: mode 1 level 4: won, ...".
#pragma once

#include <ostream>

#include "autoplay/LevelReport.h"
#include "platform/automation.h"
#include "platform/world.h"

namespace app {

class AutoplaySession {
  public:
    AutoplaySession(engine::World& world, std::ostream& out) : world_(world), out_(out) {}
    // Adds the `autoplay` line to the runner, whose lines the driver then plays through.
    void install(engine::AutomationRunner& runner);
    // Plays the level on (and on, after `autoplay next`) through `runner`.
    void playOn(engine::AutomationRunner& runner);
    int played() const { return played_; }
    int notWon() const { return notWon_; }

  private:
    void command(engine::AutomationRunner& runner, const std::vector<std::string>& args);

    engine::World& world_;
    std::ostream& out_;
    int pressOn_ = 0;  // levels still to press on to
    int played_ = 0;
    int notWon_ = 0;
    int shots_ = 0;
};

}  // namespace app
