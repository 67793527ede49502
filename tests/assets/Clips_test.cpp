#include "assets/Clips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <stdexcept>

#include "platform/audio/clips.h"

namespace engine {
void PrintTo(const ClipDef& def, std::ostream* os) {
    *os << def.name;
}
}  // namespace engine

namespace {

using engine::audio::ClipData;

struct Expect {
    double minSeconds, maxSeconds;
    bool loops;
};

// What each clip has to be for the game: lengths a player would accept, loops where the
// game holds a sound on.
const std::map<std::string, Expect> kExpected{
    {"engine", {0.5, 3, true}},
    {"rotor", {0.5, 3, true}},
    {"thrust", {0.5, 3, true}},
    {"explosion", {1, 3, false}},
    {"missile", {0.5, 2, false}},
    {"ram", {0.3, 1.5, false}},
    {"coin", {0.2, 1, false}},
    {"checkpoint", {0.4, 1.5, false}},
    {"click", {0.01, 0.1, false}},
    {"typing", {0.01, 0.1, false}},
    {"counting", {0.02, 0.15, false}},
    // Four bars at about 110 beats a minute.
    {"music_menu", {8.2, 9.3, true}},
    {"music_play", {8.2, 9.3, true}},
};

double rms(const ClipData& c) {
    double sum = 0;
    for (int16_t s : c.pcm) sum += double(s) * s;
    return std::sqrt(sum / double(c.pcm.size())) / 32768.0;
}

int peak(const ClipData& c) {
    int p = 0;
    for (int16_t s : c.pcm) p = std::max(p, std::abs(int(s)));
    return p;
}

class ClipSynthesis : public ::testing::TestWithParam<engine::ClipDef> {};

const engine::ClipDef& clipNamed(const std::string& name) {
    for (const auto& def : game::assets::clips())
        if (def.name == name) return def;
    throw std::out_of_range("no clip " + name);
}

TEST_P(ClipSynthesis, IsAudibleUnclippedAndOfASensibleLength) {
    const auto& spec = GetParam();
    ASSERT_TRUE(kExpected.count(spec.name)) << spec.name;
    const Expect& want = kExpected.at(spec.name);
    ClipData clip = engine::audio::synthesise(spec);

    EXPECT_TRUE(clip.sampleRate == 44100 || clip.sampleRate == 22050);
    EXPECT_EQ(clip.loopable, want.loops);
    EXPECT_GE(clip.seconds(), want.minSeconds);
    EXPECT_LE(clip.seconds(), want.maxSeconds);
    EXPECT_EQ(int(clip.pcm.size()), spec.samples());

    // Normalised to its own peak level, which stays under full scale (the mix's headroom is
    // in the source volumes and the output limiter).
    const double peakDb = 20 * std::log10(peak(clip) / 32767.0);
    EXPECT_NEAR(peakDb, spec.peakDb, 0.05);
    EXPECT_LE(peakDb, -0.9);
    // Not a lone spike in silence: real energy throughout a clip this long.
    EXPECT_GT(rms(clip), std::pow(10.0, spec.peakDb / 20) * 0.08) << "rms " << rms(clip);

    // Every step between neighbouring samples, and the wrap of a loop.
    int maxStep = 0;
    for (size_t i = 1; i < clip.pcm.size(); ++i)
        maxStep = std::max(maxStep, std::abs(clip.pcm[i] - clip.pcm[i - 1]));
    if (want.loops) {
        // The seam is no bigger a jump than the clip makes anywhere inside itself.
        EXPECT_LE(std::abs(clip.pcm.front() - clip.pcm.back()), maxStep);
    } else {
        // A one-shot begins and ends at rest, so it never clicks on or off.
        EXPECT_LE(std::abs(clip.pcm.front()), 100);
        EXPECT_LE(std::abs(clip.pcm.back()), 100);
    }

    // Deterministic: the same clip, sample for sample.
    EXPECT_EQ(engine::audio::synthesise(spec).pcm, clip.pcm);
}

INSTANTIATE_TEST_SUITE_P(EveryClip, ClipSynthesis,
                         ::testing::ValuesIn(game::assets::clips().begin(),
                                             game::assets::clips().end()),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(ClipSynthesisSet, ClipsDifferFromEachOther) {
    engine::AssetCatalog catalog;
    catalog.add(game::assets::clips());
    auto all = engine::audio::synthesiseAll(catalog);
    ASSERT_EQ(all.size(), kExpected.size());
    for (size_t i = 0; i < all.size(); ++i)
        for (size_t j = i + 1; j < all.size(); ++j)
            EXPECT_NE(all[i].pcm, all[j].pcm) << all[i].name << " " << all[j].name;
}

// A busy moment: every loop, the play music and the loud effects starting together, each at
// full volume, stays within 6 dB over full scale, what the output limiter squashes; the
// recorded mix at the shipped volumes stays under full scale (tests/app/mix_test.cpp).
TEST(ClipSynthesisSet, BusyMomentStaysUnderFullScale) {
    std::vector<float> mix(44100 * 2, 0.0f);
    for (const char* name :
         {"engine", "rotor", "thrust", "music_play", "explosion", "missile", "ram", "coin"}) {
        ClipData c = engine::audio::synthesise(clipNamed(name));
        for (size_t i = 0; i < mix.size(); ++i) {
            // Resampled to 44.1 kHz by holding; loops repeat.
            size_t src = i * size_t(c.sampleRate) / 44100;
            if (src >= c.pcm.size()) {
                if (!c.loopable) break;
                src %= c.pcm.size();
            }
            mix[i] += c.pcm[src] / 32768.0f;
        }
    }
    float worst = 0;
    for (float x : mix) worst = std::max(worst, std::abs(x));
    EXPECT_LT(worst, 2.0f);
}

}  // namespace
