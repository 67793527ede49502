// The eight road cars of the shipped City, driven flat out up the start avenue: the dearer
// the car (later in the garage), the quicker it gets going and the faster it goes.
#include <gtest/gtest.h>

#include "content/RealCity.h"
#include "platform/physics.h"

namespace {

using contenttest::RealCity;

constexpr int kVehicles = 8;
constexpr float kKmh60 = 60.0f / 3.6f;

struct FlatOut {
    float to60 = 0;     // s from a standstill to 60 km/h
    float after6s = 0;  // m/s after six seconds at full throttle
};

FlatOut driveFlatOut(int vehicle) {
    RealCity city({{"Mode", 1}, {"Levels", 0}, {"aero_cars", vehicle}});
    EXPECT_TRUE(city.loaded());
    city.frames(2);
    engine::Object car = city.gc().Roadcars[vehicle];
    auto body = car.get<engine::RigidBody>();
    city.run("axis Vertical 1");
    FlatOut run;
    for (int frame = 1; frame <= 6 * 60; ++frame) {
        city.frames(1);
        float speed = glm::length(body->velocity());
        if (run.to60 == 0 && speed >= kKmh60) run.to60 = static_cast<float>(frame) / 60.0f;
    }
    run.after6s = glm::length(body->velocity());
    return run;
}

TEST(CityVehiclesTest, DearerCarsAccelerateHarderAndGoFaster) {
    FlatOut runs[kVehicles];
    for (int v = 0; v < kVehicles; ++v) runs[v] = driveFlatOut(v);
    for (int v = 1; v < kVehicles; ++v) {
        SCOPED_TRACE(testing::Message() << "vehicle " << v << " against " << v - 1);
        ASSERT_GT(runs[v].to60, 0.0f) << "reaches 60 km/h";
        EXPECT_LT(runs[v].to60, runs[v - 1].to60);
        EXPECT_GT(runs[v].after6s, runs[v - 1].after6s);
    }
}

// The ground is solid: a chase car shoved well under the road surface (a traffic car running
// into it head-on can push it down) comes back up onto the road and drives on, on either
// side of the river.
TEST(CityVehiclesTest, ACarShovedUnderTheRoadComesBackUpAndDrivesOn) {
    RealCity city({{"Mode", 3}, {"Levels", 0}, {"chase_cars", 7}});
    ASSERT_TRUE(city.loaded());
    city.startChase();
    city.frames(30);
    engine::Object car = city.gc().chasecarController[7];
    auto body = car.get<engine::RigidBody>();
    const glm::vec3 start = car.position();
    for (float depth : {0.7f, 1.5f}) {
        for (float z : {start.z, 420.0f}) {  // south of the river, north of it
            SCOPED_TRACE(testing::Message() << "depth " << depth << " at z " << z);
            car.setPosition({start.x, start.y - depth, z});
            car.setRotation(glm::quat(1, 0, 0, 0));
            body->setVelocity({0, 0, 0});
            body->setAngularVelocity({0, 0, 0});
            city.frames(2 * 60);
            EXPECT_NEAR(car.position().y, start.y, 0.1f) << "back on the road";
            city.run("axis Vertical 1");
            city.frames(2 * 60);
            city.run("axis Vertical 0");
            EXPECT_GT(car.position().z, z + 10.0f) << "drives on";
            EXPECT_NEAR(car.position().y, start.y, 0.1f);
        }
    }
    EXPECT_TRUE(city.errors().empty()) << city.logText();
}

}  // namespace
