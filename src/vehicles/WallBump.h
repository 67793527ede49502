// A flying car that flies into a wall (a static collider standing up: a tower's side, not a
// roof or the street) bounces off it: the part of its motion into the wall is turned back
// at `bounce` of its speed plus `pushSpeed` straight out, sparks fly where it hit and the
// ram sound plays. Touches softer than `minImpact` (m/s into the wall) are left to physics.
#pragma once

#include "platform/audio.h"
#include "platform/particles.h"
#include "platform/physics.h"
#include "platform/script.h"

namespace game {

class WallBump : public engine::Script {
  public:
    static void describe(engine::ClassBuilder<WallBump>& c);

    engine::Ref<engine::ParticleEffect> hitEffect;
    engine::Ref<engine::AudioSource> hitSound;
    engine::AudioClip hitClip;
    float bounce = 0.3f;
    float pushSpeed = 6.0f;  // m/s
    float minImpact = 2.0f;  // m/s

    // Hits taken since the car came into play.
    int hits() const { return hits_; }

    void fixedUpdate() override;
    void onCollisionEnter(const engine::Collision& collision) override;

  private:
    int hits_ = 0;
    glm::vec3 lastVelocity_{0.0f};  // as the last physics step began
};

}  // namespace game
