// The feel of a ram, beside the ram handling of hitdestroy: sparks where the chase car struck
// a thief car and a short shake of the live cameras, at most once every `cooldown` seconds.
#pragma once

#include "platform/script.h"

namespace game {

class RamImpact : public engine::Script {
  public:
    static void describe(engine::ClassBuilder<RamImpact>& c);

    engine::Object sparks;    // a particle effect, moved to the point of contact
    float shake = 0.35f;      // metres of camera kick at the start of a shake
    float shakeTime = 0.35f;  // seconds the shake lasts
    float cooldown = 0.5f;    // seconds between two impacts

    void onCollisionEnter(const engine::Collision& collision) override;

  private:
    double lastImpact_ = -1e9;
};

}  // namespace game
