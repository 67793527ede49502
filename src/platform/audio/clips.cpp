/*
 * Renders each catalogued clip to 16-bit samples: run the recipe, fade one-shots, then scale to
 * the requested peak. Output keeps catalogue order, so positions match clip indices.
 */
#include "platform/audio/clips.h"

#include <algorithm>
#include <cmath>

namespace engine::audio {

namespace {

// A short fade at both ends of a one-shot so it never starts or ends on a step.
void fadeEnds(std::vector<float>& b, int rate) {
    // Five milliseconds, 220 samples at 44100 Hz, but at most a quarter of the clip, so the two
    // fades cannot overlap.
    size_t fade = std::min<size_t>(size_t(rate * 0.005), b.size() / 4);
    for (size_t i = 0; i < fade; ++i) {
        float g = float(i) / float(fade);
        b[i] *= g;
        b[b.size() - 1 - i] *= g;
    }
}

}  // namespace

ClipData synthesise(const ClipDef& def) {
    std::vector<float> b(size_t(std::max(def.samples(), 0)), 0.0f);
    if (def.render) def.render(b, def.sampleRate);
    if (!def.loopable) fadeEnds(b, def.sampleRate);
    float peak = 0;
    for (float x : b) peak = std::max(peak, std::abs(x));
    // Decibels to amplitude: -6 gives about 0.501, a peak near 16422. It is measured after fading,
    // and an all-zero clip gets scale 0 instead of a division by zero.
    const float target = float(std::pow(10.0, def.peakDb / 20.0)) * 32767.0f;
    const float scale = peak > 0 ? target / peak : 0.0f;
    ClipData clip;
    clip.name = def.name;
    clip.sampleRate = def.sampleRate;
    clip.loopable = def.loopable;
    clip.pcm.resize(b.size());
    for (size_t i = 0; i < b.size(); ++i)
        clip.pcm[i] = int16_t(std::clamp(std::lround(b[i] * scale), -32767L, 32767L));
    return clip;
}

std::vector<ClipData> synthesiseAll(const AssetCatalog& catalog) {
    std::vector<ClipData> out;
    out.reserve(catalog.clips().size());
    for (const ClipDef& def : catalog.clips()) out.push_back(synthesise(def));
    return out;
}

}  // namespace engine::audio
