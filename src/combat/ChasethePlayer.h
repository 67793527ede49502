// A simple pursuer: faces the player every frame and, while the player is nearer than
// `walkingDistance`, glides after it with a critically damped approach whose velocity is
// carried from frame to frame (the police drones over the chase).
#pragma once

#include "platform/script.h"

namespace game {

class ChasethePlayer : public engine::Script {
  public:
    static void describe(engine::ClassBuilder<ChasethePlayer>& c);

    engine::Array<engine::Object> player;  // only the first entry is followed
    float walkingDistance = 10.0f;
    float smoothTime = 10.0f;
    glm::vec3 smoothVelocity{0.0f};

    void update() override;
};

}  // namespace game
