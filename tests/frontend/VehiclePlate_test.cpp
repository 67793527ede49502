// The garage's name plate follows the shown vehicle, in the words of the chosen mode.
#include "frontend/VehiclePlate.h"

#include "frontend/FrontWorld.h"

namespace {

using fronttest::FrontWorld;

constexpr int kGarage = 2;

TEST(VehiclePlateTest, NamesTheShownVehicleAndWhatTheModeMakesOfIt) {
    struct Case {
        int mode;
        const char* kind;
    } cases[] = {{1, "FLYING CAR"}, {2, "HELICOPTER"}, {3, "CHASE CAR"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        FrontWorld game({{"Mode", c.mode}}, kGarage);
        game.frames(1);
        EXPECT_EQ(game.text("VehicleName"), "PATROL");
        EXPECT_EQ(game.text("VehicleClass"), std::string("SEDAN  |  ") + c.kind);
        game.run("tap NextCar");
        game.frames(1);
        EXPECT_EQ(game.text("VehicleName"), "INTERCEPTOR");
        game.run("tap PrevCar");
        game.run("tap PrevCar");  // round the ring to the last one
        game.frames(1);
        EXPECT_EQ(game.text("VehicleName"), "SPECTER");
        EXPECT_EQ(game.text("VehicleClass"), std::string("CONCEPT  |  ") + c.kind);
        EXPECT_TRUE(game.errors().empty()) << game.logText();
    }
}

}  // namespace
