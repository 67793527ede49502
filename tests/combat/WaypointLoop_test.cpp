// The waypoint step that flying opponents, thief cars and traffic cars share, on a bare loop:
// which waypoint it heads for, and how far it turns and moves a frame.
#include "combat/WaypointLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/world.h"
#include "support/CodeWorld.h"

namespace {

using game::WaypointLoop;

class LoopStep : public ::testing::Test {
  protected:
    void SetUp() override { world = gametest::codeWorld(); }
    // A loop of `points` and a vehicle at the origin facing +Z.
    engine::Object vehicle(const std::vector<glm::vec3>& points) {
        loop.WayPoints = world->createObject("Route");
        for (size_t i = 0; i < points.size(); ++i)
            world->createObject("WP" + std::to_string(i), loop.WayPoints).setPosition(points[i]);
        return world->createObject("Vehicle");
    }
    std::unique_ptr<engine::World> world;
    WaypointLoop loop;
};

struct PointerCase {
    std::vector<glm::vec3> points;
    int32_t from;
    float distance;                 // measured on the first frame
    std::vector<int32_t> pointers;  // after each frame, the vehicle standing still
};

class LoopPointer : public LoopStep, public testing::WithParamInterface<PointerCase> {};

TEST_P(LoopPointer, PassesAWaypointWithinReachOneAFrameAndClosesTheLoop) {
    const PointerCase& c = GetParam();
    engine::Object v = vehicle(c.points);
    loop.pointer = c.from;
    for (size_t frame = 0; frame < c.pointers.size(); ++frame) {
        loop.waypointStep(v, 1.0f / 60.0f);
        if (frame == 0) {
            EXPECT_FLOAT_EQ(loop.WPdistance, c.distance);
        }
        EXPECT_EQ(loop.pointer, c.pointers[frame]) << "frame " << frame;
        // It heads for the waypoint it has just taken up.
        EXPECT_EQ(loop.TargetPoint, c.points[static_cast<size_t>(loop.pointer)]);
    }
    EXPECT_EQ(v.position(), glm::vec3(0.0f));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoopPointer,
    testing::Values(
        // Nearer than the reach, at it exactly, and just beyond it.
        PointerCase{{{0, 0, 4}, {100, 0, 0}}, 0, 4.0f, {1, 1}},
        PointerCase{{{0, 0, 5}, {100, 0, 0}}, 0, 5.0f, {1, 1}},
        PointerCase{{{0, 0, 5.01f}, {100, 0, 0}}, 0, 5.01f, {0, 0}},
        // Past the last waypoint the loop starts again at the first.
        PointerCase{{{100, 0, 0}, {0, 100, 0}, {0, 0, 3}}, 2, 3.0f, {0, 0}},
        // A loop of one keeps heading back to it.
        PointerCase{{{0, 0, 2}}, 0, 2.0f, {0, 0}},
        // Three waypoints within reach at once: one is passed a frame.
        PointerCase{{{0, 0, 1}, {0, 0, 2}, {0, 0, 3}, {100, 0, 0}}, 0, 1.0f, {1, 2, 3, 3}}));

struct MoveCase {
    float t, rotationSpeed, moveSpeed;
    float yaw;  // degrees from +Z towards +X after the frame
};

class LoopMove : public LoopStep, public testing::WithParamInterface<MoveCase> {};

TEST_P(LoopMove, TurnsByTheFrameTimesRotationSpeedThenMovesAlongItsNewNose) {
    const MoveCase& c = GetParam();
    engine::Object v = vehicle({{100, 0, 0}});  // a quarter turn to the right
    loop.RotationSpeed = c.rotationSpeed;
    loop.MoveSpeed = c.moveSpeed;
    loop.waypointStep(v, c.t);
    const float yaw = glm::radians(c.yaw);
    const glm::vec3 nose{std::sin(yaw), 0.0f, std::cos(yaw)};
    EXPECT_NEAR(glm::dot(v.forward(), nose), 1.0f, 1e-5f)
        << glm::degrees(std::atan2(v.forward().x, v.forward().z));
    const glm::vec3 expected = nose * c.t * c.moveSpeed;
    EXPECT_NEAR(glm::distance(v.position(), expected), 0.0f, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Cases, LoopMove,
                         testing::Values(
                             // The default turn rate: 1/60 of the way in a 60th of a second.
                             MoveCase{1.0f / 60.0f, 1.0f, 0.0f, 1.5f},
                             // Half the way, then one unit along the half-turned nose.
                             MoveCase{0.1f, 5.0f, 10.0f, 45.0f},
                             // A fraction beyond 1 stops at the waypoint's heading.
                             MoveCase{0.5f, 4.0f, 6.0f, 90.0f},
                             // A frozen frame neither turns nor moves.
                             MoveCase{0.0f, 5.0f, 10.0f, 0.0f}));

}  // namespace
