// The game's helicopter pilot plays levels of the shipped City headless, through the player's
// inputs only, and wins them: an early level over the southern districts, levels with a
// pick-up pad and a parking zone it must land on and leave again (level 8's pad sits on a
// roof higher than the parking zone it flies on to), and late levels whose opponents weave
// between the towers.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "autoplay/HelicopterPilot.h"
#include "support/GameWorld.h"
#include "vehicles/HelicopterController.h"

namespace {

struct PilotCase {
    int level;
    bool pad;      // a pick-up pad to land on
    bool parking;  // a parking zone to set down on
};

class HelicopterPilotLevels : public ::testing::TestWithParam<PilotCase> {};

TEST_P(HelicopterPilotLevels, WinsThroughThePlayersInputsAndUsesItsLandingZones) {
    const PilotCase c = GetParam();
    // A fresh save with a mid-range helicopter of the garage.
    gametest::GameWorld city(PURSUIT_CONTENT_DIR,
                             {{"Mode", 2}, {"Levels", c.level}, {"heli_cars", 3}});
    city.frames(1);
    engine::Object heli = city.gc().helicontroller[3];
    engine::Object pad, parking;
    city.world().forEachObject([&](engine::Object o) {
        if (!o.activeInScene()) return;
        if (o.name() == "Picking") pad = o;
        if (o.name() == "Parking1") parking = o;
    });
    ASSERT_EQ(static_cast<bool>(pad), c.pad);
    ASSERT_EQ(static_cast<bool>(parking), c.parking);

    const std::set<std::string> playerInputs{"axis",   "tap", "press", "release",
                                             "slider", "pad", "wait"};
    std::set<std::string> used;
    int onParking = 0;  // frames seen standing on the parking zone's roof
    auto run = [&](const std::string& line) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        used.insert(command);
        city.run(line);
        if (parking && heli.activeInScene()) {
            glm::vec3 p = heli.position(), z = parking.position();
            if (heli.get<game::HelicopterController>()->IsOnGround &&
                glm::distance(glm::vec2(p.x, p.z), glm::vec2(z.x, z.z)) < 8.0f &&
                std::abs(p.y - z.y) < 1.5f)
                ++onParking;
        }
    };
    autoplay::HelicopterPilot pilot(city.world(), run);
    autoplay::LevelReport r = pilot.play(c.level);

    EXPECT_TRUE(r.won) << "level " << c.level << " ended: " << r.ending << ", destroyed "
                       << r.reached << " of " << r.goal;
    EXPECT_TRUE(city.active("LevelComplete"));
    EXPECT_EQ(r.ending, "won");
    EXPECT_EQ(r.mode, 2);
    EXPECT_EQ(r.level, c.level);
    EXPECT_EQ(r.goal, city.gc().cardestroy[c.level]);
    EXPECT_GE(r.reached, r.goal);
    // A pair of missiles per shot, at least one shot per opponent.
    EXPECT_GE(r.actions, 2 * r.goal);
    EXPECT_EQ(r.actions % 2, 0);
    EXPECT_GT(r.secondsUsed, 3.0);
    EXPECT_GT(r.secondsLeft, 0.0);
    EXPECT_EQ(r.coins, city.hud().coins);
    // It stops at the end panel without pressing its buttons: the level is still over.
    EXPECT_EQ(city.world().time().timeScale, 0.0);
    for (const std::string& command : used)
        EXPECT_TRUE(playerInputs.count(command)) << "not a player's input: " << command;
    if (c.pad) {
        EXPECT_FALSE(pad.activeSelf()) << "the pad is used up by the landing on it";
    }
    if (c.parking) {
        EXPECT_GT(onParking, 10) << "set down on the parking zone's roof";
    }
    EXPECT_TRUE(city.errors().empty()) << city.logText();
}

INSTANTIATE_TEST_SUITE_P(Levels, HelicopterPilotLevels,
                         ::testing::Values(PilotCase{0, false, false}, PilotCase{2, true, false},
                                           PilotCase{5, true, false}, PilotCase{8, true, true},
                                           PilotCase{10, false, true}, PilotCase{13, false, false},
                                           PilotCase{17, true, false}, PilotCase{19, false, false}),
                         [](const ::testing::TestParamInfo<PilotCase>& p) {
                             return "Level" + std::to_string(p.param.level);
                         });

}  // namespace
