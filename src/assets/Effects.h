// The game's particle effects: explosions, rotor dust, sparkle, checkpoint glow, missile
// smoke, busted sparks, splashes, a strike's flash and a wreck's fire and smoke.
#pragma once

#include <span>

#include "platform/assets.h"

namespace game::assets {

// One preset per effect, by the name ParticleEffect.effect gives in scene files.
std::span<const engine::ParticleDef> effects();

}  // namespace game::assets
