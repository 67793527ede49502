// The game's clips: engines, rotor, thrust, explosions, pickups, UI ticks and two music
// loops, each a recipe of the synthesiser's building blocks.
#include "assets/Clips.h"

#include <array>
#include <cmath>

#include "assets/Synth.h"

namespace game::assets {

namespace {

using namespace synth;

// A phone's speaker plays next to nothing under this: energy there costs headroom unheard.
constexpr double kPhoneLowHz = 120;

// Two slightly detuned saws and breathy noise, pulsed at the firing rate. 55 Hz at pitch 1;
// every partial fits a whole number of times into the loop.
void makeEngine(Buffer& out, int rate) {
    const int n = int(out.size());
    Buffer noise = Noise(11).fill(n);
    filterLoop(noise, 500, 0.7, Pass::Low, rate);
    for (int i = 0; i < n; ++i) {
        double t = double(i) / rate;
        float pulse = 0.7f + 0.3f * sine(27, t);
        float body = 0.6f * saw(55 * t, 55.0 / rate) + 0.4f * saw(56 * t, 56.0 / rate);
        out[size_t(i)] = pulse * (body + 0.8f * noise[size_t(i)]);
    }
    // Open enough for the rasp a phone's speaker plays; the firing peaks rounded off.
    filterLoop(out, 1800, 0.9, Pass::Low, rate);
    saturate(out, 1.0f);
}

// Six blade slaps a second over wind that swishes with the blades and the turbine's whine.
// The slap's weight sits in its crack and the swish, where a phone plays it, and the peaks
// are rounded off so the rotor carries the helicopter's play under the missiles.
void makeRotor(Buffer& out, int rate) {
    const int n = int(out.size());
    Buffer wind = Noise(23).fill(n);
    filterLoop(wind, 700, 0.7, Pass::Band, rate);
    for (int i = 0; i < n; ++i) {
        double t = double(i) / rate;
        float swish = 0.5f + 0.5f * float(0.5 + 0.5 * std::cos(kTau * 6 * t));
        float whine = 0.07f * sine(2900, t) + 0.03f * sine(4350, t);
        out[size_t(i)] = 0.9f * swish * wind[size_t(i)] + whine;
    }
    Noise burst(29);
    const int thumpLen = int(rate * 0.16);
    for (int k = 0; k < 6; ++k) {
        Buffer thump(static_cast<size_t>(thumpLen));
        Svf lp;
        lp.set(900, 0.7, rate);
        double phase = 0;
        for (int i = 0; i < thumpLen; ++i) {
            double t = double(i) / rate;
            phase += (80 + 40 * std::exp(-t / 0.03)) / rate;
            float body = float(std::sin(kTau * phase) * std::exp(-t / 0.05));
            float air = lp.step(burst.next()).low * float(std::exp(-t / 0.03));
            float attack = float(std::min(1.0, t / 0.002));
            thump[size_t(i)] = attack * (0.6f * body + 1.6f * air);
        }
        addWrapped(out, k * n / 6, thump, 1.0f);
    }
    filterLoop(out, kPhoneLowHz, 0.7, Pass::High, rate);
    saturate(out, 2.5f);
}

// A soft jet hiss over a low roar, breathing twice a loop.
void makeThrust(Buffer& out, int rate) {
    const int n = int(out.size());
    Buffer hiss = Noise(37).fill(n);
    Buffer roar = Noise(41).fill(n);
    filterLoop(hiss, 2500, 0.6, Pass::High, rate);
    filterLoop(hiss, 7000, 0.7, Pass::Low, rate);
    filterLoop(roar, 250, 0.8, Pass::Low, rate);
    const double seconds = double(n) / rate;
    for (int i = 0; i < n; ++i) {
        double t = double(i) / rate;
        float breathe = 0.85f + 0.15f * sine(2 / seconds, t);
        out[size_t(i)] = breathe * (0.45f * hiss[size_t(i)] + 1.4f * roar[size_t(i)]);
    }
}

// A noise burst whose low-pass falls from bright to dull, over a falling boom.
void makeExplosion(Buffer& out, int rate) {
    const int n = int(out.size());
    Noise noise(53);
    Svf lp;
    double phase = 0;
    for (int i = 0; i < n; ++i) {
        double t = double(i) / rate;
        if (i % 8 == 0) lp.set(120 + 7000 * std::exp(-t / 0.22), 0.8, rate);
        float burst = lp.step(noise.next()).low * float(std::exp(-t / 0.6));
        phase += (55 + 50 * std::exp(-t / 0.25)) / rate;
        float boom = float(std::sin(kTau * phase) * std::exp(-t / 0.5));
        out[size_t(i)] = 1.6f * burst + 0.6f * boom;
    }
    // The blast held near the top for its first moments, so it reads over the rotor and the
    // engine; it swells in over 30 ms, after the crack of whatever set it off.
    out = filtered(std::move(out), kPhoneLowHz, 0.7, Pass::High, rate);
    saturate(out, 1.5f);
    for (int i = 0; i < n; ++i) out[size_t(i)] *= float(std::min(1.0, double(i) / rate / 0.03));
}

// A whoosh: band-passed noise sweeping up as the missile leaves, then falling away.
void makeMissile(Buffer& out, int rate) {
    const int n = int(out.size());
    Noise noise(61);
    Buffer rumble = filtered(Noise(67).fill(n), 180, 0.7, Pass::Low, rate);
    Svf bp;
    for (int i = 0; i < n; ++i) {
        double t = double(i) / rate;
        double sweep = t < 0.25 ? t / 0.25 : std::exp(-(t - 0.25) / 0.45);
        if (i % 8 == 0) bp.set(400 + 2600 * sweep, 1.4, rate);
        float env = float(std::min(1.0, t / 0.04) * std::exp(-std::max(0.0, t - 0.3) / 0.2));
        out[size_t(i)] = env * (bp.step(noise.next()).band + 1.5f * rumble[size_t(i)]);
    }
}

// A heavy thud with the crunch and ring of struck sheet metal. The thud sits an octave up,
// where a phone's speaker gives it weight; the crunch and the ring carry it over the engine.
void makeRam(Buffer& out, int rate) {
    const int n = int(out.size());
    Noise noise(71);
    Svf lp;
    lp.set(1400, 0.7, rate);
    constexpr std::array<double, 5> hz{523, 1187, 1831, 2654, 3410};
    constexpr std::array<float, 5> amp{0.33f, 0.27f, 0.2f, 0.14f, 0.08f};
    constexpr std::array<double, 5> decay{0.55, 0.4, 0.3, 0.2, 0.12};
    double phase = 0;
    for (int i = 0; i < n; ++i) {
        double t = double(i) / rate;
        phase += (90 + 70 * std::exp(-t / 0.05)) / rate;
        float thud = float(std::sin(kTau * phase) * std::exp(-t / 0.12));
        float crunch = lp.step(noise.next()).low * float(std::exp(-t / 0.06));
        float ring = 0;
        for (size_t p = 0; p < hz.size(); ++p)
            ring += amp[p] * float(std::sin(kTau * hz[p] * t) * std::exp(-t / decay[p]));
        float attack = float(std::min(1.0, t / 0.002));
        out[size_t(i)] = attack * (thud + 1.2f * crunch + ring);
    }
    out = filtered(std::move(out), kPhoneLowHz, 0.7, Pass::High, rate);
    saturate(out, 2.0f);
}

float bell(double hz, double t) {
    return sine(hz, t) + 0.3f * sine(2 * hz, t) + 0.1f * sine(3 * hz, t);
}

// Two tones, B5 then E6, the second left to ring out over the engine.
void makeCoin(Buffer& out, int rate) {
    const int n = int(out.size());
    for (int i = 0; i < n; ++i) {
        double t = double(i) / rate;
        float first = t < 0.09 ? float(std::min(1.0, t / 0.003) * std::exp(-t / 0.06)) : 0.0f;
        if (t > 0.08 && t < 0.09) first *= float((0.09 - t) / 0.01);
        double u = t - 0.08;
        float second = u > 0 ? float(std::min(1.0, u / 0.003) * std::exp(-u / 0.2)) : 0.0f;
        out[size_t(i)] = first * bell(987.77, t) + second * bell(1318.51, t);
    }
}

// C5, E5, G5, C6 rising, each left to ring under the next.
void makeCheckpoint(Buffer& out, int rate) {
    const int n = int(out.size());
    constexpr std::array<int, 4> notes{72, 76, 79, 84};
    for (int i = 0; i < n; ++i) {
        double t = double(i) / rate;
        float sum = 0;
        for (size_t k = 0; k < notes.size(); ++k) {
            double u = t - 0.09 * double(k);
            if (u <= 0) continue;
            double hz = midiHz(notes[k]);
            float env = float(std::min(1.0, u / 0.004) * std::exp(-u / 0.18));
            sum += env * (sine(hz, u) + 0.25f * sine(2 * hz, u) + 0.12f * sine(3 * hz, u));
        }
        out[size_t(i)] = sum;
    }
}

// Short ticks: a pitched blip and a breath of noise, both gone within milliseconds.
void makeTick(Buffer& out, int rate, double blipHz, double blipDecay, double noiseHz,
              float noiseGain, uint32_t seed) {
    const int n = int(out.size());
    Noise noise(seed);
    Svf bp;
    bp.set(noiseHz, 1.5, rate);
    for (int i = 0; i < n; ++i) {
        double t = double(i) / rate;
        float attack = float(std::min(1.0, t / 0.0005));
        float blip = sine(blipHz, t) * float(std::exp(-t / blipDecay));
        float tick = bp.step(noise.next()).band * float(std::exp(-t / 0.003));
        out[size_t(i)] = attack * (blip + noiseGain * tick);
    }
}

void makeCounting(Buffer& out, int rate) {
    const int n = int(out.size());
    for (int i = 0; i < n; ++i) {
        double t = double(i) / rate;
        float env = float(std::min(1.0, t / 0.001) * std::exp(-t / 0.015));
        out[size_t(i)] = env * (sine(1567.98, t) + 0.3f * sine(3135.96, t));
    }
}

// ---------------------------------------------------------------- music

struct Track {
    std::array<std::array<int, 3>, 4> chords;  // one chord a bar, as MIDI notes of a triad
    std::array<int, 8> bassSteps;              // eighth-note offsets from the root, per bar
    std::array<int, 8> arpSteps;               // chord-tone indices per sixteenth (half bar)
    double bassCutoff;
    double arpBrightness;  // 0: a soft triangle, 1: a bright pulse
    bool hats;
};

// One bass note: a saw through a low-pass that closes as the note decays.
Buffer bassNote(double hz, int length, int rate, double cutoff) {
    Buffer b(static_cast<size_t>(length + rate / 50));
    Svf lp;
    double phase = 0;
    const double gate = double(length) / rate;
    for (size_t i = 0; i < b.size(); ++i) {
        double t = double(i) / rate;
        if (i % 8 == 0) lp.set(cutoff * (0.4 + 1.6 * std::exp(-t / 0.08)), 1.2, rate);
        phase += hz / rate;
        double env = std::min(1.0, t / 0.004) * (0.55 + 0.45 * std::exp(-t / 0.1));
        if (t > gate) env *= std::max(0.0, 1 - (t - gate) / 0.02);
        b[i] = float(env) * lp.step(saw(phase, hz / rate)).low;
    }
    return b;
}

// One arpeggio note: triangle blended towards a pulse, plucked.
Buffer arpNote(double hz, int rate, double brightness) {
    Buffer b(static_cast<size_t>(rate * 0.22));
    double phase = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        double t = double(i) / rate;
        phase += hz / rate;
        double p = phase - std::floor(phase);
        double tri = 4 * std::abs(p - 0.5) - 1;
        double pulse = saw(phase, hz / rate) - saw(phase + 0.3, hz / rate);
        double tone = (1 - brightness) * tri + brightness * 0.5 * pulse;
        double env = std::min(1.0, t / 0.003) * std::exp(-t / 0.07);
        env *= std::min(1.0, (double(b.size() - i)) / (rate * 0.01));
        b[i] = float(env * tone);
    }
    return b;
}

void makeMusic(Buffer& out, int rate, const Track& track) {
    const int n = int(out.size());
    const double beat = double(n) / 16;  // samples; the loop is exactly four bars
    Buffer bass(out.size(), 0.0f), arp(out.size(), 0.0f), hat(out.size(), 0.0f);
    for (int bar = 0; bar < 4; ++bar) {
        const auto& chord = track.chords[size_t(bar)];
        for (int e = 0; e < 8; ++e) {
            int start = int(std::lround((bar * 4 + e * 0.5) * beat));
            int note = chord[0] - 24 + track.bassSteps[size_t(e)];
            addWrapped(bass, start,
                       bassNote(midiHz(note), int(beat * 0.42), rate, track.bassCutoff), 1.0f);
        }
        for (int s = 0; s < 16; ++s) {
            int start = int(std::lround((bar * 4 + s * 0.25) * beat));
            int step = track.arpSteps[size_t(s % 8)];
            int note = chord[size_t(step % 3)] + 12 * (step / 3);
            float accent = s % 4 == 0 ? 1.0f : 0.75f;
            addWrapped(arp, start, arpNote(midiHz(note), rate, track.arpBrightness), accent);
        }
    }
    if (track.hats) {
        Noise noise(97);
        for (int e = 0; e < 32; ++e) {
            Buffer tick(static_cast<size_t>(rate * 0.05));
            for (size_t i = 0; i < tick.size(); ++i)
                tick[i] = noise.next() * float(std::exp(-double(i) / rate / 0.012));
            tick = filtered(std::move(tick), 7000, 0.8, Pass::High, rate);
            addWrapped(hat, int(std::lround(e * 0.5 * beat)), tick, e % 2 ? 0.5f : 0.3f);
        }
    }
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = 0.9f * bass[i] + 0.45f * arp[i] + 0.2f * hat[i];
}

// The menu: A minor, F, C, G, calm bass and a soft rising arpeggio.
const Track kMenuTrack{
    {{{69, 72, 76}, {65, 69, 72}, {72, 76, 79}, {67, 71, 74}}},
    {0, 0, 12, 0, 0, 0, 12, 7},
    {0, 1, 2, 3, 4, 5, 4, 2},
    700,
    0.15,
    false,
};

// Play: E minor, C, G, D, a driving bass and a brighter up-and-down arpeggio with hats.
const Track kPlayTrack{
    {{{64, 67, 71}, {60, 64, 67}, {67, 71, 74}, {62, 66, 69}}},
    {0, 12, 0, 12, 0, 12, 7, 12},
    {0, 2, 4, 5, 3, 4, 2, 1},
    1100,
    0.6,
    true,
};

}  // namespace

// Peaks leave a busy moment (every loop and loud effect at once) its headroom; how loud each
// plays is its source's volume in the templates, set so a minute of play sits near -16 LUFS
// under -1 dBTP with every action heard over the beds (tests/app/mix_test.cpp).
std::span<const engine::ClipDef> clips() {
    constexpr double kFourBars = 16 * 60.0 / 110;
    static const engine::ClipDef table[] = {
        {.name = "engine",
         .render = makeEngine,
         .sampleRate = 22050,
         .seconds = 1.0,
         .loopable = true,
         .peakDb = -6},
        {.name = "rotor",
         .render = makeRotor,
         .sampleRate = 22050,
         .seconds = 1.0,
         .loopable = true,
         .peakDb = -5},
        {.name = "thrust",
         .render = makeThrust,
         .sampleRate = 22050,
         .seconds = 1.5,
         .loopable = true,
         .peakDb = -8},
        {.name = "explosion", .render = makeExplosion, .seconds = 2.0, .peakDb = -2.5},
        {.name = "missile", .render = makeMissile, .seconds = 1.2, .peakDb = -3.5},
        {.name = "ram", .render = makeRam, .seconds = 0.8, .peakDb = -2},
        {.name = "coin", .render = makeCoin, .seconds = 0.5, .peakDb = -2},
        {.name = "checkpoint", .render = makeCheckpoint, .seconds = 0.9, .peakDb = -1},
        {.name = "click",
         .render = [](Buffer& b, int r) { makeTick(b, r, 1800, 0.004, 4000, 0.8f, 101); },
         .seconds = 0.035,
         .peakDb = -8},
        {.name = "typing",
         .render = [](Buffer& b, int r) { makeTick(b, r, 2600, 0.003, 3500, 1.2f, 103); },
         .seconds = 0.04,
         .peakDb = -10},
        {.name = "counting", .render = makeCounting, .seconds = 0.06, .peakDb = -10},
        {.name = "music_menu",
         .render = [](Buffer& b, int r) { makeMusic(b, r, kMenuTrack); },
         .sampleRate = 22050,
         .seconds = kFourBars,
         .loopable = true,
         .peakDb = -10},
        {.name = "music_play",
         .render = [](Buffer& b, int r) { makeMusic(b, r, kPlayTrack); },
         .sampleRate = 22050,
         .seconds = kFourBars,
         .loopable = true,
         .peakDb = -10},
    };
    return table;
}

}  // namespace game::assets
