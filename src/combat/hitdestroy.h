// The chase car's ramming: each damaging contact takes 10 health off the thief car touched,
// with a 1 s cooldown that belongs to the chase car; a car at 0 is busted (burnt, loose
// parts falling off, its driver stopped), counted and, with the level's goal reached, the
// level is won 4 s later. Water ends a chase level. Keeps an overhead view object above the
// car.
#pragma once

#include "combat/enemyHit.h"
#include "level/GoalTest.h"
#include "platform/audio.h"
#include "platform/script.h"
#include "platform/ui.h"
#include "state/WorldState.h"

namespace game {

class hitdestroy : public GoalTest {
  public:
    static void describe(engine::ClassBuilder<hitdestroy>& c);

    engine::Ref<engine::Image> health;
    glm::vec4 blackMat{0.09f, 0.08f, 0.08f, 1.0f};
    int32_t totaldestroycar = 0;
    engine::Template Explosion;
    engine::Object busted_img;
    engine::Object camera;
    engine::Ref<engine::Text> destroyTxt;
    bool Hit = false;
    engine::Ref<enemyHit> enemy;
    engine::Ref<engine::AudioSource> hit_sound;
    engine::AudioClip hit;
    // Thief cars busted in the current level: the level's one count of destroyed targets.
    static inline const engine::WorldValue<int32_t>& destroyCars = state::shared::destroyedTargets;

    static constexpr int32_t kRamDamage = 10;
    // The ram that busts a thief plays under the wreck's explosion, which carries the bust:
    // both at full would pile onto one peak.
    static constexpr float kBustingRamVolume = 0.6f;
    static constexpr double kBustedShown = 2.0;  // real seconds
    static constexpr double kWreckLife = 3.0;    // game seconds
    static constexpr int kLoosePartFirst = 1;
    static constexpr int kLoosePartLast = 4;
    static constexpr int kHiddenWhenBusted = 8;

    void awake() override;
    void update() override;
    void onCollisionEnter(const engine::Collision& collision) override;

    void CheckDestroy() override;
    void GameComplete();
    void Hit_false();
    engine::Routine Busted(engine::Object car);

  private:
    void bust(engine::Object car);
};

}  // namespace game
