// Declares every component type the game's scenes may use: the engine's own and the
// game's scripts.
#pragma once

#include "platform/script.h"

namespace game {
void registerAll(engine::Registry& registry);
}
