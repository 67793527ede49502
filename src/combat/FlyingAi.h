// Drives an opponent round a closed loop of waypoints by setting its pose every frame: the
// flying opponents of the helicopter levels and the thief cars of the chase, which in the
// chase also match their pace to the player and hop aside when touched.
#pragma once

#include "combat/WaypointLoop.h"
#include "platform/script.h"

namespace game {

class FlyingAi : public engine::Script, public WaypointLoop {
  public:
    static void describe(engine::ClassBuilder<FlyingAi>& c);

    engine::Array<engine::Object> Player;
    engine::Object PlayerCar;
    static engine::Ref<FlyingAi> instance;

    static constexpr float kNear = 70.0f;
    static constexpr float kFar = 150.0f;
    static constexpr float kNearSpeed = 28.0f;
    static constexpr float kNearTurn = 12.0f;
    static constexpr float kFarSpeed = 12.0f;
    static constexpr float kFarTurn = 5.0f;
    // The most content may ask for: beyond, a vehicle leaps past its waypoints.
    static constexpr float kMaxSpeed = 200.0f;  // units a second
    static constexpr float kMaxTurn = 100.0f;
    static constexpr float kSidestep = 0.8f;
    static constexpr int kSidesteps = 5;
    static constexpr double kSidestepPause = 0.01;

    void awake() override;
    void update() override;
    void onTriggerEnter(engine::Object other) override;
    void onDestroy() override;

    engine::Routine Sidestep();

  private:
    void paceRule();
    void pickPlayerCar();
};

}  // namespace game
