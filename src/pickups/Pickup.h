// The player vehicle's pickup script: collects coins and checkpoints, shows the level's
// counters, schedules the win when the checkpoint or destroyed-car goal is met, and fails
// the level on contact with water.
#pragma once

#include <vector>

#include "level/GoalTest.h"
#include "platform/audio.h"
#include "platform/script.h"
#include "platform/ui.h"
#include "state/WorldState.h"

namespace game {

class Uicontrol;

class Pickup : public GoalTest {
  public:
    static void describe(engine::ClassBuilder<Pickup>& c);

    engine::Ref<engine::Text> checkpointtext;
    engine::Ref<engine::Text> destroyTxt;
    int32_t totalcheckpoincount = 0;  // the level's checkpoint goal
    int32_t totaldestroycar = 0;      // the level's destroyed-car goal
    engine::Ref<engine::AudioSource> pickupsource;
    engine::Ref<engine::AudioSource> checkpointsource;
    engine::AudioClip pickupclip;
    engine::AudioClip checkpointclip;
    engine::Object txtcheckpoint;
    engine::Object star_partcles_1;
    engine::Object star_partcles_2;
    // Targets destroyed in the current level, one count per world; the level's start
    // resets it.
    static inline const engine::WorldValue<int32_t>& destroyCars = state::shared::destroyedTargets;

    void start() override;
    void onTriggerEnter(engine::Object other) override;
    void onCollisionEnter(const engine::Collision& collision) override;

    void CheckDestroy() override;
    void GameComplete();
    void CheckOff();
    void Particles_off();

  private:
    engine::Ref<Uicontrol> hud() const;
    bool collectOnce(engine::Object item);

    std::vector<engine::ObjectId> collected_;
};

}  // namespace game
