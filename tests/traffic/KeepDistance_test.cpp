// Waypoint-driven cars keep their distance: a thief car behind a slower traffic car on one
// road follows it without driving into it, stops behind one that stands, and is not held up
// by cars that come the other way.
#include "traffic/KeepDistance.h"

#include <gtest/gtest.h>

#include <memory>

#include "combat/FlyingAi.h"
#include "platform/physics.h"
#include "platform/world.h"
#include "support/CodeWorld.h"
#include "traffic/TrafficCar.h"

namespace {

using game::FlyingAi;
using game::KeepDistance;
using game::TrafficCar;

constexpr double kStep = 1.0 / 60.0;
constexpr float kCarLength = 4.4f;

class Road : public ::testing::Test {
  protected:
    void SetUp() override {
        world = gametest::codeWorld();
        // One straight road along +z, a waypoint every 50 m, looping back to its start far
        // away, so the cars only drive straight in these tests.
        route = world->createObject("Route");
        for (int i = 1; i <= 20; ++i) {
            engine::Object wp = world->createObject("WP" + std::to_string(i), route);
            wp.setPosition({0, 0, 50.0f * static_cast<float>(i)});
        }
    }
    // A kinematic car body with its box, facing +z (or -z) at `z`.
    engine::Object body(const std::string& name, float z, bool backwards = false) {
        engine::Object o = world->createObject(name);
        o.setPosition({0, 0, z});
        if (backwards) o.setEulerAngles({0, 180, 0});
        auto rb = o.add<engine::RigidBody>();
        rb->setKinematic(true);
        auto box = o.add<engine::BoxCollider>();
        box->setSize({1.8f, 1.2f, kCarLength});
        box->setCenter({0, 0.8f, 0});
        return o;
    }
    engine::Ref<TrafficCar> traffic(float z, float speed, engine::Object loop) {
        engine::Object o = body("Traffic", z);
        auto t = o.add<TrafficCar>();
        t->WayPoints = loop;
        t->MoveSpeed = speed;
        t->RotationSpeed = 3;
        o.add<KeepDistance>();
        return t;
    }
    engine::Ref<FlyingAi> thief(float z, float speed) {
        engine::Object o = body("Thief", z);
        auto f = o.add<FlyingAi>();
        f->WayPoints = route;
        f->MoveSpeed = speed;
        f->RotationSpeed = 5;
        o.add<KeepDistance>();
        return f;
    }
    // Bumper to bumper along the road.
    float clearance(engine::Object behind, engine::Object ahead) {
        return ahead.position().z - behind.position().z - kCarLength;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) world->frame(kStep);
    }
    std::vector<std::string> errors() const { return gametest::errorsIn(*world); }
    std::unique_ptr<engine::World> world;
    engine::Object route;
};

struct FollowCase {
    float thiefSpeed;
    float trafficSpeed;
};

class Following : public Road, public testing::WithParamInterface<FollowCase> {};

// Behind a slower car the thief closes up, then keeps a gap; it never overlaps it, and it
// keeps up with it instead of falling behind.
TEST_P(Following, AThiefBehindASlowerTrafficCarFollowsItWithoutOverlapping) {
    FollowCase c = GetParam();
    auto ahead = traffic(40, c.trafficSpeed, route);
    auto behind = thief(10, c.thiefSpeed);
    float closest = 1e9f;
    for (int i = 0; i < 60 * 20; ++i) {
        frames(1);
        closest = std::min(closest, clearance(behind->object(), ahead->object()));
    }
    EXPECT_GT(closest, 1.0f) << "drove into the car ahead";
    float settled = clearance(behind->object(), ahead->object());
    EXPECT_LT(settled, 18.0f) << "fell behind instead of following";
    // Following: over the last second it went as fast as the car ahead.
    float before = behind->object().position().z;
    frames(60);
    EXPECT_NEAR(behind->object().position().z - before, c.trafficSpeed, 1.0f);
    EXPECT_TRUE(errors().empty());
}

INSTANTIATE_TEST_SUITE_P(Speeds, Following,
                         testing::Values(FollowCase{12.0f, 8.0f}, FollowCase{28.0f, 10.0f},
                                         FollowCase{28.0f, 4.0f}));

TEST_F(Road, StopsShortOfAStandingCarAndDrivesOnWhenItGoes) {
    auto ahead = traffic(40, 0.0f, route);
    auto behind = thief(10, 12.0f);
    frames(60 * 5);
    // The gap is measured from just past its bumper (noseOffset from its middle).
    auto keep = behind->object().get<KeepDistance>();
    float bumperToNose = keep->noseOffset - kCarLength / 2;
    EXPECT_NEAR(clearance(behind->object(), ahead->object()), keep->stopGap + bumperToNose, 0.6f);
    float stood = behind->object().position().z;
    frames(30);
    EXPECT_NEAR(behind->object().position().z, stood, 0.05f);
    ahead->MoveSpeed = 12.0f;
    frames(60 * 3);
    EXPECT_GT(behind->object().position().z, stood + 20.0f);
    EXPECT_GT(clearance(behind->object(), ahead->object()), 1.0f);
}

TEST_F(Road, OncomingCarsDoNotHoldItUp) {
    // On the same line, coming the other way: kinematic cars pass through each other, and
    // neither waits for the other.
    engine::Object back = world->createObject("Back");
    engine::Object wp = world->createObject("WP0", back);
    wp.setPosition({0, 0, -500});
    engine::Object oncoming = body("Oncoming", 60, true);
    auto t = oncoming.add<TrafficCar>();
    t->WayPoints = back;
    t->MoveSpeed = 10.0f;
    oncoming.add<KeepDistance>();
    auto behind = thief(10, 12.0f);
    frames(60 * 4);
    EXPECT_NEAR(behind->object().position().z, 10.0f + 12.0f * 4.0f, 0.5f);
    EXPECT_NEAR(oncoming.position().z, 60.0f - 10.0f * 4.0f, 0.5f);
}

TEST(KeepDistanceRule, FullSpeedBeyondTheLookAheadAndNoneAtTheStopGap) {
    KeepDistance k;
    struct {
        float distance, share;
    } cases[] = {{30.0f, 1.0f}, {18.0f, 1.0f}, {6.375f, 0.5f}, {2.5f, 0.0f}, {1.0f, 0.0f}};
    for (auto c : cases) EXPECT_FLOAT_EQ(k.allowance(c.distance), c.share) << c.distance;
}

}  // namespace
