// Everything the game paints and synthesises for itself, registered with a world's asset
// catalogue: call before installing the engine, whose sound subsystem synthesises the clips.
#pragma once

#include "platform/assets.h"

namespace game {

void registerAssets(engine::AssetCatalog& catalog);

}  // namespace game
