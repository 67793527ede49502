// The game's clips, synthesised from code: 16-bit mono PCM.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine::audio {

struct ClipSpec {
    const char* name;
    int sampleRate;
    double seconds;  // exact length (rounded to whole samples)
    bool loopable;   // made to loop without a seam
    float peakDb;    // peak level after normalising, in dBFS
    int samples() const;
};

struct ClipData {
    std::string name;
    int sampleRate = 0;
    bool loopable = false;
    std::vector<int16_t> pcm;
    double seconds() const { return sampleRate ? double(pcm.size()) / sampleRate : 0; }
};

// Every clip the game has, in a fixed order; an index into this table names a clip.
std::span<const ClipSpec> clipSpecs();
int clipIndex(std::string_view name);  // -1 when there is no such clip

// Deterministic: the same clip comes out sample for sample every time.
ClipData synthesise(const ClipSpec& spec);
std::vector<ClipData> synthesiseAll();

}  // namespace engine::audio
