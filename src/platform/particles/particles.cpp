/*
 * Emits, ages and retires the sprites of one effect, leaving the drawing to whoever reads the
 * particle list. Playing copies the named preset, fires its burst and starts the emission; the
 * per-frame update then moves the particles already out, drops the expired ones and last adds what
 * the emission rate owes. Both create particles through emit(), which draws on one random sequence
 * per effect. Until a first play has set a preset, update does nothing.
 */
#include "platform/particles.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

constexpr size_t kMaxParticles = 512;

}  // namespace

void ParticleEffect::describe(ClassBuilder<ParticleEffect>& c) {
    c.field("effect", &ParticleEffect::effect)
        .field("playOnAwake", &ParticleEffect::playOnAwake)
        .field("loop", &ParticleEffect::loop)
        .field("duration", &ParticleEffect::duration)
        .field("realTime", &ParticleEffect::realTime)
        .field("colour", &ParticleEffect::colour)
        .op("play", &ParticleEffect::play)
        .op("stop", &ParticleEffect::stop)
        .op("clear", &ParticleEffect::clear)
        .check([](const ParticleEffect& e) -> std::string {
            if (!e.effect.empty() && e.attached() && !e.world().assets().effect(e.effect))
                return fmt::format("no particle effect named '{}' (there are {})", e.effect,
                                   e.world().assets().effectNames());
            if (!(e.duration >= 0)) return "duration must not be negative";
            return "";
        });
}

float ParticleEffect::random01() {
    if (rng_ == 0) {
        // Each effect its own fixed sequence: the same seed gives the same sparks every run.
        uint64_t h =
            world().config().seed * 0x9e3779b97f4a7c15ull + id().index * 0xbf58476d1ce4e5b9ull;
        // Zero marks an unseeded generator and is also the one state the shifts below cannot
        // leave, so the low bit is forced on.
        rng_ = uint32_t(h ^ (h >> 31)) | 1u;
    }
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 17;
    rng_ ^= rng_ << 5;
    // The top 24 bits fit a float exactly, so the result runs from 0 up to but not including 1.
    return float(rng_ >> 8) * (1.0f / 16777216.0f);
}

void ParticleEffect::play() {
    if (!live() || effect.empty()) return;
    const ParticleDef* def = world().assets().effect(effect);
    if (!def) throw ScriptError(fmt::format("no particle effect named '{}'", effect));
    // A copy, so a later change to `effect` has no influence until the next play().
    preset_ = *def;
    emitting_ = true;
    emitTime_ = 0;
    emitCarry_ = 0;
    emit(preset_->burst);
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
    if (!preset_ || count <= 0) return;
    const ParticleDef& p = *preset_;
    const glm::vec3 origin = object().position();
    for (int i = 0; i < count && particles_.size() < kMaxParticles; ++i) {
        // A direction by the preset's spread, from a uniform point on the sphere.
        float z = 2 * random01() - 1;
        float a = 6.2831853f * random01();
        float r = std::sqrt(std::max(0.0f, 1 - z * z));
        glm::vec3 dir(r * std::cos(a), z, r * std::sin(a));
        if (p.spread == ParticleSpread::UpperHemisphere) dir.y = std::abs(dir.y);
        // Ground keeps 15% of the height, turned upwards, so particles skim outwards; normalizing
        // leaves the speed to the preset's range.
        if (p.spread == ParticleSpread::Ground)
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
    const float dt = float(realTime ? time().unscaledDeltaTime : time().deltaTime);
    if (dt <= 0 || !preset_) return;
    const ParticleDef& p = *preset_;
    const float damping = std::exp(-p.drag * dt);
    emitTime_ += dt;
    // Swings alpha between 0.4 and 1. emitTime_ keeps counting after emission ends, so the
    // remaining particles go on pulsing.
    const float breathe =
        p.pulse > 0 ? 0.7f + 0.3f * std::sin(6.2831853f * p.pulse * float(emitTime_)) : 1.0f;
    for (size_t i = 0; i < particles_.size();) {
        Particle& q = particles_[i];
        q.age += dt;
        if (q.age >= q.lifetime) {
            // The last particle fills the gap and i stays put, so the moved one is still aged in
            // this pass; order is not kept.
            q = particles_.back();
            particles_.pop_back();
            continue;
        }
        q.velocity.y -= p.gravity * dt;
        q.velocity *= damping;
        q.position += q.velocity * dt;
        float t = q.age / q.lifetime;
        q.size = p.sizeStart + (p.sizeEnd - p.sizeStart) * t;
        q.colour = (p.colourStart + (p.colourEnd - p.colourStart) * t) * colour;
        q.colour.w *= breathe;
        ++i;
    }
    if (!emitting_) return;
    // Emission up to the end of the play's duration, not past it.
    double step = dt;
    // With duration 1, 0.95 s already played and dt 0.1, the step shrinks to 0.05 s.
    if (!loop) step = std::min<double>(dt, std::max(0.0, duration - (emitTime_ - dt)));
    // At rate 25 and dt 0.016 a frame owes 0.4 particles: the third frame reaches 1.2, emits one
    // and carries 0.2 on.
    emitCarry_ += p.rate * step;
    int n = int(emitCarry_);
    emitCarry_ -= n;
    emit(n);
    if (!loop && emitTime_ >= duration) emitting_ = false;
}

}  // namespace engine
