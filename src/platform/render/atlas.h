// The sprite atlas drawn at start: every sprite the asset catalogue holds, plus the
// engine's own cells (a solid white, the UI's circle and panel, and the particle shapes),
// packed into one RGBA image with a padded square cell each.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "platform/assets.h"
#include "platform/paint.h"

namespace engine::render {

using engine::RgbaImage;

struct SpriteRect {
    glm::vec2 uvMin{0};  // top-left in 0..1 of the atlas
    glm::vec2 uvMax{1};
    float border = 0;   // nine-slice border in atlas pixels (0: stretched)
    int pixelSize = 0;  // edge of the square cell in atlas pixels
};

struct SpriteAtlas {
    RgbaImage image;
    std::map<std::string, SpriteRect, std::less<>> sprites;
    const SpriteRect* find(std::string_view name) const;
};

// The sprites the engine itself draws with (the ad simulator's panels, the fallback white);
// registerEngineAssets puts them in a world's catalogue, so scenes may name them too.
std::span<const SpriteDef> engineSprites();
// Particle cells, in ParticleShape order; not in the catalogue.
inline constexpr const char* kFxSoft = "fx_soft";
inline constexpr const char* kFxPuff = "fx_puff";
inline constexpr const char* kFxStar = "fx_star";
inline constexpr const char* kFxSpark = "fx_spark";
std::span<const SpriteDef> particleCells();

// The engine's cells and every sprite of `catalog` (a catalogue entry replaces an engine
// sprite of the same name).
SpriteAtlas buildSpriteAtlas(const AssetCatalog& catalog);

}  // namespace engine::render
