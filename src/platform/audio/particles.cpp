/*
 * Simulates named particle effects on the CPU from a table of presets. play() picks a preset by
 * name and emits its burst, then update() ages, moves and recolours the particles and emits more
 * while emission is on. stop() ends emission alone, whereas clear() drops the particles too. The
 * preset index, the emission clock and the fractional carry link these calls. Each effect draws
 * from its own seeded generator, so equal seeds and frame steps give equal particles.
 */
#include "platform/particles.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// The limit holds for one effect's list. emit() drops what would exceed it and leaves older
// particles alone.
constexpr size_t kMaxParticles = 512;

enum class Spread { Sphere, UpperHemisphere, Ground };

// The table below fills these by position, so a field moved or inserted here shifts the values of
// every preset.
struct Preset {
    const char* name;
    int burst;   // particles at play
    float rate;  // particles a second while emitting
    float lifeMin, lifeMax;
    float speedMin, speedMax;
    Spread spread;
    float radius;   // emitted within this distance of the object
    float gravity;  // m/s^2 downwards (negative: buoyant, rises)
    float drag;     // per second
    float sizeStart, sizeEnd;
    glm::vec4 colourStart, colourEnd;
    float pulse = 0;  // cycles a second of a breathing brightness (0: steady)
};

const Preset kPresets[] = {
    // Orange-white burst fading into grey smoke.
    {"explosion",
     60,
     30,
     0.6f,
     1.6f,
     4,
     14,
     Spread::Sphere,
     0.5f,
     1.5f,
     2.5f,
     1.5f,
     4.0f,
     {1.0f, 0.85f, 0.5f, 1.0f},
     {0.35f, 0.33f, 0.32f, 0.0f}},
    // Rotor wash: sandy dust blown outwards along the ground.
    {"dust",
     0,
     40,
     1.0f,
     2.0f,
     3,
     6,
     Spread::Ground,
     1.5f,
     -0.3f,
     1.2f,
     1.0f,
     3.5f,
     {0.72f, 0.65f, 0.52f, 0.6f},
     {0.72f, 0.65f, 0.52f, 0.0f}},
    // Sparkle of a coin or a won level.
    {"stars",
     12,
     10,
     0.5f,
     1.0f,
     0.5f,
     2,
     Spread::Sphere,
     0.3f,
     0,
     1.0f,
     0.35f,
     0.05f,
     {1.0f, 0.95f, 0.6f, 1.0f},
     {1.0f, 0.9f, 0.4f, 0.0f}},
    // The soft pulsing light of a checkpoint ring.
    {"glow",
     2,
     6,
     0.8f,
     1.2f,
     0,
     0.3f,
     Spread::Sphere,
     0.2f,
     0,
     0.5f,
     3.0f,
     4.5f,
     {0.4f, 0.9f, 1.0f, 0.5f},
     {0.4f, 0.9f, 1.0f, 0.0f}},
    // A missile's trail.
    {"smoke",
     0,
     40,
     0.8f,
     1.6f,
     0.2f,
     1,
     Spread::Sphere,
     0.1f,
     -0.5f,
     0.8f,
     0.4f,
     2.2f,
     {0.8f, 0.8f, 0.8f, 0.7f},
     {0.5f, 0.5f, 0.5f, 0.0f}},
    // Busted sparks thrown up and falling.
    {"sparks",
     30,
     20,
     0.3f,
     0.7f,
     5,
     10,
     Spread::UpperHemisphere,
     0.3f,
     9.8f,
     0.5f,
     0.15f,
     0.05f,
     {1.0f, 0.9f, 0.5f, 1.0f},
     {1.0f, 0.4f, 0.1f, 0.0f}},
};

// The match is exact and case-sensitive. Callers test for a negative result before they index the
// table.
int presetIndex(std::string_view name) {
    for (size_t i = 0; i < std::size(kPresets); ++i)
        if (name == kPresets[i].name) return int(i);
    return -1;
}

std::string knownEffects() {
    std::string out;
    for (const Preset& p : kPresets) out += (out.empty() ? "" : ", ") + std::string(p.name);
    return out;
}

}  // namespace

void ParticleEffect::describe(ClassBuilder<ParticleEffect>& c) {
    c.field("effect", &ParticleEffect::effect)
        .field("playOnAwake", &ParticleEffect::playOnAwake)
        .field("loop", &ParticleEffect::loop)
        .field("duration", &ParticleEffect::duration)
        .field("colour", &ParticleEffect::colour)
        .op("play", &ParticleEffect::play)
        .op("stop", &ParticleEffect::stop)
        .op("clear", &ParticleEffect::clear)
        .check([](const ParticleEffect& e) -> std::string {
            // An empty name passes, because play() treats it as nothing to do.
            if (!e.effect.empty() && presetIndex(e.effect) < 0)
                return fmt::format("no particle effect named '{}' (there are {})", e.effect,
                                   knownEffects());
            // Written as a negated comparison so that NaN is refused as well.
            if (!(e.duration >= 0)) return "duration must not be negative";
            return "";
        });
}

std::vector<std::string> particleEffectNames() {
    std::vector<std::string> names;
    for (const Preset& p : kPresets) names.emplace_back(p.name);
    return names;
}

float ParticleEffect::random01() {
    // Zero means not seeded yet. The shifts below never turn a non-zero state into zero, so
    // seeding happens once.
    if (rng_ == 0) {
        // Each effect its own fixed sequence: the same seed gives the same sparks every run.
        uint64_t h =
            world().config().seed * 0x9e3779b97f4a7c15ull + id().index * 0xbf58476d1ce4e5b9ull;
        rng_ = uint32_t(h ^ (h >> 31)) | 1u;
    }
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 17;
    rng_ ^= rng_ << 5;
    // The 24 bits kept fit a float exactly, so the largest result is 16777215/16777216 and 1 never
    // comes out.
    return float(rng_ >> 8) * (1.0f / 16777216.0f);
}

void ParticleEffect::play() {
    if (!live() || effect.empty()) return;
    int index = presetIndex(effect);
    // Thrown before any state changes, so a play already running carries on.
    if (index < 0) throw ScriptError(fmt::format("no particle effect named '{}'", effect));
    preset_ = index;
    emitting_ = true;
    emitTime_ = 0;
    emitCarry_ = 0;
    emit(kPresets[size_t(index)].burst);
}

void ParticleEffect::stop() {
    emitting_ = false;
}

void ParticleEffect::clear() {
    emitting_ = false;
    particles_.clear();
}

void ParticleEffect::onEnable() {
    if (playOnAwake) play();
}

void ParticleEffect::onDisable() {
    clear();
}

void ParticleEffect::emit(int count) {
    if (preset_ < 0 || count <= 0) return;
    const Preset& p = kPresets[size_t(preset_)];
    // Read once for the batch. Particles do not follow the object after they are emitted.
    const glm::vec3 origin = object().position();
    for (int i = 0; i < count && particles_.size() < kMaxParticles; ++i) {
        // A direction by the preset's spread, from a uniform point on the sphere.
        float z = 2 * random01() - 1;
        // An even height and an even angle cover the sphere evenly. A height of 0.6 gives a ring
        // of radius 0.8.
        float a = 6.2831853f * random01();
        float r = std::sqrt(std::max(0.0f, 1 - z * z));
        glm::vec3 dir(r * std::cos(a), z, r * std::sin(a));
        if (p.spread == Spread::UpperHemisphere) dir.y = std::abs(dir.y);
        // Height is cut to 15 percent and turned upwards, so a direction 53 degrees up ends about
        // 11 degrees up.
        if (p.spread == Spread::Ground)
            dir = glm::normalize(glm::vec3(dir.x, 0.15f * std::abs(dir.y), dir.z) +
                                 glm::vec3(0, 1e-4f, 0));
        Particle q;
        q.position = origin + dir * (p.radius * random01());
        q.velocity = dir * (p.speedMin + (p.speedMax - p.speedMin) * random01());
        q.lifetime = p.lifeMin + (p.lifeMax - p.lifeMin) * random01();
        q.size = p.sizeStart;
        q.colour = p.colourStart * colour;
        q.rotation = 360 * random01();
        particles_.push_back(q);
    }
}

void ParticleEffect::update() {
    const float dt = float(time().deltaTime);
    if (dt <= 0 || preset_ < 0) return;
    const Preset& p = kPresets[size_t(preset_)];
    // Exponential decay makes the slowdown independent of frame rate: two half steps damp as much
    // as one whole step.
    const float damping = std::exp(-p.drag * dt);
    emitTime_ += dt;
    const float breathe =
        p.pulse > 0 ? 0.7f + 0.3f * std::sin(6.2831853f * p.pulse * float(emitTime_)) : 1.0f;
    for (size_t i = 0; i < particles_.size();) {
        Particle& q = particles_[i];
        q.age += dt;
        if (q.age >= q.lifetime) {
            // The last particle fills the gap and i stays put, since the one moved in has not been
            // updated yet. Order is not kept.
            q = particles_.back();
            particles_.pop_back();
            continue;
        }
        q.velocity.y -= p.gravity * dt;
        q.velocity *= damping;
        q.position += q.velocity * dt;
        float t = q.age / q.lifetime;
        q.size = p.sizeStart + (p.sizeEnd - p.sizeStart) * t;
        // Rebuilt from the preset each frame, so a changed tint reaches live particles and the
        // alpha factor below does not build up.
        q.colour = (p.colourStart + (p.colourEnd - p.colourStart) * t) * colour;
        q.colour.w *= breathe;
        ++i;
    }
    if (!emitting_) return;
    // Emission up to the end of the play's duration, not past it.
    double step = dt;
    // With duration 1, dt 0.05 and the clock now at 1.02, the frame began at 0.97 and only 0.03
    // seconds emit.
    if (!loop) step = std::min<double>(dt, std::max(0.0, duration - (emitTime_ - dt)));
    // The fraction carries over: 40 a second at 0.02 s steps adds 0.8 a frame, giving 0, 1 and 1
    // particles.
    emitCarry_ += p.rate * step;
    int n = int(emitCarry_);
    emitCarry_ -= n;
    emit(n);
    if (!loop && emitTime_ >= duration) emitting_ = false;
}

}  // namespace engine
