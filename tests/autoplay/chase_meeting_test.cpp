// Where the chase driver meets a thief decides whether the thief's hop (4 m north whatever
// its heading) keeps it held in its stop sensor after a ram: the chase car is posed nose to
// nose with a held thief at a junction of the shipped City, eases into it, and the thief is
// either held all through the ram and the hop or let go.
#include <gtest/gtest.h>

#include "autoplay/ChaseDriver.h"
#include "autoplay/StreetGrid.h"
#include "combat/FlyingAi.h"
#include "combat/enemyHit.h"
#include "content/RealCity.h"
#include "platform/physics.h"

namespace {

using contenttest::RealCity;

struct MeetCase {
    const char* name;
    glm::vec3 heading;  // the thief's
    float north;        // the chase car's centre north of the thief's nose line
    bool held;          // still held once the ram and the hop are over
};

class ChaseMeeting : public testing::TestWithParam<MeetCase> {};

TEST_P(ChaseMeeting, KeepsTheThiefHeldOnlyWhereItsHopLeavesTheChaseCarInItsSensor) {
    const MeetCase c = GetParam();
    RealCity city({{"Mode", 3}, {"Levels", 3}, {"chase_cars", 3}});
    city.startChase();
    city.frames(2);
    engine::Object thief;
    for (engine::Object car : city.gc().theif_cars)
        if (car.activeInScene()) thief = car;
    ASSERT_TRUE(thief);
    auto driver = thief.get<game::FlyingAi>();
    city.run("place tag:Roadcar at StopSensor");
    city.frames(3);
    ASSERT_FALSE(driver->enabled()) << "held by the chase car in its sensor";

    // Within one frame: the held thief turned to the case's heading at an open junction, and
    // the chase car nose to nose with it, still in its sensor, rolling in at a ramming pace.
    glm::vec3 at = autoplay::StreetGrid::junction(4, 4) + glm::vec3(0.0f, thief.position().y, 0.0f);
    thief.setRotation(glm::quatLookAt(-c.heading, glm::vec3(0, 1, 0)));
    thief.setPosition(at);
    ASSERT_LT(glm::distance(thief.forward(), c.heading), 1e-3f);
    engine::Object chase = city.gc().chasecarController[3];
    chase.setRotation(glm::quatLookAt(c.heading, glm::vec3(0, 1, 0)));
    chase.setPosition(at + c.heading * 5.0f + glm::vec3(0.0f, 0.3f, c.north));
    chase.get<engine::RigidBody>()->setVelocity(-c.heading * 3.0f);
    const int health = thief.get<game::enemyHit>()->health;
    // Let go, it turns for its next waypoint and may be held again: watch every frame.
    bool letGo = false;
    for (int f = 0; f < 40; ++f) {
        city.frames(1);
        letGo = letGo || driver->enabled();
    }

    EXPECT_EQ(thief.get<game::enemyHit>()->health, health - 10) << "one ram landed";
    EXPECT_NEAR(thief.position().z, at.z + 4.0f, 0.5f) << "and one hop north";
    EXPECT_EQ(!letGo, c.held);
    EXPECT_TRUE(city.errors().empty()) << city.logText();
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ChaseMeeting,
    testing::Values(
        MeetCase{"EastOnItsLine", {1, 0, 0}, 0.0f, false},
        MeetCase{"EastNorthOfItsLine", {1, 0, 0}, autoplay::ChaseDriver::kSideways, true},
        MeetCase{"EastSouthOfItsLine", {1, 0, 0}, -autoplay::ChaseDriver::kSideways, false},
        MeetCase{"WestNorthOfItsLine", {-1, 0, 0}, autoplay::ChaseDriver::kSideways, true},
        MeetCase{"SouthOnItsLine", {0, 0, -1}, 0.0f, true}),
    [](const testing::TestParamInfo<MeetCase>& i) { return std::string(i.param.name); });

}  // namespace
