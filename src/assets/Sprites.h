// The game's sprites (HUD icons, pickups, vehicles, the criminals' portraits) and its icon.
#pragma once

#include <span>

#include "platform/assets.h"
#include "platform/paint.h"

namespace game::assets {

// One entry per sprite: its name in scene files and the painter that draws its cell.
std::span<const engine::SpriteDef> sprites();
// The game's icon (a police car on a dusk badge) for the window and the desktop entry,
// premultiplied; engine::unpremultiplied gives PNG rows.
engine::RgbaImage appIcon(int size);

}  // namespace game::assets
