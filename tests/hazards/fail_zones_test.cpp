// Fail zones: levelFailed reacts to "fail" triggers, Mode2Fail to "water" triggers.
#include <gtest/gtest.h>

#include "hazards/Mode2Fail.h"
#include "hazards/levelFailed.h"
#include "support/CityWorld.h"

namespace {

using citytest::CityWorld;

// Places a vehicle in a trigger zone and checks whether the level fails. The four cases cross two
// handlers with two zones, so each handler is seen failing on its own tag and ignoring the other,
// with one log line either way. A new city is built for each case, as a failure changes the score
// and the panel.
TEST(FailZonesTest, EachHandlerFailsOnlyOnItsOwnTag) {
    struct Case {
        const char* vehicle;  // RoadCar 0 carries levelFailed, Helicopter 0 Mode2Fail
        const char* zone;
        const char* logged;
        bool fails;
    };
    const Case cases[] = {
        {"RoadCar 0", "FailZone", "FailZone", true},
        {"RoadCar 0", "WaterZone", "WaterZone", false},
        {"Helicopter 0", "WaterZone", "water", true},
        {"Helicopter 0", "FailZone", "fail", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.vehicle) + " into " + c.zone);
        CityWorld city({{"Mode", 1}, {"gamescore", 100}});
        city.frames(1);
        city.object(c.vehicle).setActive(true);
        // Three coins at 10 each are worth 30: a failure pays them, 100 + 30 = 130, and otherwise
        // the stored score stays at 100 and the reward label stays empty.
        for (int i = 0; i < 3; ++i) city.run("call Uicontrol.Coins");
        city.run(std::string("place \"") + c.vehicle + "\" at \"" + c.zone + "\"");
        city.frames(5);
        EXPECT_EQ(city.logCount(c.logged), 1);
        EXPECT_EQ(city.active("FailPanel"), c.fails);
        EXPECT_EQ(city.key("gamescore"), c.fails ? 130 : 100);
        EXPECT_EQ(city.text("RewardFail"), c.fails ? "30" : "");
    }
}

}  // namespace
