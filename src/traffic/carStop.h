// A stop sensor on a waypoint-driven car: while the player's vehicle is inside its box
// trigger the car's driver (its parent's FlyingAi) is off and the car stands; when the
// player leaves, it drives on. The trigger is on exactly while the driver is.
#pragma once

#include "platform/script.h"

namespace game {

class carStop : public engine::Script {
  public:
    static void describe(engine::ClassBuilder<carStop>& c);

    void update() override;
    void onTriggerEnter(engine::Object other) override;
    void onTriggerExit(engine::Object other) override;

  private:
    void setDriving(bool driving);
};

}  // namespace game
