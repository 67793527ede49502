// The progress rules as tables (what a level pays, what a win unlocks), and the writers on a
// world's store: the one place the balance, the saved level and the unlock keys change.
#include "level/Progress.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "platform/world.h"
#include "state/Keys.h"
#include "state/LogLines.h"

namespace {

namespace keys = state::keys;
using game::LevelEnd;
using game::Progress;

// The int32 ceiling, used below to show that rewards and balances stop there instead of wrapping
// to a negative number.
constexpr int32_t kTop = std::numeric_limits<int32_t>::max();

// A win with 3 coins pays 3 * 10 + 500 = 530, while a failed or timed-out level pays the coins
// alone, so 12 coins give 120. With kTop coins the product no longer fits in an int32_t, and the
// reward is held at kTop.
TEST(ProgressRules, RewardIsTenACoinAndFiveHundredMoreForAWin) {
    struct Case {
        LevelEnd end;
        int32_t coins, paid;
    } cases[] = {
        {LevelEnd::Won, 3, 530},   {LevelEnd::Won, 0, 500},        {LevelEnd::Failed, 0, 0},
        {LevelEnd::Failed, 7, 70}, {LevelEnd::OutOfTime, 12, 120}, {LevelEnd::Won, kTop, kTop},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Progress::reward(c.end, c.coins), c.paid) << c.coins << " coins";
}

TEST(ProgressRules, AWinAdvancesTheLevelAndOnlyRaisesTheUnlockKey) {
    // Inputs of one win: the saved level, the level the run began at, the mode, and the value the
    // mode's unlock key holds beforehand.
    struct Case {
        int32_t levels, atStart, mode, unlocked;
        // Flags left out of an initialiser keep their defaults, so each row names just what the
        // win should set.
        Progress::Unlock want;
    } cases[] = {
        // The next level opens, and the key follows it up but never down.
        {0, 0, 1, 0, {.levels = 1, .unlocked = 1, .checked = true, .advanced = true}},
        {4, 4, 2, 10, {.levels = 5, .unlocked = 10, .checked = true, .advanced = true}},
        {6, 6, 3, 6, {.levels = 7, .unlocked = 7, .checked = true, .advanced = true}},
        // The last level starts the mode again at 0 and leaves the key alone.
        {19, 19, 1, 19, {.levels = 0, .unlocked = 19, .checked = true, .wrapped = true}},
        // A saved level below the one the level began at unlocks nothing.
        {2, 3, 1, 3, {.levels = 2, .unlocked = 3}},
        // No mode chosen: checked, nothing moves.
        {5, 5, 0, 0, {.levels = 5, .unlocked = 0, .checked = true}},
    };
    for (const Case& c : cases) {
        // This overload works on plain values and touches no store. In the second row level 4
        // moves to 5, but the key already stands at 10 and must stay there.
        Progress::Unlock got = Progress::unlockAfterWin(c.levels, c.atStart, c.mode, c.unlocked);
        SCOPED_TRACE(testing::Message() << "level " << c.levels << " mode " << c.mode);
        // The fields are compared one by one, so a failure names the field that differs.
        EXPECT_EQ(got.levels, c.want.levels);
        EXPECT_EQ(got.unlocked, c.want.unlocked);
        EXPECT_EQ(got.checked, c.want.checked);
        EXPECT_EQ(got.wrapped, c.want.wrapped);
        EXPECT_EQ(got.advanced, c.want.advanced);
    }
}

// Each test gets a new fixture and so its own world and store. The reference is bound to the
// world's store, so world has to be declared before prefs.
class ProgressStore : public ::testing::Test {
  protected:
    engine::World world{engine::WorldConfig{}};
    engine::Prefs& prefs = world.prefs();
};

TEST_F(ProgressStore, ALevelsEndPaysIntoTheSavedBalance) {
    prefs.setInt(keys::GameScore, 1000);
    EXPECT_EQ(Progress::payLevel(world, LevelEnd::Won, 3), 530);
    EXPECT_EQ(prefs.getInt(keys::GameScore), 1530);
    // A failed level without coins pays 0 and leaves the balance as it was.
    EXPECT_EQ(Progress::payLevel(world, LevelEnd::Failed, 0), 0);
    EXPECT_EQ(prefs.getInt(keys::GameScore), 1530);
    // The win pays 40 * 10 + 500 = 900 with room for only 100 more, so the balance stops at kTop.
    prefs.setInt(keys::GameScore, kTop - 100);
    Progress::payLevel(world, LevelEnd::Won, 40);
    EXPECT_EQ(prefs.getInt(keys::GameScore), kTop);
}

TEST_F(ProgressStore, APurchaseTakesThePriceOnlyWhenTheBalanceCoversIt) {
    // One short of the price: the refusal must leave both the balance and the ownership key
    // untouched.
    prefs.setInt(keys::GameScore, 1499);
    EXPECT_FALSE(Progress::buy(world, 1500, "Car1"));
    EXPECT_EQ(prefs.getInt(keys::GameScore), 1499);
    EXPECT_EQ(prefs.getInt("Car1"), 0);
    // A balance equal to the price is enough. The purchase empties it and sets the vehicle's key
    // to 1.
    prefs.setInt(keys::GameScore, 1500);
    EXPECT_TRUE(Progress::buy(world, 1500, "Car1"));
    EXPECT_EQ(prefs.getInt(keys::GameScore), 0);
    EXPECT_EQ(prefs.getInt("Car1"), 1);
    // The balance of 0 left by the purchase covers a price of 0, so this refusal does not come
    // from a lack of money.
    EXPECT_FALSE(Progress::buy(world, 0, "")) << "no vehicle to own";
}

TEST_F(ProgressStore, ABonusWithAPaidKeyIsPaidOnce) {
    prefs.setInt(keys::GameScore, 10);
    // Without a paid key nothing remembers the payment, so both calls count: 10 + 300 + 300 = 610.
    Progress::addBonus(world, 300);
    Progress::addBonus(world, 300);
    EXPECT_EQ(prefs.getInt(keys::GameScore), 610);
    // The first call pays 100 and sets the key to 1. The second finds the key set and pays
    // nothing.
    Progress::addBonus(world, 100, keys::FacebookPaid);
    Progress::addBonus(world, 100, keys::FacebookPaid);
    EXPECT_EQ(prefs.getInt(keys::GameScore), 710);
    EXPECT_EQ(prefs.getInt(keys::FacebookPaid), 1);
}

TEST_F(ProgressStore, AWinWritesTheSavedLevelAndTheModesKeyWithItsLogLines) {
    // Records must be kept from before the win, because the log lines are read back from memory
    // afterwards.
    world.trace().keepInMemory(true);
    prefs.setInt(keys::Mode, 3);
    prefs.setInt(keys::Levels, 6);
    prefs.setInt(keys::UnlockChase, 2);
    // A value other than 0 or 7, so that a write to the wrong mode's key would show.
    prefs.setInt(keys::UnlockAero, 4);
    // This overload reads the saved level, mode and key from the store and writes the result back.
    // The level began at 6 and 6 is still saved, so it advances to 7, and the key jumps from 2
    // straight to 7 rather than rising by one.
    Progress::unlockAfterWin(world, 6);
    EXPECT_EQ(prefs.getInt(keys::Levels), 7);
    EXPECT_EQ(prefs.getInt(keys::UnlockChase), 7);
    EXPECT_EQ(prefs.getInt(keys::UnlockAero), 4) << "another mode's key is left alone";
    std::vector<std::string> log;
    // The trace can hold other kinds of event, and value() with a default also copes with a record
    // that lacks the key.
    for (const auto& r : world.trace().records())
        if (r.value("ev", "") == "log") log.push_back(r.value("text", ""));
    const std::vector<std::string> want{std::string(state::log::DiveIn),
                                        std::string(state::log::Mode3Completed)};
    // Comparing whole vectors checks the order too, and that the win logs nothing else.
    EXPECT_EQ(log, want);
}

TEST_F(ProgressStore, DestroyedTargetsAreOneCountPerWorld) {
    // A second world shows that the count belongs to a world and is not shared by the process.
    engine::World other{engine::WorldConfig{}};
    EXPECT_EQ(Progress::countDestroyed(world), 1);
    EXPECT_EQ(Progress::countDestroyed(world), 2);
    EXPECT_EQ(Progress::destroyed(other), 0);
    Progress::resetDestroyed(world);
    EXPECT_EQ(Progress::destroyed(world), 0);
}

}  // namespace
