// Synthesis of catalogue clips: the recipe's samples, faded, normalised and counted exactly.
#include "platform/audio/clips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/assets.h"

namespace {

// A steady tone: full level from its first sample to its last.
void tone(std::vector<float>& out, int rate) {
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = 0.3f * float(std::sin(6.283185307179586 * 440.0 * double(i) / rate));
}

int peakOf(const engine::audio::ClipData& c) {
    int p = 0;
    for (int16_t s : c.pcm) p = std::max(p, std::abs(int(s)));
    return p;
}

struct Case {
    const char* name;
    int sampleRate;
    double seconds;
    bool loopable;
    float peakDb;
};

class CatalogueClip : public ::testing::TestWithParam<Case> {};

TEST_P(CatalogueClip, IsTheRecipeAtItsLengthAndLevel) {
    const Case& c = GetParam();
    engine::ClipDef def{.name = c.name,
                        .render = tone,
                        .sampleRate = c.sampleRate,
                        .seconds = c.seconds,
                        .loopable = c.loopable,
                        .peakDb = c.peakDb};
    auto clip = engine::audio::synthesise(def);
    EXPECT_EQ(clip.name, c.name);
    EXPECT_EQ(clip.sampleRate, c.sampleRate);
    EXPECT_EQ(clip.loopable, c.loopable);
    EXPECT_EQ(int(clip.pcm.size()), int(std::lround(c.seconds * c.sampleRate)));
    EXPECT_NEAR(20 * std::log10(peakOf(clip) / 32767.0), c.peakDb, 0.05);
    // A one-shot is faded in and out; a loop keeps its ends as the recipe made them.
    const int second = std::abs(int(clip.pcm[1]));
    if (c.loopable)
        EXPECT_GT(second, 1000);
    else
        EXPECT_LT(second, 1000);
    EXPECT_EQ(engine::audio::synthesise(def).pcm, clip.pcm);
}

INSTANTIATE_TEST_SUITE_P(Kinds, CatalogueClip,
                         ::testing::Values(Case{"shot", 44100, 0.25, false, -6},
                                           Case{"hum", 22050, 0.5, true, -12}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(CatalogueClips, SynthesisedInCatalogueOrderAndReplacedByName) {
    engine::AssetCatalog catalog;
    catalog.add(engine::ClipDef{.name = "a", .render = tone, .seconds = 0.1});
    catalog.add(engine::ClipDef{.name = "b", .render = tone, .seconds = 0.2});
    catalog.add(engine::ClipDef{.name = "a", .render = tone, .seconds = 0.3});
    auto all = engine::audio::synthesiseAll(catalog);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].name, "a");
    EXPECT_NEAR(all[0].seconds(), 0.3, 1e-4);
    EXPECT_EQ(all[1].name, "b");
    EXPECT_EQ(catalog.clipIndex("b"), 1);
    EXPECT_EQ(catalog.clipIndex("c"), -1);
}

// A recipe that leaves silence comes out silent, not divided by zero.
TEST(CatalogueClips, SilentRecipeStaysSilent) {
    auto clip = engine::audio::synthesise(engine::ClipDef{.name = "quiet", .seconds = 0.1});
    ASSERT_FALSE(clip.pcm.empty());
    EXPECT_EQ(peakOf(clip), 0);
}

}  // namespace
