// A thief car's health: set by the level when the car is created, taken down by the chase
// car's rams (hitdestroy) and shown on the car's health bar.
#pragma once

#include "platform/script.h"
#include "platform/ui.h"

namespace game {

class enemyHit : public engine::Script {
  public:
    static void describe(engine::ClassBuilder<enemyHit>& c);

    int32_t health = 0;
    engine::Ref<engine::Image> health_bar;
    int32_t Level = 0;

    // Health by level number: 10 up to level 2, 20 to 5, 30 to 12, 40 to 16, then 50 (and for
    // any number outside the table, negative ones included).
    static int32_t healthForLevel(int32_t level);

    void awake() override;
};

}  // namespace game
