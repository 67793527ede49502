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

}  // namespace
