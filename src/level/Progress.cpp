/*
 * Each rule is worked out on plain numbers first, then an overload taking the world reads the
 * saved values, applies the rule and writes the result back. Changes to the coin balance go
 * through `state::addCoins`, whether they pay or charge. The destroyed-target count is kept apart
 * from the preferences, in shared state looked up per world, so it has to be reset explicitly.
 */
#include "level/Progress.h"

#include <algorithm>
#include <limits>
#include <string>

#include "state/Coins.h"
#include "state/Keys.h"
#include "state/LogLines.h"
#include "state/WorldState.h"

namespace game {

namespace keys = state::keys;

int32_t Progress::reward(LevelEnd end, int32_t coins) {
    // The sum is done in 64 bits so that a huge coin count cannot overflow before the clamp. 12
    // coins pay 12 * 10 + 500 = 620 on a win and 120 otherwise; a negative total pays 0.
    int64_t paid = int64_t{coins} * kRewardPerCoin + (end == LevelEnd::Won ? kWinBonus : 0);
    return static_cast<int32_t>(std::clamp<int64_t>(paid, 0, std::numeric_limits<int32_t>::max()));
}

Progress::Unlock Progress::unlockAfterWin(int32_t levels, int32_t levelAtStart, int32_t mode,
                                          int32_t unlocked) {
    Unlock u{.levels = levels, .unlocked = unlocked};
    if (levels < levelAtStart) return u;
    u.checked = true;
    // Tested before the key lookup, so the last level wraps to 0 even in a mode without an unlock
    // key, and `unlocked` keeps its value.
    if (levels == kLastLevel) {
        u.levels = 0;
        u.wrapped = true;
        return u;
    }
    if (keys::unlockKey(mode).empty()) return u;
    u.levels = levels + 1;
    u.advanced = true;
    // The unlock never moves backwards: winning level 7 gives 8, which raises an `unlocked` of 5
    // to 8 but leaves 12 alone.
    if (u.levels >= unlocked) u.unlocked = u.levels;
    return u;
}

int32_t Progress::balance(engine::World& world) {
    return world.prefs().getInt(keys::GameScore);
}

int32_t Progress::payLevel(engine::World& world, LevelEnd end, int32_t coins) {
    int32_t paid = reward(end, coins);
    world.prefs().setInt(keys::GameScore, state::addCoins(balance(world), paid));
    return paid;
}

void Progress::unlockAfterWin(engine::World& world, int32_t levelAtStart) {
    auto& prefs = world.prefs();
    int32_t mode = prefs.getInt(keys::Mode);
    std::string_view key = keys::unlockKey(mode);
    int32_t unlocked = key.empty() ? 0 : prefs.getInt(key);
    Unlock u = unlockAfterWin(prefs.getInt(keys::Levels), levelAtStart, mode, unlocked);
    if (!u.checked) return;
    world.log().line(state::log::DiveIn);
    if (u.wrapped) prefs.setInt(keys::Levels, u.levels);
    // Past this point `key` is not empty, because the rule advances only for a mode that has one.
    if (!u.advanced) return;
    prefs.setInt(keys::Levels, u.levels);
    if (u.levels >= unlocked) prefs.setInt(key, u.unlocked);
    if (mode == state::modes::Chase) world.log().line(state::log::Mode3Completed);
}

bool Progress::buy(engine::World& world, int32_t price, std::string_view ownershipKey) {
    auto& prefs = world.prefs();
    if (ownershipKey.empty() || balance(world) < price) return false;
    // The price is widened before it is negated, so even the lowest 32-bit value negates without
    // overflow.
    prefs.setInt(keys::GameScore, state::addCoins(balance(world), -int64_t{price}));
    prefs.setInt(ownershipKey, 1);
    return true;
}

void Progress::addBonus(engine::World& world, int32_t coins, std::string_view paidKey) {
    auto& prefs = world.prefs();
    if (!paidKey.empty()) {
        if (prefs.getInt(paidKey) == 1) return;
        prefs.setInt(paidKey, 1);
    }
    prefs.setInt(keys::GameScore, state::addCoins(balance(world), coins));
}

int32_t Progress::countDestroyed(engine::World& world) {
    return ++state::shared::destroyedTargets.in(world);
}

int32_t Progress::destroyed(engine::World& world) {
    return state::shared::destroyedTargets.in(world);
}

void Progress::resetDestroyed(engine::World& world) {
    state::shared::destroyedTargets.in(world) = 0;
}

}  // namespace game
