// A missile's flight: a guided missile closes on its target's current position at `speed`
// units a second; without a target it flies straight along its nose `speed2` units a frame
// (frames of a frozen game excepted). A guided launch freezes the helicopter and hides the
// HUD until the strike; a guided missile that goes without one (put away by a wreck in its
// way, or out of its life) hands the helicopter and the HUD back once the last missile of
// the launch is gone, so no launch can leave the player frozen for good.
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

    // Sets the target of a guided missile and counts it among the launch's missiles.
    void launchedAt(engine::Object aim);

    void update() override;
    void onDisable() override;

  private:
    bool inFlight_ = false;  // counted among the guided missiles in flight
};

}  // namespace game
