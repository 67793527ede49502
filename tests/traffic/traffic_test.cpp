// Traffic loops, the pursuer and the orbit view on small worlds built in code.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "combat/ChasethePlayer.h"
#include "platform/math.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "support/CodeWorld.h"
#include "traffic/TrafficCar.h"
#include "vehicles/CameraRotationHandler.h"

namespace {

using game::CameraRotationHandler;
using game::ChasethePlayer;
using game::TrafficCar;

// Steps small code-built worlds in fixed 1/60 s frames and checks positions, headings and public
// fields of a waypoint car, a chaser and a drag-driven orbit view. The ChaseHelpers fixture makes
// a fresh world for each test, and its car() lays out a route with a car on it. Time advances only
// through frames(), so a field, target or pointer event set by a test shows its effect after the
// next frames() call.
constexpr double kStep = 1.0 / 60.0;

// A heading in degrees, in -180..180.
float yaw(engine::Object o) {
    // Wraps the angle so headings just left of zero come out negative: 356 + 540 = 896, the
    // remainder by 360 is 176, and minus 180 gives -4. Exactly 180 comes out as -180. std::fmod
    // keeps the sign of its dividend, so the large offset also covers negative angles down to
    // -540.
    float y = std::fmod(o.eulerAngles().y + 540.0f, 360.0f) - 180.0f;
    return y;
}

class ChaseHelpers : public ::testing::Test {
  protected:
    void SetUp() override { world = gametest::codeWorld(); }
    engine::Object at(const std::string& name, glm::vec3 p, engine::Object parent = {}) {
        engine::Object o = world->createObject(name, parent);
        o.setPosition(p);
        return o;
    }
    engine::Ref<TrafficCar> car(std::vector<glm::vec3> points, glm::vec3 from, float speed) {
        engine::Object route = world->createObject("Route");
        // The points become children of the route in the order given, which is the order the car
        // is expected to visit them.
        for (size_t i = 0; i < points.size(); ++i) at("WP" + std::to_string(i), points[i], route);
        auto c = world->addComponent<TrafficCar>(at("Car", from));
        c->WayPoints = route;
        c->MoveSpeed = speed;
        return c;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) world->frame(kStep);
    }
    std::vector<std::string> errors() const { return gametest::errorsIn(*world); }
    std::unique_ptr<engine::World> world;
};

struct ReachCase {
    float distance;
    int pointerAfter;
};

class TrafficReach : public ChaseHelpers, public testing::WithParamInterface<ReachCase> {};

TEST_P(TrafficReach, AWaypointFiveUnitsAwayOrNearerIsPassed) {
    ReachCase c = GetParam();
    auto t = car({{0, 0, c.distance}, {100, 0, 0}}, {0, 0, 0}, 0.0f);
    frames(1);
    EXPECT_EQ(t->pointer, c.pointerAfter);
    // Even when the pointer has moved on to 1, WPdistance still holds the distance to waypoint 0
    // and not the 100 units to waypoint 1. Speed 0 keeps that distance exact.
    EXPECT_FLOAT_EQ(t->WPdistance, c.distance);
}

INSTANTIATE_TEST_SUITE_P(Distances, TrafficReach,
                         testing::Values(ReachCase{4.0f, 1}, ReachCase{5.0f, 1},
                                         ReachCase{5.01f, 0}));

TEST_F(ChaseHelpers, TrafficVisitsItsWaypointsInChildOrderRoundTheLoop) {
    auto t = car({{0, 0, 30}, {30, 0, 30}, {30, 0, 0}}, {0, 0, 0}, 15.0f);
    t->RotationSpeed = 6.0f;
    std::vector<int> order{t->pointer};
    // Seven entries cover two full rounds and the return to 0. The 30 s limit ends the loop if the
    // car gets stuck, and the short list then fails the comparison.
    for (int i = 0; i < 60 * 30 && order.size() < 7; ++i) {
        frames(1);
        if (t->pointer != order.back()) order.push_back(t->pointer);
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 0, 1, 2, 0}));
    EXPECT_TRUE(errors().empty());
}

TEST_F(ChaseHelpers, TrafficTurnsByTheFrameTimesRotationSpeedAndStandsWhileFrozen) {
    auto t = car({{100, 0, 0}}, {0, 0, 0}, 0.0f);
    engine::Object self = t->object();
    frames(1);
    // A quarter turn to face the waypoint; one frame covers 1/60 of it.
    EXPECT_NEAR(yaw(self), 90.0f * static_cast<float>(kStep), 0.05f);
    world->setTimeScale(0);
    glm::quat before = self.rotation();
    // With a speed set, standing still can only come from the zero time scale.
    t->MoveSpeed = 10.0f;
    glm::vec3 where = self.position();
    frames(10);
    EXPECT_EQ(self.rotation(), before);
    EXPECT_EQ(self.position(), where);
}

TEST_F(ChaseHelpers, PursuerOnlyTurnsAtExactlyItsDistanceAndCarriesItsVelocityBackIntoRange) {
    engine::Object target = at("Player", {0, 0, 10});
    engine::Object chaser = at("Drone", {0, 0, 0});
    auto p = world->addComponent<ChasethePlayer>(chaser);
    // The second entry lies along +x, so turning towards it would show in the check of the forward
    // direction.
    p->player = engine::Array<engine::Object>{target, at("Other", {50, 0, 0})};
    p->smoothTime = 0.5f;
    frames(1);
    EXPECT_EQ(chaser.position(), glm::vec3(0, 0, 0));
    EXPECT_NEAR(glm::distance(chaser.forward(), glm::vec3(0, 0, 1)), 0.0f, 1e-4f);
    target.setPosition({0, 0, 8});
    frames(5);
    EXPECT_GT(chaser.position().z, 0.0f);
    glm::vec3 carried = p->smoothVelocity;
    EXPECT_GT(carried.z, 0.0f);
    // Out of range: it only turns and keeps its last velocity.
    target.setPosition({0, 0, 40});
    glm::vec3 held = chaser.position();
    frames(3);
    EXPECT_EQ(chaser.position(), held);
    EXPECT_EQ(p->smoothVelocity, carried);
    // Back in range: the first step moves with the carried velocity.
    target.setPosition(held + glm::vec3(0, 0, 5));
    glm::vec3 velocity = carried;
    // The expected position starts from the carried velocity; a chaser that had reset it to zero
    // would take a shorter step and miss the tolerance.
    glm::vec3 expect =
        engine::smoothDamp(held, target.position(), velocity, 0.5f, static_cast<float>(kStep));
    frames(1);
    EXPECT_NEAR(glm::distance(chaser.position(), expect), 0.0f, 1e-4f);
    EXPECT_TRUE(errors().empty());
}

TEST_F(ChaseHelpers, OrbitDriverSpinsIdleStopsWhileHeldAndFollowsADrag) {
    engine::Object driver = at("Driver", {0, 0, 0});
    engine::Object pivot = at("Pivot", {0, 0, 0});
    auto orbit = world->addComponent<CameraRotationHandler>(at("Rig", {0, 0, 0}));
    orbit->targetObject = driver;
    orbit->cameraParentPivot = pivot;
    orbit->cameraSpeed = 6.0f;
    auto* ui = world->subsystem<engine::UiSystem>();
    ASSERT_NE(ui, nullptr);
    frames(60);
    EXPECT_NEAR(yaw(driver), 6.0f, 0.05f);
    // The pivot trails behind the driver.
    float pivotYaw = yaw(pivot);
    EXPECT_GT(pivotYaw, 0.0f);
    EXPECT_LT(pivotYaw, 6.0f);
    // A press turns nothing; holding without moving stops the idle spin.
    ui->pointerDown(engine::kMousePointer, 500, 300);
    frames(10);
    // Ten more idle frames would have added 1 degree (6 x 10/60), far outside the tolerance.
    EXPECT_NEAR(yaw(driver), 6.0f, 0.05f);
    // 50 pixels to the left: 10 degrees the other way.
    ui->pointerMove(engine::kMousePointer, 450, 300);
    frames(1);
    EXPECT_NEAR(yaw(driver), -4.0f, 0.05f);
    ui->pointerUp(engine::kMousePointer, 450, 300);
    frames(1);
    EXPECT_TRUE(errors().empty());
}

}  // namespace
