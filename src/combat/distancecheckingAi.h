// The helicopter's missile launcher: takes the front checker's opponent as its target, marks
// it with the aim image, and on fire launches a pair of missiles, guided at a live target
// (which stops the opponent, freezes the helicopter and hides the main HUD until the strike)
// or straight ahead without one.
#pragma once

#include "combat/frontcheckCar.h"
#include "platform/render.h"
#include "platform/script.h"
#include "platform/ui.h"

namespace game {

class distancecheckingAi : public engine::Script {
  public:
    static void describe(engine::ClassBuilder<distancecheckingAi>& c);

    engine::Object smallestdistance;
    engine::Ref<engine::Image> aimimg;
    engine::Ref<engine::Camera> cam;
    engine::Object aimpoint1;
    engine::Object aimpoint2;
    engine::Template missle;
    engine::Ref<frontcheckCar> frontObj;

    static constexpr double kUnguidedLife = 5.0;  // game seconds
    // A guided pair reaches its target within about two seconds; one that has not struck by
    // then never will (a tower or a wreck stood in its way).
    static constexpr double kGuidedLife = 8.0;  // game seconds

    void update() override;
    void onDisable() override;

    void MissleFiring();
    // Forgets the current target (level control's SmallDistanceRemove).
    void ClearTarget();

  private:
    bool targetDestroyed() const;
};

}  // namespace game
