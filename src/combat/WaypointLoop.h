// The waypoint loop that flying opponents, thief cars and traffic cars share: the waypoints
// are the children of `WayPoints` in child order; one 5.0 units away or nearer is passed (at
// most one a frame, the loop closing after the last); the vehicle turns towards the current
// one by spherical interpolation and moves along its own nose.
#pragma once

#include <cstdint>
#include <type_traits>

#include "platform/math.h"
#include "platform/objects.h"
#include "platform/script.h"

namespace game {

// A script that drives round a loop inherits this beside engine::Script: the fields keep the
// names its scene data and saved keys use.
struct WaypointLoop {
    static constexpr float kReach = 5.0f;

    float WPdistance = 0.0f;  // to the current waypoint, as measured this frame
    engine::Object WayPoints;
    float MoveSpeed = 0.0f;  // units a second
    float RotationSpeed = 1.0f;
    glm::vec3 TargetPoint{0.0f};  // from the vehicle to the current waypoint
    int32_t pointer = 0;          // the current waypoint
    glm::quat TargetRotation{1.0f, 0.0f, 0.0f, 0.0f};

    // Declares the loop's scene fields on script `T`, in this order.
    template <class T>
    static engine::ClassBuilder<T>& describeLoop(engine::ClassBuilder<T>& c) {
        static_assert(std::is_base_of_v<WaypointLoop, T>);
        return c.template field<float>("WPdistance", &T::WPdistance)
            .template field<engine::Object>("WayPoints", &T::WayPoints)
            .template field<float>("MoveSpeed", &T::MoveSpeed)
            .template field<float>("RotationSpeed", &T::RotationSpeed)
            .template field<glm::vec3>("TargetPoint", &T::TargetPoint)
            .template field<int32_t>("pointer", &T::pointer);
    }

    // One frame of `t` seconds of game time for the vehicle `self`.
    void waypointStep(engine::Object self, float t);
};

}  // namespace game
