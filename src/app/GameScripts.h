// Declares every component type the game's scenes may use: the engine's own and the
// game's scripts.
#pragma once

#include <functional>

#include "platform/script.h"
#include "platform/world.h"

namespace game {
void registerAll(engine::Registry& registry);

// Losing focus during play (a desktop window, a page hidden or turned, a phone call) opens
// the game's own pause panel. Nothing happens outside play or while the game stands frozen;
// `beforePause` runs just before the pause opens (a recorder notes the input).
// The player's sound switch as saved ("As" 1: sound off), applied to a world as it starts.
void applySoundSetting(engine::World& world);

void pauseForLostFocus(engine::World& world, const std::function<void()>& beforePause = {});
}  // namespace game
