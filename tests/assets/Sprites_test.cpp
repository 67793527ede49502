// The game's sprites: every one painted into the atlas, each in its own cell.
#include "assets/Sprites.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "assets/GameAssets.h"
#include "platform/install.h"
#include "platform/render/atlas.h"

namespace {

// Both sets of assets must be registered before the atlas is built, since it is painted from the
// catalog. Each sprite is then looked up by name and its cell's opaque pixels are counted.
TEST(SpriteAtlas, EveryNamedSpriteIsDrawnAndRegistered) {
    engine::AssetCatalog catalog;
    engine::registerEngineAssets(catalog);
    game::registerAssets(catalog);
    auto atlas = engine::render::buildSpriteAtlas(catalog);
    std::vector<std::string> names;
    for (const auto& def : catalog.sprites()) names.push_back(def.name);
    EXPECT_GE(names.size(), 40u);
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(catalog.has(engine::AssetKind::Sprite, name));
        const auto* r = atlas.find(name);
        // Stops the whole test, not just this name, because r is dereferenced below.
        ASSERT_TRUE(r);
        // Texture coordinates are fractions of the atlas, so multiplying by its size gives pixels:
        // 0.25 of a 1024 pixel width is column 256. The cast drops any fraction.
        int x0 = static_cast<int>(r->uvMin.x * static_cast<float>(atlas.image.width)),
            y0 = static_cast<int>(r->uvMin.y * static_cast<float>(atlas.image.height));
        // One past the cell's last column and row, hence the < in the loops.
        int x1 = static_cast<int>(r->uvMax.x * static_cast<float>(atlas.image.width)),
            y1 = static_cast<int>(r->uvMax.y * static_cast<float>(atlas.image.height));
        // The inner loop's step counts total. In a 64 by 64 cell total is 4096, so covered must be
        // above 204 and, for an icon, below 3686. A cell of no size fails too, as 0 is not greater
        // than 0.
        int covered = 0, total = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x, ++total)
                if (atlas.image.at(x, y).a > 0.5f) ++covered;
        // Something is drawn, and an icon is not a filled square (its cell is not mistaken).
        EXPECT_GT(covered, total / 20);
        // These three may fill their cells, so they are excused from the upper limit only.
        if (name != "white" && name != "panel" && name != "button") {
            EXPECT_LT(covered, total * 9 / 10);
        }
    }
    EXPECT_FALSE(catalog.has(engine::AssetKind::Sprite, "fx_soft"))
        << "particle shapes are not sprites";
}

// The names scene files use; a sprite dropped or renamed breaks scenes.
TEST(SpriteAtlas, TheGameHasItsSprites) {
    std::set<std::string> names;
    // Duplicates are caught on insertion because the set would swallow them, and the comparison
    // below could not tell.
    for (const auto& def : game::assets::sprites()) {
        EXPECT_TRUE(def.paint) << def.name;
        EXPECT_TRUE(names.insert(def.name).second) << def.name << " twice";
    }
    const std::set<std::string> expected{
        "button",        "coin",          "lock",         "star",       "helicopter",
        "car",           "pause",         "play",         "restart",    "home",
        "sound_on",      "sound_off",     "music",        "video",      "settings",
        "arrow_left",    "arrow_right",   "arrow_up",     "arrow_down", "steering_wheel",
        "joystick_base", "joystick_knob", "fire",         "missile",    "aim",
        "criminal_0",    "criminal_1",    "criminal_2",   "criminal_3", "criminal_4",
        "checkpoint",    "flag",          "clock",        "close",      "check",
        "marker",        "accelerate",    "brake",        "flying_car", "steer_buttons",
        "steer_wheel",   "steer_tilt",    "target_frame", "helipad",    "star_empty"};
    // Equality works both ways: a new sprite has to be added to the list as well. Order doesn't
    // matter, as both sides are sets.
    EXPECT_EQ(names, expected);
}

// The five portraits are five different faces.
TEST(SpriteAtlas, CriminalsAreDistinct) {
    engine::AssetCatalog catalog;
    game::registerAssets(catalog);
    auto atlas = engine::render::buildSpriteAtlas(catalog);
    // Copies out a sprite's red channel as bytes, row by row, so two portraits count as different
    // only if their red values differ somewhere. A name not in the atlas gives an empty vector.
    auto cell = [&](const std::string& name) {
        const auto* r = atlas.find(name);
        std::vector<uint8_t> px;
        if (!r) return px;
        int x0 = static_cast<int>(r->uvMin.x * static_cast<float>(atlas.image.width)),
            y0 = static_cast<int>(r->uvMin.y * static_cast<float>(atlas.image.height));
        for (int y = 0; y < r->pixelSize; ++y)
            for (int x = 0; x < r->pixelSize; ++x) {
                glm::vec4 c = atlas.image.at(x0 + x, y0 + y);
                // Scales a channel from 0 to 1 up to a byte and truncates, so 0.5 becomes 127.
                px.push_back(static_cast<uint8_t>(c.r * 255));
            }
        return px;
    };
    for (int i = 0; i < 5; ++i)
        for (int j = i + 1; j < 5; ++j)
            EXPECT_NE(cell("criminal_" + std::to_string(i)), cell("criminal_" + std::to_string(j)))
                << i << " " << j;
}

// The three steering choices are three different pictures, each a clear shape on its cell.
TEST(SpriteAtlas, SteeringChoiceIconsAreThreeDistinctPictures) {
    engine::AssetCatalog catalog;
    game::registerAssets(catalog);
    auto atlas = engine::render::buildSpriteAtlas(catalog);
    // Reduces a sprite to a mask of its mostly opaque pixels. Colour is left out, so the same
    // shape in another colour would not pass as a different picture.
    auto coverage = [&](const std::string& name) {
        const auto* r = atlas.find(name);
        std::vector<bool> inked;
        if (!r) return inked;
        int x0 = static_cast<int>(r->uvMin.x * static_cast<float>(atlas.image.width)),
            y0 = static_cast<int>(r->uvMin.y * static_cast<float>(atlas.image.height));
        for (int y = 0; y < r->pixelSize; ++y)
            for (int x = 0; x < r->pixelSize; ++x)
                inked.push_back(atlas.image.at(x0 + x, y0 + y).a > 0.5f);
        return inked;
    };
    const char* names[] = {"steer_buttons", "steer_wheel", "steer_tilt"};
    std::vector<std::vector<bool>> cells;
    for (const char* name : names) {
        cells.push_back(coverage(name));
        // A missing sprite ends the test here, before its zero size is used as a divisor and
        // before the masks are compared.
        ASSERT_FALSE(cells.back().empty()) << name;
        auto inked = std::count(cells.back().begin(), cells.back().end(), true);
        // For a 64 by 64 cell the limits below allow from 328 to 2457 inked pixels out of 4096.
        double share = static_cast<double>(inked) / static_cast<double>(cells.back().size());
        EXPECT_GT(share, 0.08) << name << " is more than a speck";
        EXPECT_LT(share, 0.6) << name << " is a shape, not a filled square";
    }
    for (size_t i = 0; i < cells.size(); ++i)
        for (size_t j = i + 1; j < cells.size(); ++j) {
            size_t differ = 0;
            // Each mismatch adds 1. The index runs over the first mask and reads the second as
            // well, so the three sprites must share one pixelSize. With 4096 pixels, at least 410
            // have to differ.
            for (size_t k = 0; k < cells[i].size(); ++k) differ += cells[i][k] != cells[j][k];
            EXPECT_GT(static_cast<double>(differ), 0.1 * static_cast<double>(cells[i].size()))
                << names[i] << " and " << names[j];
        }
}

// The icon: opaque badge in the middle, transparent corners.
TEST(AppIcon, IsABadgeWithRoundedCorners) {
    // The badge has to hold its shape at a small and a large size, so the probes below are taken
    // relative to size: the middle is pixel 16 of 32 and 128 of 256.
    for (int size : {32, 256}) {
        SCOPED_TRACE(size);
        auto icon = game::assets::appIcon(size);
        // The size is asserted first because the probes below index pixels by it.
        ASSERT_EQ(icon.width, size);
        ASSERT_EQ(icon.height, size);
        EXPECT_GT(icon.at(size / 2, size / 2).a, 0.99f);
        EXPECT_LT(icon.at(0, 0).a, 0.05f);
        // Undoing the premultiplied alpha must give one entry for each pixel.
        EXPECT_EQ(engine::unpremultiplied(icon).size(), icon.pixels.size());
    }
}

}  // namespace
