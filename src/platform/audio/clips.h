// Clips synthesised from the asset catalogue's recipes: 16-bit mono PCM.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/assets.h"

namespace engine::audio {

struct ClipData {
    std::string name;
    int sampleRate = 0;
    bool loopable = false;
    std::vector<int16_t> pcm;
    double seconds() const { return sampleRate ? double(pcm.size()) / sampleRate : 0; }
};

// The recipe's samples, faded at both ends unless the clip loops, normalised to its peak
// level. Deterministic when the recipe is.
ClipData synthesise(const ClipDef& def);
// Every clip of the catalogue, in its order (a clip's index names it to the backend).
std::vector<ClipData> synthesiseAll(const AssetCatalog& catalog);

}  // namespace engine::audio
