// What the autoplay driver says of one level it played, and the one way it acts: lines of
// player input handed to the automation runner.
#pragma once

#include <functional>
#include <string>

namespace autoplay {

// Runs one automation line. Drivers hand it only what a player can do: "axis", "tap",
// "press", "release", "slider", "pad" and "wait" (which steps frames).
using RunLine = std::function<void(const std::string&)>;
// Told the name of a moment worth a picture.
using EventSink = std::function<void(const std::string&)>;

struct LevelReport {
    int mode = 0;   // 1 road and air, 2 helicopter, 3 chase
    int level = 0;  // 0 to 19
    bool won = false;
    std::string ending;        // "won", or what stopped it ("Into the river", "Out of time", ...)
    double secondsUsed = 0.0;  // game time from the start of play to the end panel
    double secondsLeft = 0.0;  // what the level clock still showed then
    int coins = 0;             // coins collected in the level
    int goal = 0;              // checkpoints, opponents or thieves the level asks for
    int reached = 0;           // how many of them were passed, destroyed or busted
    int actions = 0;           // conversions (road and air), missiles fired, or rams
};

}  // namespace autoplay
