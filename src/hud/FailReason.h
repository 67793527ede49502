// Why touching this object ends the level, in one short line for the level-failed panel
// ("Into the river", "Off the map"), and the effect, if any, played where the car met it
// (a splash). Sits on water and on fail zones; the HUD reads it.
#pragma once

#include <string>

#include "platform/particles.h"
#include "platform/script.h"

namespace game {

class FailReason : public engine::Script {
  public:
    static void describe(engine::ClassBuilder<FailReason>& c);

    std::string reason;
    engine::Ref<engine::ParticleEffect> effect;
};

}  // namespace game
