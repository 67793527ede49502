// The flying car against a tower of the shipped City: bounced off with sparks and a thud.
#include "vehicles/WallBump.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "content/RealCity.h"

namespace {

using contenttest::RealCity;
using ::testing::IsEmpty;

// Runs the real city, starts flying mode, places the flying car in front of a tower and lets it
// hit. The bump must reverse the car, start the effect and play one sound, and the car must then
// stay outside the wall.
TEST(WallBumpTest, AFlyingCarThatHitsATowerIsPushedOffWithSparksAndASound) {
    RealCity city({{"Mode", 1}, {"Levels", 0}, {"aero_cars", 0}});
    ASSERT_TRUE(city.loaded());
    city.frames(2);
    city.run("call GameControl.FlyingButton");
    city.seconds(1.7);
    engine::Object car = city.gc().flying[0];
    ASSERT_TRUE(car.activeInScene());

    // A tower's side east of the avenue, 40 m up.
    const glm::vec3 from{0.0f, 40.0f, -167.0f};
    auto wall = city.ray(from, {1, 0, 0}, 120);
    ASSERT_TRUE(wall) << "a tower beside the avenue";
    // The wall position comes from the ray, not from fixed numbers. At 25 m/s the 10 m gap takes
    // about 0.4 s.
    car.setPosition(wall->point - glm::vec3(10, 0, 0));
    car.setEulerAngles({0, 90, 0});
    auto body = car.get<engine::RigidBody>();
    body->setVelocity({25, 0, 0});
    auto& bump = *car.get<game::WallBump>();
    // Cleared just before the hit, so only sounds from here on are counted.
    city.world().trace().clearRecords();
    for (int i = 0; i < 60 && bump.hits() == 0; ++i) city.frames(1);
    ASSERT_EQ(bump.hits(), 1);
    EXPECT_LT(body->velocity().x, -3.0f) << "pushed back off the wall";
    EXPECT_LT(car.position().x, wall->point.x) << "outside the tower";
    EXPECT_TRUE(bump.hitEffect->isAlive());
    int thuds = 0;
    for (const auto& r : city.records("sound")) thuds += r["clip"] == "ram";
    EXPECT_EQ(thuds, 1);
    city.seconds(0.5);
    EXPECT_LT(car.position().x, wall->point.x - 1.0f) << "and it stays out";
    EXPECT_THAT(city.errors(), IsEmpty());
}

}  // namespace
