// Waypoint loops, the chase pace rule and sidestep, and the parts that spin with their
// vehicle, on small worlds built in code.
#include "combat/FlyingAi.h"

#include <gtest/gtest.h>

#include <memory>

#include "combat/AutoMoveAndRotate.h"
#include "platform/physics.h"
#include "platform/world.h"
#include "support/CodeWorld.h"

namespace {

using game::AutoMoveAndRotate;
using game::FlyingAi;

// Each test gets a fresh world, fills it through vehicle() and mode(), and then steps it with
// frames(), which is also what brings a new vehicle to life.
class Loop : public ::testing::Test {
  protected:
    void SetUp() override { world = gametest::codeWorld(); }
    void TearDown() override {
        world.reset();
        // The instance is static and outlives the world, so it is cleared to keep the next test
        // from starting with a reference into a destroyed one.
        FlyingAi::instance = {};
    }
    // A route of waypoints (children of one parent) and a vehicle at `at` facing +Z; it comes
    // into the scene (and is created) with the next go().
    engine::Ref<FlyingAi> vehicle(std::vector<glm::vec3> points, glm::vec3 at, float speed) {
        engine::Object route = world->createObject("Route");
        for (size_t i = 0; i < points.size(); ++i) {
            // Waypoints are created in the order given, so the index in points is the value
            // expected in pointer.
            engine::Object wp = world->createObject("WP" + std::to_string(i), route);
            wp.setPosition(points[i]);
        }
        engine::Object v = world->createObject("Vehicle");
        // Kept inactive until frames(), so the route, the speed and whatever a test sets
        // afterwards, such as RotationSpeed or Player, are in place before the vehicle first runs.
        v.setActive(false);
        pending.push_back(v);
        v.setPosition(at);
        auto ai = world->addComponent<FlyingAi>(v);
        ai->WayPoints = route;
        ai->MoveSpeed = speed;
        return ai;
    }
    // Mode 3 is the chase; the tests use 2 to show the behaviour outside it.
    void mode(int m) { world->prefs().setInt("Mode", m); }
    std::vector<engine::Object> pending;
    void frames(int n) {
        // A vehicle is activated once, on the first call after it was made. Later calls only step
        // the world, 60 frames to a second.
        for (engine::Object v : pending)
            if (v) v.setActive(true);
        pending.clear();
        for (int i = 0; i < n; ++i) world->frame(1.0 / 60.0);
    }
    std::vector<std::string> errors() const { return gametest::errorsIn(*world); }
    std::unique_ptr<engine::World> world;
};

TEST_F(Loop, AWaypointExactlyFiveUnitsAwayCountsAsReached) {
    // Speed 0 keeps the distance at exactly 5, the edge of the reach. WPdistance still holds the 5
    // measured to the old waypoint after pointer has moved on to the one 100 units away.
    auto ai = vehicle({{0, 0, 5}, {100, 0, 0}}, {0, 0, 0}, 0.0f);
    frames(1);
    EXPECT_EQ(ai->pointer, 1);
    EXPECT_FLOAT_EQ(ai->WPdistance, 5.0f);
}

TEST_F(Loop, WaypointsArePassedInChildOrderAndTheLoopCloses) {
    // Three points on a small triangle flown at a speed that passes one in well under a second.
    auto ai = vehicle({{0, 0, 30}, {30, 0, 30}, {30, 0, 0}}, {0, 0, 0}, 20.0f);
    ai->RotationSpeed = 6.0f;
    // Only changes of pointer are recorded, after the starting 0. Seven entries make two full
    // rounds and the return to the first point; the loop gives up after 20 seconds.
    std::vector<int> order{ai->pointer};
    for (int i = 0; i < 60 * 20 && order.size() < 7; ++i) {
        frames(1);
        if (ai->pointer != order.back()) order.push_back(ai->pointer);
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 0, 1, 2, 0}));
    EXPECT_TRUE(errors().empty());
}

TEST_F(Loop, WithOneWaypointItKeepsComingBackToIt) {
    auto ai = vehicle({{0, 0, 40}}, {0, 0, 0}, 15.0f);
    ai->RotationSpeed = 4.0f;
    // Once past it, the vehicle turns back and stays round it instead of flying off.
    bool passed = false;
    float farthest = 0.0f;
    for (int i = 0; i < 60 * 30; ++i) {
        frames(1);
        EXPECT_EQ(ai->pointer, 0);
        // Checked before passed is updated, so neither the approach from 40 units nor the frame of
        // first arrival counts towards farthest.
        if (passed) farthest = std::max(farthest, ai->WPdistance);
        passed = passed || ai->WPdistance <= 5.0f;
    }
    EXPECT_TRUE(passed);
    EXPECT_LT(farthest, 15.0f);
}

TEST_F(Loop, StoppedItStaysInPlaceButKeepsTurningToItsWaypoint) {
    auto ai = vehicle({{50, 0, 0}}, {0, 0, 0}, 0.0f);
    frames(120);
    engine::Object v = ai.object();
    EXPECT_NEAR(glm::length(v.position()), 0.0f, 1e-5f);
    // The vehicle starts facing +Z, where this product is 0. Above 0.95 it has turned to within
    // about 18 degrees of the waypoint on +X.
    EXPECT_GT(glm::dot(v.forward(), glm::vec3(1, 0, 0)), 0.95f);
}

TEST_F(Loop, ChasePaceRuleSpeedsUpNearSlowsDownFarAndHoldsBetween) {
    mode(3);
    struct Case {
        // Speed 0 is what vehicle() was given, so the cases at 70, 100 and 150 show the pace left
        // alone with both edges included, while 69 and 151 lie just outside the band.
        float distance, speed, turn;
        bool indicator;
    };
    // The vehicle starts at rest, so the distance is the one given.
    for (Case c : {Case{69.0f, 28.0f, 12.0f, true}, Case{70.0f, 0.0f, 1.0f, false},
                   Case{100.0f, 0.0f, 1.0f, false}, Case{150.0f, 0.0f, 1.0f, false},
                   Case{151.0f, 12.0f, 5.0f, false}}) {
        SCOPED_TRACE(c.distance);
        engine::Object car = world->createObject("PlayerCar");
        engine::Object indicator = world->createObject("Indicator", car);
        indicator.setActive(false);
        car.setPosition({c.distance, 0, 0});
        // The waypoint is too far off to be reached, so only the distance to the player's car
        // matters.
        auto ai = vehicle({{0, 0, 1000}}, {0, 0, 0}, 0.0f);
        ai->Player = engine::Array<engine::Object>({car});
        frames(1);
        EXPECT_EQ(ai->PlayerCar, car);
        EXPECT_FLOAT_EQ(ai->MoveSpeed, c.speed);
        EXPECT_FLOAT_EQ(ai->RotationSpeed, c.turn);
        EXPECT_EQ(indicator.activeSelf(), c.indicator);
        // Both objects are removed and a frame is run, so the next distance is measured without
        // the previous car and vehicle in the world.
        world->remove(ai.object());
        world->remove(car);
        frames(1);
    }
}

TEST_F(Loop, InTheChaseThePlayerIsTheLastActiveCandidate) {
    mode(3);
    engine::Object a = world->createObject("A"), b = world->createObject("B"),
                   c = world->createObject("C");
    // All three stand at the origin, at distance 0 from the vehicle, where the near rule switches
    // an indicator on; so each candidate is given that child.
    for (engine::Object o : {a, b, c}) world->createObject("Indicator", o);
    c.setActive(false);
    auto ai = vehicle({{0, 0, 100}}, {0, 0, 0}, 0.0f);
    ai->Player = engine::Array<engine::Object>({a, b, c});
    frames(1);
    EXPECT_EQ(ai->PlayerCar, b);
}

TEST_F(Loop, ARoadcarTouchingItInTheChaseMakesItHopFourUnitsAlongZ) {
    for (int m : {3, 2}) {
        SCOPED_TRACE(m);
        mode(m);
        engine::Object player = world->createObject("Player");
        world->createObject("Indicator", player);
        player.setPosition({0, 0, -100});  // between the near and far distances: no change of pace
        auto ai = vehicle({{0, 0, 1000}}, {0, 0, 0}, 0.0f);
        ai->Player = engine::Array<engine::Object>({player});
        engine::Object v = ai.object();
        auto box = world->addComponent<engine::BoxCollider>(v);
        box->setSize({2, 2, 4});
        box->setTrigger(true);
        frames(2);
        engine::Object car = world->createObject("Car");
        car.setTag("Roadcar");
        // The car starts clear of the trigger and is moved onto it only after two frames, so the
        // contact begins after the position has been noted.
        car.setPosition({30, 0, 0});
        auto rb = world->addComponent<engine::RigidBody>(car);
        // Kinematic, so the car stays where it is put instead of falling or being pushed away.
        rb->setKinematic(true);
        world->addComponent<engine::BoxCollider>(car);
        frames(2);
        glm::vec3 before = v.position();
        car.setPosition(v.position());
        frames(30);
        // Thirty frames pass after the contact, so exactly 4 units also shows that the hop is made
        // once and not repeated on every frame.
        EXPECT_NEAR(v.position().z - before.z, m == 3 ? 4.0f : 0.0f, 1e-4f);
        EXPECT_NEAR(v.position().x, before.x, 1e-4f);
        for (engine::Object o : {player, car, v}) world->remove(o);
        frames(1);
    }
}

TEST_F(Loop, PartsSpinOnlyWhileTheirVehicleDrivesOutsideTheChase) {
    for (int m : {2, 3}) {
        SCOPED_TRACE(m);
        mode(m);
        auto ai = vehicle({{0, 0, 100}}, {0, 0, 0}, 0.0f);
        engine::Object rotor = world->createObject("Rotor", ai.object());
        auto spin = world->addComponent<AutoMoveAndRotate>(rotor);
        spin->rotateDegreesPerSecond.value = {0, 90, 0};
        frames(60);
        EXPECT_NEAR(rotor.localEulerAngles().y, 90.0f, 2.0f);
        ai->setEnabled(false);
        frames(30);
        // At 90 degrees a second, the first 60 frames give 90. With the driver switched off, 30
        // more frames add 45 in the chase, making 135, and nothing outside it. The tolerance of 2
        // degrees covers one frame's turn of 1.5.
        EXPECT_NEAR(rotor.localEulerAngles().y, m == 3 ? 135.0f : 90.0f, 2.0f);
        world->remove(ai.object());
        frames(1);
    }
}

TEST_F(Loop, PartsOnRealTimeKeepMovingWhileTheGameIsPaused) {
    auto ai = vehicle({{0, 0, 100}}, {0, 0, 0}, 0.0f);
    engine::Object part = world->createObject("Part", ai.object());
    auto move = world->addComponent<AutoMoveAndRotate>(part);
    move->moveUnitsPerSecond = {{0, 0, 2}, engine::Space::World};
    move->ignoreTimescale = true;
    // One frame runs before the pause, so the vehicle and its part are already active when the
    // time scale drops to 0.
    frames(1);
    world->setTimeScale(0);
    glm::vec3 from = part.position();
    frames(60);
    // Sixty frames are one real second, so 2 units a second give 2 units. The vehicle has speed 0,
    // so the movement is the part's own.
    EXPECT_NEAR(part.position().z - from.z, 2.0f, 0.05f);
}

}  // namespace
