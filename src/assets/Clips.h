// The game's synthesised clips.
#pragma once

#include <span>

#include "platform/assets.h"

namespace game::assets {

// One entry per clip: its name in scene files and scripts, its recipe, length and level.
std::span<const engine::ClipDef> clips();

}  // namespace game::assets
