// Chase levels played through real physics by the game's own chase driver: the chase car is steered
// and driven only by input axes, from the briefing to the last bust.
#include <gtest/gtest.h>

#include <cstdlib>

#include "autoplay/ChaseDriver.h"
#include "combat/enemyHit.h"
#include "content/RealCity.h"

namespace {

using contenttest::RealCity;

struct PlayCase {
    int level;
    int vehicle;
};

class ChasePlayed : public testing::TestWithParam<PlayCase> {};

TEST_P(ChasePlayed, IsWonByDrivingIntoTheThiefCars) {
    PlayCase c = GetParam();
    RealCity city({{"Mode", 3}, {"Levels", c.level}, {"chase_cars", c.vehicle}});
    autoplay::ChaseDriver driver(city.world(), [&](const std::string& l) { city.run(l); });
    if (std::getenv("CHASE_NARRATE")) driver.narrate(stdout);
    autoplay::LevelReport r = driver.play(c.level);
    std::printf("level %d goal %d: %s busted %d rams %d in %.1f s\n", r.level, r.goal,
                r.ending.c_str(), r.reached, r.actions, r.secondsUsed);
    // Every bust took as many damaging rams as the level's health needs.
    int perCar = game::enemyHit::healthForLevel(c.level) / 10;
    EXPECT_TRUE(r.won) << r.ending;
    EXPECT_EQ(r.reached, r.goal);
    EXPECT_GE(r.actions, r.goal * perCar);
    EXPECT_EQ(city.key("Levels"), c.level + 1);
    EXPECT_TRUE(city.errors().empty()) << city.logText();
}

INSTANTIATE_TEST_SUITE_P(Levels, ChasePlayed,
                         testing::Values(PlayCase{0, 0}, PlayCase{1, 0}, PlayCase{3, 0},
                                         PlayCase{5, 0}));

}  // namespace
