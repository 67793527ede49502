// The flying car's speed slider in the shipped City: it sets the cruising speed of the
// flying car in use, and shows the setting that the throttle keys move.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "content/RealCity.h"
#include "level/GameControl.h"
#include "platform/kits.h"
#include "platform/kits/flight.h"
#include "platform/ui.h"

namespace {

using contenttest::RealCity;
using ::testing::IsEmpty;

TEST(CityCruiseTest, TheSpeedSliderSetsTheFlyingCarsSpeed) {
    RealCity city({{"Mode", 1}, {"Levels", 0}, {"aero_cars", 2}});
    ASSERT_TRUE(city.loaded());
    city.frames(2);
    city.run("call GameControl.FlyingButton");
    city.seconds(1.6);
    engine::Object fly = city.gc().flying[2];
    ASSERT_TRUE(fly.activeInScene());
    city.run("call Uicontrol.PositionRest");  // well above the towers
    auto& flyer = *fly.get<engine::AeroplaneController>();
    auto& slider = *city.object("CruiseSlider").get<engine::Slider>();
    ASSERT_TRUE(city.object("CruiseSlider").activeInScene()) << "shown with the flying controls";

    city.run("slider CruiseSlider 0");
    city.seconds(6);
    const float slow = flyer.forwardSpeed();
    EXPECT_FLOAT_EQ(engine::kits::flightCruise(city.world()), 0.0f);
    city.run("slider CruiseSlider 1");
    city.seconds(6);
    const float fast = flyer.forwardSpeed();
    EXPECT_GT(fast, slow + 12.0f) << "slow " << slow << " m/s, fast " << fast << " m/s";
    EXPECT_LE(fast, flyer.maxSpeed + 1.0f);

    // S held half a second: the setting, and the slider with it, comes down.
    city.run("axis Vertical -1");
    city.seconds(0.5);
    city.run("axis Vertical 0");
    city.frames(1);
    EXPECT_LT(slider.value, 0.9f);
    EXPECT_GT(slider.value, 0.6f);
    EXPECT_FLOAT_EQ(slider.value, engine::kits::flightCruise(city.world()));
    EXPECT_FALSE(city.hud().levelEnded());
    EXPECT_THAT(city.errors(), IsEmpty());
}

}  // namespace
