#include "assets/Synth.h"

namespace game::assets::synth {

float pick(const Svf::Out& o, Pass p) {
    return p == Pass::Low ? o.low : p == Pass::Band ? o.band : o.high;
}

// Filters a loop as a circle: one pass to settle the filter on the loop's own end, then
// the pass kept, so the join carries no seam.
void filterLoop(Buffer& b, double cutoff, double q, Pass pass, int rate) {
    Svf f;
    f.set(cutoff, q, rate);
    for (float x : b) f.step(x);
    for (float& x : b) x = pick(f.step(x), pass);
}

Buffer filtered(Buffer b, double cutoff, double q, Pass pass, int rate) {
    Svf f;
    f.set(cutoff, q, rate);
    for (float& x : b) x = pick(f.step(x), pass);
    return b;
}

// Band-limited sawtooth from its phase (0..1) and phase step.
float saw(double phase, double step) {
    double t = phase - std::floor(phase);
    double blep = 0;
    if (t < step) {
        double u = t / step;
        blep = u + u - u * u - 1;
    } else if (t > 1 - step) {
        double u = (t - 1) / step;
        blep = u * u + u + u + 1;
    }
    return float(2 * t - 1 - blep);
}

float sine(double hz, double t) {
    return float(std::sin(kTau * hz * t));
}

double midiHz(int note) {
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

// Adds `note` into a loop at `start`, wrapping its tail around to the loop's beginning.
void addWrapped(Buffer& b, int start, const Buffer& note, float gain) {
    const size_t n = b.size();
    for (size_t i = 0; i < note.size(); ++i) b[(size_t(start) + i) % n] += gain * note[i];
}

void saturate(Buffer& b, float drive) {
    if (drive <= 0) return;
    float peak = 0;
    for (float x : b) peak = std::max(peak, std::abs(x));
    if (peak <= 0) return;
    const float norm = std::tanh(drive);
    for (float& x : b) x = peak * std::tanh(drive * x / peak) / norm;
}

}  // namespace game::assets::synth
