// A spinning coin: 100 degrees a second about its own vertical axis, on game time.
#pragma once

#include "platform/script.h"

namespace game {

class coinsrotation : public engine::Script {
  public:
    static void describe(engine::ClassBuilder<coinsrotation>& c);

    static constexpr float kDegreesPerSecond = -100.0f;

    void update() override;
};

}  // namespace game
