// The trigger volume in front of the helicopter: holds the flying opponent that entered it
// last, and nothing once any opponent leaves.
#pragma once

#include "platform/script.h"

namespace game {

class frontcheckCar : public engine::Script {
  public:
    static void describe(engine::ClassBuilder<frontcheckCar>& c);

    engine::Object target;

    void onTriggerEnter(engine::Object other) override;
    void onTriggerExit(engine::Object other) override;
};

}  // namespace game
