// Particle effects: a small simulation of camera-facing sprites that a renderer draws.
//
// Effects are named presets of the world's asset catalogue (ParticleDef in assets.h): how
// many particles, how they fly, age and are drawn. An effect naming no preset is a load error.
//
// play() starts emitting from the object's position (an effect that is not live plays
// nothing); particles live in world space, so a trail stays behind a moving object. Emission lasts
// `duration` seconds of game time (forever while `loop` is set), then the particles already out age
// away. stop() ends the emission the same way; clear() also drops the particles. Everything
// advances with game time, so a frozen game freezes its effects. playOnAwake plays whenever
// the effect becomes live (as the scene loads, and at every later activation). Deactivating the
// object stops emission and drops the particles.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/world.h"

namespace engine {

struct Particle {
    glm::vec3 position{0};  // world space
    glm::vec3 velocity{0};
    float age = 0;
    float lifetime = 1;
    float size = 1;       // world-space edge of the sprite at this age
    glm::vec4 colour{1};  // at this age, the effect's tint applied
    float rotation = 0;   // sprite roll in degrees
};

class ParticleEffect : public Script {
  public:
    static void describe(ClassBuilder<ParticleEffect>& c);

    std::string effect;  // a preset of the world's asset catalogue
    bool playOnAwake = true;
    bool loop = false;
    float duration = 1;  // seconds of emission for one play
    // Advances on real time instead, so it plays on while the game is frozen (a splash as
    // the level-failed panel opens).
    bool realTime = false;
    glm::vec4 colour{1};  // tint over the effect's own colours

    void play();
    void stop();
    void clear();
    // True while emitting.
    bool isPlaying() const { return emitting_; }
    // True while emitting or while particles are still out.
    bool isAlive() const { return emitting_ || !particles_.empty(); }
    std::span<const Particle> particles() const { return particles_; }
    // The preset the particles out were emitted by; nullptr before the first play.
    const ParticleDef* preset() const { return preset_ ? &*preset_ : nullptr; }

    void onEnable() override;
    void onDisable() override;
    void update() override;

  private:
    void emit(int count);
    float random01();

    std::vector<Particle> particles_;
    bool emitting_ = false;
    double emitTime_ = 0;   // game seconds since play
    double emitCarry_ = 0;  // fractional particles owed by the emission rate
    uint32_t rng_ = 0;
    std::optional<ParticleDef> preset_;
};

}  // namespace engine
