// A missile's flight: a guided missile closes on its target's current position at `speed`
// units a second; without a target it flies straight along its nose `speed2` units a frame
// (frames of a frozen game excepted).
#pragma once

#include "platform/script.h"

namespace game {

class movetowardEnemy : public engine::Script {
  public:
    static void describe(engine::ClassBuilder<movetowardEnemy>& c);

    engine::Object target;
    float speed = 60.0f;
    float speed2 = 1.5f;
    static constexpr float kMaxSpeed = 1000.0f;  // units a second

    void update() override;
};

}  // namespace game
