// The garage's name plate: the shown vehicle's name and its class, with the kind of vehicle
// the chosen mode makes of it ("FLYING CAR", "HELICOPTER", "CHASE CAR"). It follows the
// garage's shown vehicle, so browsing never has to tell it.
#pragma once

#include <string>

#include "platform/script.h"
#include "platform/ui.h"

namespace game {

class VehiclePlate : public engine::Script {
  public:
    static void describe(engine::ClassBuilder<VehiclePlate>& c);

    engine::Array<std::string> names;    // vehicle i's name, every mode
    engine::Array<std::string> classes;  // vehicle i's body style
    engine::Array<std::string> kinds;    // what each mode (1, 2, 3) makes of a vehicle
    engine::Ref<engine::Text> nameText;
    engine::Ref<engine::Text> classText;

    void update() override;

  private:
    int32_t shown_ = -1;
    int32_t mode_ = -1;
};

}  // namespace game
