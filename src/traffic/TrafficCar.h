// A traffic car: drives round a closed loop of waypoints (the children of `WayPoints`, in
// order) at a constant speed, turning smoothly towards the current one. It knows nothing of
// the player and stands still while the game is frozen.
#pragma once

#include "combat/WaypointLoop.h"
#include "platform/script.h"

namespace game {

class TrafficCar : public engine::Script, public WaypointLoop {
  public:
    static void describe(engine::ClassBuilder<TrafficCar>& c);

    void update() override;

  private:
    void StopFollowPlayer();
};

}  // namespace game
