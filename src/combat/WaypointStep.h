// The waypoint step that flying opponents, thief cars and traffic cars share: the waypoints
// are the children of `WayPoints` in child order; one 5.0 units away or nearer is passed (at
// most one a frame, the loop closing after the last); the vehicle turns towards the current
// one by spherical interpolation and moves along its own nose.
#pragma once

#include "platform/math.h"
#include "platform/objects.h"

namespace game {

inline constexpr float kWaypointReach = 5.0f;

// `driver` is the script with the waypoint fields (`WayPoints`, `pointer`, `WPdistance`,
// `TargetPoint`, `TargetRotation`, `MoveSpeed`, `RotationSpeed`); `t` is the frame time.
template <class Driver>
void waypointStep(Driver& driver, engine::Object self, float t) {
    driver.WPdistance =
        engine::distance(driver.WayPoints.child(driver.pointer).position(), self.position());
    if (driver.WPdistance <= kWaypointReach) {
        ++driver.pointer;
        if (driver.pointer == driver.WayPoints.childCount()) driver.pointer = 0;
    }
    driver.TargetPoint = driver.WayPoints.child(driver.pointer).position() - self.position();
    driver.TargetRotation = engine::lookRotation(driver.TargetPoint, glm::vec3(0.0f, 1.0f, 0.0f));
    self.setRotation(
        engine::slerp(self.rotation(), driver.TargetRotation, t * driver.RotationSpeed));
    self.setPosition(self.position() + self.forward() * t * driver.MoveSpeed);
}

}  // namespace game
