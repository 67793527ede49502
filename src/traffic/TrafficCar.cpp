#include "traffic/TrafficCar.h"

#include "platform/world.h"

namespace game {

void TrafficCar::describe(engine::ClassBuilder<TrafficCar>& c) {
    describeLoop(c);
}

void TrafficCar::update() {
    StopFollowPlayer();
}

// One step round the loop a frame.
void TrafficCar::StopFollowPlayer() {
    waypointStep(object(), static_cast<float>(time().deltaTime));
}

}  // namespace game
