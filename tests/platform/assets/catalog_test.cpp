// The asset catalogue and the atlas painted from it, with a small table of the test's own.
#include <gtest/gtest.h>

#include "platform/assets.h"
#include "platform/install.h"
#include "platform/paint.h"
#include "platform/render/atlas.h"
#include "platform/script.h"

namespace {

using engine::AssetCatalog;
using engine::AssetKind;
using engine::Painter;
using engine::SpriteDef;

// A small disc in the middle of the unit square: the centre is painted, while a point such as
// (0.1, 0.1) stays empty.
void dot(Painter& p) {
    p.fill(engine::sdf::circle({0.5f, 0.5f}, 0.1f), glm::vec4(1, 0, 0, 1));
}
// Half extents of 0.5 around the centre cover the whole unit square, so even the corners are
// opaque.
void square(Painter& p) {
    p.fill(engine::sdf::box({0.5f, 0.5f}, {0.5f, 0.5f}), glm::vec4(0, 0, 1, 1));
}

// The border is given as a fraction of the sprite's size; the atlas turns it into pixels.
const SpriteDef kTable[] = {
    {.name = "dot", .paint = dot},
    {.name = "tile", .paint = square, .border = 0.25f},
};

// Reads the alpha at a point given in the sprite's own 0 to 1 coordinates. The point is mapped
// into the sprite's rectangle in the atlas and cut down to a whole pixel: halfway across a
// rectangle from 0.25 to 0.5 is 0.375, or pixel 384 in an image 1024 wide. A missing sprite gives
// -1, which no real alpha can be.
float alphaAt(const engine::render::SpriteAtlas& atlas, const char* name, float u, float v) {
    const auto* r = atlas.find(name);
    if (!r) return -1;
    glm::vec2 uv = glm::mix(r->uvMin, r->uvMax, glm::vec2(u, v));
    return atlas.image
        .at(static_cast<int>(uv.x * static_cast<float>(atlas.image.width)),
            static_cast<int>(uv.y * static_cast<float>(atlas.image.height)))
        .a;
}

TEST(AssetCatalog, NamesComeFromTheRegisteredTables) {
    AssetCatalog catalog;
    EXPECT_FALSE(catalog.has(AssetKind::Sprite, "dot"));
    catalog.add(kTable);
    catalog.add(kTable);  // twice is harmless
    ASSERT_EQ(catalog.sprites().size(), 2u);
    EXPECT_TRUE(catalog.has(AssetKind::Sprite, "dot"));
    EXPECT_TRUE(catalog.has(AssetKind::Sprite, "tile"));
    // Names are kept apart by kind, so a sprite's name does not count as a clip.
    EXPECT_FALSE(catalog.has(AssetKind::Clip, "dot"));
    catalog.add(engine::ParticleDef{.name = "puff", .burst = 3});
    catalog.add(engine::ParticleDef{.name = "fizz"});
    ASSERT_NE(catalog.effect("puff"), nullptr);
    EXPECT_EQ(catalog.effect("puff")->burst, 3);
    EXPECT_EQ(catalog.effect("none"), nullptr);
    // Effects are listed in the order they were added.
    EXPECT_EQ(catalog.effectNames(), "puff, fizz");
}

TEST(SpriteAtlas, PaintsEveryCatalogueSpriteBesideTheEnginesOwn) {
    AssetCatalog catalog;
    engine::registerEngineAssets(catalog);
    catalog.add(kTable);
    for (const char* own : {"white", "circle", "panel"})
        EXPECT_TRUE(catalog.has(AssetKind::Sprite, own)) << own;
    EXPECT_FALSE(catalog.has(AssetKind::Sprite, engine::render::kFxSoft))
        << "particle shapes are not sprites";

    auto atlas = engine::render::buildSpriteAtlas(catalog);
    EXPECT_GT(alphaAt(atlas, "dot", 0.5f, 0.5f), 0.99f);
    EXPECT_LT(alphaAt(atlas, "dot", 0.1f, 0.1f), 0.01f);
    // This point lies inside the tile's border, which takes a quarter of each side, so the border
    // is painted like the rest.
    EXPECT_GT(alphaAt(atlas, "tile", 0.05f, 0.05f), 0.99f);
    EXPECT_GT(alphaAt(atlas, "white", 0.0f, 0.0f), 0.99f);
    EXPECT_GT(alphaAt(atlas, engine::render::kFxSoft, 0.5f, 0.5f), 0.5f);
    const auto* tile = atlas.find("tile");
    ASSERT_NE(tile, nullptr);
    // For a sprite of 128 pixels the border would be 32.
    EXPECT_FLOAT_EQ(tile->border, 0.25f * static_cast<float>(tile->pixelSize));
    EXPECT_EQ(atlas.find("dot")->border, 0.0f);
    EXPECT_EQ(atlas.find("nothing"), nullptr);
}

// A catalogue entry of an engine sprite's name replaces the engine's painting.
TEST(SpriteAtlas, ACatalogueEntryReplacesAnEngineSprite) {
    AssetCatalog catalog;
    engine::registerEngineAssets(catalog);
    // Added after the engine's own sprites, under a name they already use.
    catalog.add(SpriteDef{.name = "circle", .paint = square});
    auto atlas = engine::render::buildSpriteAtlas(catalog);
    // So near the corner a circle fitted into the square would be empty, about 0.68 from the
    // centre against a radius of 0.5. Only the replacement square is opaque there.
    EXPECT_GT(alphaAt(atlas, "circle", 0.02f, 0.02f), 0.99f);
}

}  // namespace
