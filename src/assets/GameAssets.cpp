/*
 * Hands the sprite, clip and effect tables to the catalogue, one add call each.
 */
#include "assets/GameAssets.h"

#include "assets/Clips.h"
#include "assets/Effects.h"
#include "assets/Sprites.h"

namespace game {

void registerAssets(engine::AssetCatalog& catalog) {
    catalog.add(assets::sprites());
    catalog.add(assets::clips());
    catalog.add(assets::effects());
}

}  // namespace game
