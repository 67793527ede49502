// The player's progress, in one place: the coin balance ("gamescore"), the saved level and
// the mode's unlock key, and the count of targets destroyed in the level. Everything that
// pays, charges or unlocks goes through here (a level's end, a purchase in the garage, a
// rewarded video, a social page's bonus); the HUD and the garage only show the figures.
// The rules themselves are pure functions, so they are tested as tables.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/world.h"

namespace game {

enum class LevelEnd { Won, Failed, OutOfTime };

class Progress {
  public:
    static constexpr int32_t kRewardPerCoin = 10;
    static constexpr int32_t kWinBonus = 500;
    static constexpr int32_t kLastLevel = 19;

    // What a level pays: 10 a coin, and 500 more for a win.
    static int32_t reward(LevelEnd end, int32_t coins);

    // The saved level and the mode's unlock key after a win. `levelAtStart` is the level
    // the HUD read when the level began: a saved level below it (changed elsewhere since)
    // unlocks nothing. After the last level the mode starts again at level 0.
    struct Unlock {
        int32_t levels = 0;     // the saved level from now on
        int32_t unlocked = 0;   // the mode's unlock key from now on
        bool checked = false;   // the unlock rule ran ("Dive In" is logged)
        bool wrapped = false;   // the last level was won: back to 0
        bool advanced = false;  // the saved level moved on to the next one
    };
    static Unlock unlockAfterWin(int32_t levels, int32_t levelAtStart, int32_t mode,
                                 int32_t unlocked);

    // Pays a level's end into the saved balance; returns the reward.
    static int32_t payLevel(engine::World& world, LevelEnd end, int32_t coins);
    // Applies the unlock rule to the saved level and the mode's unlock key, with its log
    // lines.
    static void unlockAfterWin(engine::World& world, int32_t levelAtStart);
    // Takes `price` and marks `ownershipKey` owned when the balance covers it; false (and
    // nothing changed) when it does not.
    static bool buy(engine::World& world, int32_t price, std::string_view ownershipKey);
    // Adds a bonus (a rewarded video's coins); with `paidKey`, only the first time.
    static void addBonus(engine::World& world, int32_t coins, std::string_view paidKey = {});
    static int32_t balance(engine::World& world);

    // The level's count of destroyed targets (a missile strike, a busted thief car): one
    // counter for every mode, reset as the level starts.
    static int32_t countDestroyed(engine::World& world);
    static int32_t destroyed(engine::World& world);
    static void resetDestroyed(engine::World& world);
};

}  // namespace game
