// The game's particle effects: the names scenes use, and presets a particle system can run.
#include "assets/Effects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(GameEffects, TheGameHasItsEffects) {
    std::vector<std::string> names;
    for (const auto& def : game::assets::effects()) names.push_back(def.name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"explosion", "dust", "stars", "glow", "smoke", "sparks",
                                        "flash", "wreckfire", "wrecksmoke", "splash"}));
}

TEST(GameEffects, PresetsAreSound) {
    for (const auto& def : game::assets::effects()) {
        SCOPED_TRACE(def.name);
        EXPECT_GE(def.burst, 0);
        EXPECT_GT(static_cast<float>(def.burst) + def.rate, 0.0f) << "emits something";
        EXPECT_GT(def.lifeMin, 0);
        EXPECT_LE(def.lifeMin, def.lifeMax);
        EXPECT_LE(def.speedMin, def.speedMax);
        EXPECT_GT(def.sizeStart, 0);
        EXPECT_GE(def.sizeEnd, 0);
        EXPECT_GT(def.colourStart.a, 0) << "visible when born";
        EXPECT_EQ(def.colourEnd.a, 0) << "fades out as it ages";
        EXPECT_GE(def.additive, 0);
        EXPECT_LE(def.additive, 1);
        // What a phone pays: the most particles one effect has out at once (its burst still
        // alive while a steady emission fills up) stays small.
        const float mostOut = static_cast<float>(def.burst) + def.rate * def.lifeMax;
        EXPECT_LE(mostOut, 130.0f);
    }
}

}  // namespace
