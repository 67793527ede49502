// The player's helicopter: a rigid body lifted by an engine force that weakens with height,
// yawed and pushed forward by the joystick, its model tilted with the stick; rotor dust over
// "Land" ground. Its mission side: landing zones that snap and freeze it, the hand-back
// operations the scene calls, and the HUD's position reset.
#pragma once

#include "platform/kits.h"
#include "platform/physics.h"
#include "platform/script.h"
#include "platform/ui.h"

namespace game {

class HelicopterController : public engine::Script {
  public:
    static void describe(engine::ClassBuilder<HelicopterController>& c);
    // A rule for validation: every landing zone keeps clear of every fail zone, so landing on
    // one never ends the level.
    static void landingZonesClear(const std::vector<engine::Object>& roots,
                                  std::vector<engine::SceneProblem>& problems);
    static constexpr float kLandingClearance = 1.0f;  // metres round a zone's volume

    engine::Object HeliControl;
    // The TAKE OFF button: shown only while the helicopter sits landed at a zone (optional).
    engine::Object TakeOffButton;
    engine::Object HeliParticale;
    engine::Object HelicamePostion1;
    engine::Object HelicamePostion2;
    engine::Ref<engine::Slider> UpDwon;
    engine::Ref<engine::RigidBody> HelicopterModel;
    engine::Object MainRotorController;  // carries the kit's rotor spinner
    float TurnForce = 3.0f;
    float ForwardForce = 10.0f;
    float ForwardTiltForce = 20.0f;
    float TurnTiltForce = 30.0f;
    float EffectiveHeight = 100.0f;
    float turnTiltForcePercent = 1.5f;
    float Look_heigh = 0.0f;
    float Look_Lenght = 5.0f;
    float downforce = 0.0f;
    bool IsOnGround = true;
    float hTurn = 0.0f;
    float _engineForce = 0.0f;
    glm::vec2 hMove{0.0f};
    glm::vec2 hTilt{0.0f};
    bool passengerBool = false;
    static int32_t passengerSittingCount;
    int32_t passengersCounter = 0;
    static engine::Ref<HelicopterController> instance;

    float EngineForce() const { return _engineForce; }
    // Sets the main rotor to 360 degrees per second, then stores the force.
    void EngineForce(float value);

    void awake() override;
    void onEnable() override;
    void fixedUpdate() override;
    void update() override;
    void onCollisionEnter(const engine::Collision& collision) override;
    void onCollisionExit(const engine::Collision& collision) override;
    void onTriggerEnter(engine::Object other) override;
    void onDestroy() override;

    void WaitSomeForSit();
    void ControlActive();
    void positionreset();

    static constexpr float kRotorSpeed = 360.0f;
    static constexpr float kResetLift = 120.0f;

  private:
    void landOn(engine::Object zone);
    void showTakeOff(bool shown);
    void followWith(engine::Object cameraTarget);
};

}  // namespace game
