// Every helicopter level of the shipped City: it starts without a script error, flies enough
// opponents for its goal within the helicopter's reach, and has its landing zones on roofs.
#include <gtest/gtest.h>

#include <set>

#include "combat/FlyingAi.h"
#include "combat/bodymesh.h"
#include "content/RealCity.h"
#include "platform/physics.h"
#include "vehicles/HelicopterController.h"

namespace {

using contenttest::RealCity;

TEST(CityHelicopterLevels, EveryLevelStartsCleanWithItsOpponentsWithinReach) {
    const std::set<int> picking{2, 5, 8, 11, 14, 17}, parking{7, 8, 10};
    for (int level = 0; level < 20; ++level) {
        SCOPED_TRACE(level);
        RealCity city({{"Mode", 2}, {"Levels", level}, {"heli_cars", level % 8}});
        city.seconds(3.2);
        engine::Object heli = city.object("Heli" + std::to_string(level % 8));
        ASSERT_TRUE(heli.activeInScene());
        auto& hc = *heli.get<game::HelicopterController>();
        // The hand-back button waits for a landing at a zone.
        EXPECT_TRUE(hc.TakeOffButton);
        EXPECT_FALSE(hc.TakeOffButton.activeInScene());
        float maxEngine = city.object("UpDwon").get<engine::Slider>()->maxValue;
        // Where full engine lift balances the weight.
        float ceiling = hc.EffectiveHeight * (1.0f - 9.81f / (maxEngine * 0.02f));

        int opponents = 0;
        for (engine::Object o : city.world().findAllWithTag("aiheli")) {
            engine::Object root = o.parent();
            ASSERT_TRUE(root.get<game::FlyingAi>()) << root.name();
            ASSERT_TRUE(root.get<game::bodymesh>()) << root.name();
            ++opponents;
            EXPECT_LT(root.position().y, ceiling - 8.0f) << root.name();
            EXPECT_GT(root.position().y, 30.0f) << root.name();
            // Its loop clears the buildings: nothing solid straight below it within 10 m.
            auto below = city.ray(root.position(), {0, -1, 0}, 10.0f);
            EXPECT_FALSE(below && !below->body) << root.name();
        }
        EXPECT_GE(opponents, city.gc().cardestroy[level]);

        int zones = 0;
        for (const char* name : {"Picking", "Parking1"}) {
            engine::Object zone = city.world().find(name);
            if (!zone || !zone.activeInScene()) continue;
            ++zones;
            auto roof = city.ray(zone.position() + glm::vec3(0, 1, 0), {0, -1, 0}, 2.0f);
            EXPECT_TRUE(roof.has_value()) << name << " sits on a roof";
            EXPECT_GT(zone.position().y, 9.0f) << name;
        }
        EXPECT_EQ(zones, static_cast<int>(picking.count(level) + parking.count(level)));
        EXPECT_TRUE(city.errors().empty()) << city.logText();
    }
}

struct ZoneCase {
    int level;
    const char* zone;
};

class CityLandingZone : public testing::TestWithParam<ZoneCase> {};

// The helicopter let down into a zone is snapped onto it and sits there: the level goes on.
TEST_P(CityLandingZone, TakesTheHelicopterWithoutFailingTheLevel) {
    ZoneCase c = GetParam();
    RealCity city({{"Mode", 2}, {"Levels", c.level}, {"heli_cars", 0}, {"Rescuelevelno", c.level}});
    city.seconds(3.2);
    engine::Object heli = city.object("Heli0");
    ASSERT_TRUE(heli.activeInScene());
    engine::Object zone = city.world().find(c.zone);
    ASSERT_TRUE(zone && zone.activeInScene());
    const glm::vec3 pad = zone.position();
    heli.setPosition(pad + glm::vec3(0, 3, 0));
    heli.get<engine::RigidBody>()->setVelocity(glm::vec3(0.0f));
    city.frames(3);
    ASSERT_FALSE(zone.activeSelf()) << "the zone took the helicopter";
    EXPECT_TRUE(heli.get<engine::RigidBody>()->isKinematic());
    city.seconds(1);
    EXPECT_FALSE(city.active("LevelFailed"));
    EXPECT_LT(glm::distance(heli.position(), pad), 0.01f);
    EXPECT_TRUE(city.errors().empty()) << city.logText();
}

INSTANTIATE_TEST_SUITE_P(EveryZone, CityLandingZone,
                         testing::Values(ZoneCase{2, "Picking"}, ZoneCase{5, "Picking"},
                                         ZoneCase{7, "Parking1"}, ZoneCase{8, "Picking"},
                                         ZoneCase{8, "Parking1"}, ZoneCase{10, "Parking1"},
                                         ZoneCase{11, "Picking"}, ZoneCase{14, "Picking"},
                                         ZoneCase{17, "Picking"}));

}  // namespace
