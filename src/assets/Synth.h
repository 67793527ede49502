// Building blocks of the game's synthesised sound: fixed noise, a state-variable filter,
// band-limited oscillators and loop helpers. Everything is deterministic, so a clip comes
// out sample for sample the same every time.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace game::assets::synth {

inline constexpr double kTau = 6.283185307179586;
inline constexpr double kPi = kTau / 2;

using Buffer = std::vector<float>;

// xorshift32: a fixed generator so every run makes the same noise.
class Noise {
  public:
    explicit Noise(uint32_t seed) : s_(seed ? seed : 0x9e3779b9u) {}
    float next() {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 17;
        s_ ^= s_ << 5;
        return float(s_ >> 8) * (2.0f / 16777216.0f) - 1.0f;
    }
    Buffer fill(int n) {
        Buffer b(static_cast<size_t>(n));
        for (float& x : b) x = next();
        return b;
    }

  private:
    uint32_t s_;
};

// Topology-preserving state-variable filter: low, band and high pass at once, stable
// under fast cutoff sweeps.
class Svf {
  public:
    struct Out {
        float low, band, high;
    };
    void set(double cutoff, double q, int sampleRate) {
        cutoff = std::clamp(cutoff, 10.0, sampleRate * 0.45);
        g_ = float(std::tan(kPi * cutoff / sampleRate));
        k_ = float(1.0 / q);
        a1_ = 1.0f / (1.0f + g_ * (g_ + k_));
        a2_ = g_ * a1_;
        a3_ = g_ * a2_;
    }
    Out step(float x) {
        float v3 = x - ic2_;
        float v1 = a1_ * ic1_ + a2_ * v3;
        float v2 = ic2_ + a2_ * ic1_ + a3_ * v3;
        ic1_ = 2 * v1 - ic1_;
        ic2_ = 2 * v2 - ic2_;
        return {v2, v1, x - k_ * v1 - v2};
    }

  private:
    float g_ = 0, k_ = 1, a1_ = 0, a2_ = 0, a3_ = 0;
    float ic1_ = 0, ic2_ = 0;
};

enum class Pass { Low, Band, High };

float pick(const Svf::Out& o, Pass p);
// Filters a loop as a circle: one pass to settle the filter on the loop's own end, then
// the pass kept, so the join carries no seam.
void filterLoop(Buffer& b, double cutoff, double q, Pass pass, int rate);
Buffer filtered(Buffer b, double cutoff, double q, Pass pass, int rate);
// Band-limited sawtooth from its phase (0..1) and phase step.
float saw(double phase, double step);
float sine(double hz, double t);
double midiHz(int note);
// Soft-clips the buffer towards its own peak: the loud moments are rounded off by `drive`
// (0: untouched) so the clip holds more level under the same peak. A sample-wise curve, so a
// loop keeps its seam.
void saturate(Buffer& b, float drive);
// Adds `note` into a loop at `start`, wrapping its tail around to the loop's beginning.
void addWrapped(Buffer& b, int start, const Buffer& note, float gain);

}  // namespace game::assets::synth
