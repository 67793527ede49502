// The flight kit: the flying car's controller, its user control and its follow camera.
//
// AeroplaneController flies a RigidBody. Every physics step, with the stick it was last given
// through move():
//  - thrust along the nose: throttle (eased at `throttleChangeSpeed` per second) times
//    `maxThrust` (an acceleration, m/s^2, whatever the body's mass);
//  - drag growing with the square of the speed, so full throttle settles at `maxSpeed`;
//    the air brake multiplies it by `airBrakeDrag`;
//  - lift along the car's up axis, growing with the square of the forward speed until it
//    carries the whole weight at `liftSpeed` (never more: above that speed level flight holds
//    its height, and climbing is the nose's business); banked, the lift turns the car;
//  - the flight path swings towards the nose (`aerodynamicEffect`), less so when slow, so the
//    car goes where it points;
//  - the turn rates follow the stick: roll at `rollRate`, pitch at `pitchRate`, yaw at
//    `yawRate` degrees per second at full deflection, reached within about 1/`responsiveness`
//    seconds; a banked car also turns (`bankedTurnRate` degrees per second at a 90 degree
//    bank). Control authority drops to `slowAuthority` at a standstill.
//  - auto-levelling: an axis whose stick is released (inside 0.05) eases the car back towards
//    wings level and nose level, at `autoLevel` degrees per second per degree off.
// Stick signs: roll + banks right; pitch + pushes the nose down (a stick pushed forward) and
// - pulls it up; yaw + turns right; throttle 0..1.
//
// AeroplaneUserControl picks the stick every physics step from the settings key named by
// `schemeKey` (World::prefs().getInt(key, 0)):
//   1:          roll = HorizontalInput x 1.8,  pitch = VerticalInput x -1.2
//   otherwise:  roll = axis "Mouse X" x 2,     pitch = axis "Mouse Y" x 1.2
// (HorizontalInput and VerticalInput are the kit's two values of the world, written by the
// game's arrow buttons), or, with `tiltControl` on, from the device's tilt. These are rollInput and
// pitchInput. Then comes the mobile adjustment, the same for both axes:
//   |x| inside `deadZone` reads 0 (a resting thumb is no input); the rest is rescaled to
//   start from 0 at the dead zone's edge, clamped to 1, and raised to the power
//   `responseCurve` (fine control near the centre, full deflection still reachable), keeping
//   the sign.
// Speed is the cruise setting of the world (`Cruise`, 0..1, which the game's speed slider
// writes): it asks for a cruising speed from `minCruiseSpeed` (0) to the controller's
// `maxSpeed` (1). Holding the axis `throttleAxis` (default "Vertical": W and S) moves the
// setting up or down at `cruiseChangeRate` per second. The throttle is what holds the asked
// speed in level flight, plus a share of the gap (`cruiseGain`), so the car climbs and dives
// at its speed; more than `airBrakeMargin` m/s too fast, the air brake comes on. Yaw is the
// axis `yawAxis` (default "Horizontal").
// The controller runs the stick it holds at its own physics step, so a user control that
// steps after it in the hierarchy is one step (0.02 s) late; nothing a player can feel.
//
// AutoCam follows its target from further back than the car camera (`distance` behind along
// the target's heading, `height` above), smoothing its position over `followSmoothing` seconds
// and never lagging more than `maxLag` metres behind the ideal spot. It never sits inside a
// building: it comes in along the line to the target, `wallMargin` short of the wall. Like
// the car camera it drops back (`speedPullBack` m) and widens its Camera's view
// (`speedFieldOfView` degrees) as the target speeds up to `fullSpeed`.
#pragma once

#include <string>

#include "platform/kits/follow_camera.h"
#include "platform/script.h"
#include "platform/world.h"

namespace engine {

class RigidBody;

class AeroplaneController : public Script {
  public:
    static void describe(ClassBuilder<AeroplaneController>& c);

    // The controller that started last.
    static inline Ref<AeroplaneController> inst;

    float maxThrust = 14.0f;  // m/s^2 at full throttle
    float maxSpeed = 60.0f;   // m/s at full throttle in level flight
    float liftSpeed = 18.0f;  // m/s at which the wings carry the whole weight
    float resetLift = 0.0f;   // metres positionreset lifts the car; the scene sets it
    float aerodynamicEffect = 1.5f;
    float rollRate = 110.0f;
    float pitchRate = 60.0f;
    float yawRate = 30.0f;
    float bankedTurnRate = 45.0f;
    float responsiveness = 4.0f;
    float slowAuthority = 0.35f;
    float autoLevel = 1.2f;
    float throttleChangeSpeed = 0.6f;
    float airBrakeDrag = 4.0f;
    // Forward speed given at once when the controller comes into play slower than this, so
    // a car that turns into a plane on the road is already flying (0: none).
    float launchSpeed = 0.0f;

    // The stick, kept until the next call.
    void move(float roll, float pitch, float yaw, float throttle, bool airBrakes);

    // Lifts the car `resetLift` along its own up axis (its rotation unchanged); it keeps its
    // speed along the nose and loses every other motion, falling and spinning included.
    void positionreset();

    float throttle() const { return throttle_; }
    float forwardSpeed() const { return forwardSpeed_; }
    float bankAngle() const;   // degrees, + right wing down
    float pitchAngle() const;  // degrees, + nose up

    void onEnable() override { freshBody_ = true; }
    void start() override;
    void fixedUpdate() override;
    void onDestroy() override;

  private:
    Ref<RigidBody> body_;
    bool freshBody_ = true;
    float rollIn_ = 0, pitchIn_ = 0, yawIn_ = 0, throttleIn_ = 0;
    bool airBrakes_ = false;
    float throttle_ = 0;
    float forwardSpeed_ = 0;
};

class AeroplaneUserControl : public Script {
  public:
    static void describe(ClassBuilder<AeroplaneUserControl>& c);

    // The game's arrow buttons write these; one pair per world.
    static inline const WorldValue<float> HorizontalInput{0.0f};
    static inline const WorldValue<float> VerticalInput{0.0f};
    // The cruise setting, 0..1; one per world, kept for the run.
    static inline const WorldValue<float> Cruise{0.7f};

    std::string schemeKey;
    Ref<AeroplaneController> controller;  // default: the one on this object
    std::string throttleAxis = "Vertical";
    std::string yawAxis = "Horizontal";
    float minCruiseSpeed = 25.0f;   // m/s at the lowest cruise setting
    float cruiseChangeRate = 0.5f;  // cruise setting per second while the throttle axis is held
    float cruiseGain = 3.0f;        // throttle per (gap / maxSpeed)
    float airBrakeMargin = 8.0f;    // m/s above the asked speed before the air brake helps
    bool tiltControl = false;
    float deadZone = 0.05f;
    float responseCurve = 1.5f;

    // The stick picked at the last physics step: before and after the mobile adjustment.
    float rollInput = 0, pitchInput = 0;
    float roll = 0, pitch = 0;

    static float adjust(float value, float deadZone, float responseCurve);
    // The speed the cruise setting asks for, m/s (0 without a controller).
    float cruiseSpeed() const;

    void start() override;
    void fixedUpdate() override;
};

class AutoCam : public FollowCamera {
  public:
    static void describe(ClassBuilder<AutoCam>& c);

    AutoCam()
        : FollowCamera({.distance = 12.0f,
                        .height = 4.5f,
                        .lookAhead = 4.0f,
                        .turnSmoothing = 0.5f,
                        .fullSpeed = 60.0f,
                        .speedPullBack = 3.0f,
                        .speedSmoothing = 0.8f}) {}

    float followSmoothing = 0.2f;  // s the position trails the ideal spot
    float maxLag = 6.0f;           // m

    void Flyingcam() { followTagged(); }

    void lateUpdate() override;

  private:
    void placeBehind() override;

    glm::vec3 velocity_{0};
};

}  // namespace engine
