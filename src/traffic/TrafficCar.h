// A traffic car: drives round a closed loop of waypoints (the children of `WayPoints`, in
// order) at a constant speed, turning smoothly towards the current one. It knows nothing of
// the player and stands still while the game is frozen.
#pragma once

#include "platform/script.h"

namespace game {

class TrafficCar : public engine::Script {
  public:
    static void describe(engine::ClassBuilder<TrafficCar>& c);

    float WPdistance = 0.0f;
    engine::Object WayPoints;
    float MoveSpeed = 0.0f;
    float RotationSpeed = 1.0f;
    glm::vec3 TargetPoint{0.0f};
    int32_t pointer = 0;
    glm::quat TargetRotation{1.0f, 0.0f, 0.0f, 0.0f};

    void update() override;

  private:
    void StopFollowPlayer();
};

}  // namespace game
