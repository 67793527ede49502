/*
 * Steers a vehicle round its loop: it picks the waypoint, turns, then moves along the new heading.
 */
#include "combat/WaypointLoop.h"

namespace game {

void WaypointLoop::waypointStep(engine::Object self, float t) {
    WPdistance = engine::distance(WayPoints.child(pointer).position(), self.position());
    if (WPdistance <= kReach) {
        ++pointer;
        // With 4 waypoints, reaching number 3 wraps to 0, and the turn below already aims there.
        if (pointer == WayPoints.childCount()) pointer = 0;
    }
    TargetPoint = WayPoints.child(pointer).position() - self.position();
    TargetRotation = engine::lookRotation(TargetPoint, glm::vec3(0.0f, 1.0f, 0.0f));
    self.setRotation(engine::slerp(self.rotation(), TargetRotation, t * RotationSpeed));
    self.setPosition(self.position() + self.forward() * t * MoveSpeed);
}

}  // namespace game
