#include "traffic/TrafficCar.h"

#include "combat/WaypointStep.h"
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
    waypointStep(*this, object(), static_cast<float>(time().deltaTime));
}

}  // namespace game
