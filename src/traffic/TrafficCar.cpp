#include "traffic/TrafficCar.h"

#include "platform/math.h"
#include "platform/world.h"

namespace game {

void TrafficCar::describe(engine::ClassBuilder<TrafficCar>& c) {
    c.field("WPdistance", &TrafficCar::WPdistance)
        .field("WayPoints", &TrafficCar::WayPoints)
        .field("MoveSpeed", &TrafficCar::MoveSpeed)
        .field("RotationSpeed", &TrafficCar::RotationSpeed)
        .field("TargetPoint", &TrafficCar::TargetPoint)
        .field("pointer", &TrafficCar::pointer);
}

void TrafficCar::update() {
    StopFollowPlayer();
}

// At most one waypoint passed a frame; the car turns towards the current one while it
// moves along its own nose.
void TrafficCar::StopFollowPlayer() {
    engine::Object self = object();
    float t = static_cast<float>(time().deltaTime);
    WPdistance = engine::distance(WayPoints.child(pointer).position(), self.position());
    if (WPdistance <= kReach) {
        ++pointer;
        if (pointer == WayPoints.childCount()) pointer = 0;
    }
    TargetPoint = WayPoints.child(pointer).position() - self.position();
    TargetRotation = engine::lookRotation(TargetPoint, glm::vec3(0.0f, 1.0f, 0.0f));
    self.setRotation(engine::slerp(self.rotation(), TargetRotation, t * RotationSpeed));
    self.setPosition(self.position() + self.forward() * t * MoveSpeed);
}

}  // namespace game
