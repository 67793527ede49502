// The car kit: a drivable road car, its on-screen driving controls and its camera rig.
//
// CarController sits on an object with a RigidBody (and the car's colliders). Each physics
// step it casts one ray down from every wheel's suspension top and works a raycast-wheel
// model: a spring-damper per wheel holds the body up; each tyre pushes back against sliding
// sideways (stiff, arcade grip, saturating at `grip` times its load, so a hard turn or the
// handbrake lets it slide); the engine pushes on the driven wheels, fading out towards
// `maxSpeed`; brakes hold on every wheel. Anti-roll bars, downforce rising with speed, a
// lowered centre of mass and tyre forces acting near the centre of mass height keep it on
// its wheels in tight turns; if it does end up on its roof or side at a standstill it rights
// itself after `selfRightDelay` seconds.
//
// Input, every physics step, when `useInput` is set: axis "Vertical" is throttle (+) and
// brake (-), then reverse once the car has stopped with the brake held; axis "Horizontal"
// steers. Every live CarControls (the on-screen controls) adds its own throttle, steering and
// handbrake, so keys, touch and automation drive the car the same way. With `useInput` off
// the car takes only what setInput gives it (traffic, thieves, tests).
//
// Steering eases towards the input at `steerSpeed` per second (back to centre twice as fast)
// and the wheel angle at full input shrinks from `maxSteerAngle` at a standstill to
// `highSpeedSteerAngle` at `maxSpeed`: quick in town, calm at speed.
//
// Wheels: `wheels` names four suspension-top anchor objects (front left, front right, rear
// left, rear right), usually children of the car; without them `wheelOffsets` gives the four
// points in the car's own frame. The anchors must sit outside the car's own colliders (a ray
// that starts inside a collider of the car looks past it anyway). Optional `wheelVisuals`
// (same order) are placed on the suspension, steered and spun every frame.
//
// Handbrake: the rear wheels lock and slide (`handbrakeGrip` of their sideways hold), so the
// tail steps out; the slide stays one the driver can hold: the yaw rate is held within
// `driftYawRate` and the angle between heading and path within `driftMaxSlip`. Once the
// handbrake is off (or after any slide of more than 15 degrees, a knock included) the car
// straightens: its yaw rate is eased at `straightenRate` per second towards what the front
// wheels ask for plus a turn towards its path (`alignRate` per radian of slip), until it
// points where it goes; so it comes out of a slide instead of spinning. Ordinary cornering
// is the tyres' alone.
//
// Engine sound: an AudioSource on the car gets its pitch from the speed every frame.
//
// The on-screen controls, as touch racing games place them (reference 1920 x 1080):
//   bottom left:  two PressRelease steering buttons of at least 160 x 160, "Left" at x 60..,
//                 "Right" beside it, bound to LeftDown/LeftUp and RightDown/RightUp; or, with
//                 the steering-wheel switch on, a SteeringWheel image of about 360 x 360
//                 instead (CarControls shows one group and hides the other);
//   bottom right: the accelerator (tall, at the edge, AccelerateDown/AccelerateUp) and the
//                 brake to its left (BrakeDown/BrakeUp); an optional handbrake above the
//                 brake (HandbrakeDown/HandbrakeUp).
//
// CarCamera, on the rig object, follows a car from behind in lateUpdate: `distance` behind
// along the car's heading and `height` above, looking `lookAhead` metres ahead of the car.
// The heading it sits behind trails the car's by a short smoothing time, so in a turn the
// camera swings round the car at a fixed distance and the car never leaves the picture.
// Backed into a building, it comes in along the line to the car, `wallMargin` short of it.
// Speed shows: as the car speeds up towards `fullSpeed` the camera drops back up to
// `speedPullBack` metres further and the Camera on the rig opens its field of view by up to
// `speedFieldOfView` degrees, both eased over `speedSmoothing` seconds and back to rest
// when the car stops.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/kits.h"
#include "platform/kits/follow_camera.h"
#include "platform/script.h"
#include "platform/world.h"

namespace engine {

class RigidBody;
class AudioSource;
struct RayHit;
class CarControls;

// The road car's steering switches, one pair per world and kept for the run (not stored).
// Both off: the on-screen steering buttons. Tilt wins when both are on.
struct CarControlSettings {
    static inline const WorldValue<bool> tiltSteering{false};
    static inline const WorldValue<bool> steeringWheel{false};
    static void setTiltSteering(World& world, bool on) { tiltSteering.in(world) = on; }
    static void setSteeringWheel(World& world, bool on) { steeringWheel.in(world) = on; }

    using Steering = kits::Steering;
    static Steering steering(World& world) {
        if (tiltSteering.in(world)) return Steering::Tilt;
        return steeringWheel.in(world) ? Steering::Wheel : Steering::Buttons;
    }
};

class CarController : public Script {
  public:
    static void describe(ClassBuilder<CarController>& c);

    // Engine, brakes, steering.
    float maxSpeed = 35.0f;             // m/s forward
    float maxReverseSpeed = 8.0f;       // m/s backward
    float motorForce = 9000.0f;         // N, all driven wheels together
    float reverseForce = 5000.0f;       // N
    float brakeForce = 14000.0f;        // N, all wheels together
    float handbrakeForce = 6000.0f;     // N, rear wheels together
    float maxSteerAngle = 32.0f;        // degrees, at a standstill
    float highSpeedSteerAngle = 10.0f;  // degrees, at maxSpeed
    float steerSpeed = 4.0f;            // steering input per second
    int32_t driveWheels = 2;            // 0 front, 1 rear, 2 all four

    // Wheels and suspension.
    Array<Object> wheels;
    Array<glm::vec3> wheelOffsets;
    Array<Object> wheelVisuals;
    float wheelRadius = 0.35f;
    float suspensionLength = 0.3f;         // m of travel from full extension
    float suspensionStiffness = 35000.0f;  // N/m, each wheel
    float suspensionDamping = 3500.0f;     // N per m/s, each wheel

    // Tyres and stability.
    float grip = 1.4f;               // tyre friction coefficient (sideways and along)
    float lateralStiffness = 12.0f;  // 1/s: how quickly sideways sliding is taken out
    float handbrakeGrip = 0.5f;      // rear sideways grip while the handbrake is on
    float driftYawRate = 70.0f;      // degrees/s at most while the handbrake is on
    float driftMaxSlip = 35.0f;      // degrees between heading and path at most in a slide
    float straightenRate = 6.0f;     // 1/s: how quickly the yaw rate settles once let go
    float alignRate = 3.0f;          // 1/s: yaw towards the path per radian of slip
    float coastDrag = 0.02f;         // 1/s rolling loss along the wheels
    float engineBraking = 2.0f;      // m/s^2 of slowing with the pedals released
    float downforce = 2.5f;          // N per (m/s)^2
    float antiRoll = 8000.0f;        // N per m of compression difference across an axle
    float rollStability = 0.8f;      // 0..1: tyre forces act this far up towards the centre of mass
    // Where the centre of mass sits in the car's own frame (origin on the ground between the
    // wheels, as the default wheel offsets assume), set at start: low, so that the car stays
    // on its wheels, whatever the shape of its colliders.
    glm::vec3 centreOfMass{0.0f, 0.4f, 0.0f};
    float selfRightDelay = 2.0f;  // s on its roof or side before righting itself; 0: never

    // Engine sound pitch from standstill to maxSpeed.
    float enginePitchMin = 0.7f;
    float enginePitchMax = 2.0f;

    bool useInput = true;
    // Colliders with this tag carry no wheel: the car sinks onto them with its body, so the
    // surface's contact is felt (water).
    std::string noGroundTag;

    // External input when useInput is off: throttle -1..1 (as "Vertical"), steer -1..1.
    void setInput(float throttle, float steer, bool handbrake);

    // State, as of the last physics step.
    float forwardSpeed() const { return forwardSpeed_; }  // m/s, negative when reversing
    float throttleInput() const { return throttleIn_; }
    float steerInput() const { return steer_; }  // eased, -1..1
    int groundedWheels() const;
    bool reversing() const { return reversing_; }

    void awake() override;
    void onEnable() override { freshBody_ = true; }
    void start() override;
    void fixedUpdate() override;
    void update() override;

    struct WheelState {
        bool grounded = false;
        float distance = 0;     // from the anchor to the ground along the ray
        float compression = 0;  // m
        glm::vec3 point{0}, normal{0, 1, 0};
        float longSpeed = 0;  // m/s along the wheel
        float spin = 0;       // degrees, for the visual
    };

  private:
    // One physics step, in order: steering, pedals, suspension, anti-roll bars, tyres.
    struct Pedals {
        float drive = 0, brake = 0;  // 0..1 each; drive is negative in reverse
        float driveForce = 0;        // N, all driven wheels together
    };
    using WheelLoads = std::array<float, 4>;  // N on each wheel
    void easeSteering(float dt);
    Pedals readPedals();
    std::optional<RayHit> groundAlong(glm::vec3 origin, glm::vec3 up, float rayLength,
                                      float& distance) const;
    std::optional<RayHit> groundUnder(int i, glm::vec3 up, float rayLength, float& distance) const;
    WheelLoads suspension(RigidBody& rb, glm::vec3 up);
    void antiRollBars(RigidBody& rb, glm::vec3 up, WheelLoads& load);
    void tyres(RigidBody& rb, glm::vec3 up, glm::vec3 fwd, const Pedals& pedals,
               const WheelLoads& load, float dt);

    void gatherInput();
    void findControls();
    glm::vec3 anchor(int i) const;
    void placeVisuals();
    void selfRight(float dt);
    void holdSlide(RigidBody& rb, glm::vec3 up, glm::vec3 fwd, float dt);

    Ref<RigidBody> body_;
    Ref<AudioSource> engineSound_;
    std::vector<Ref<CarControls>> controls_;
    std::vector<WheelState> state_;
    float externalThrottle_ = 0, externalSteer_ = 0;
    bool externalHandbrake_ = false;
    float throttleIn_ = 0, steerTarget_ = 0, steer_ = 0, steerAngle_ = 0;
    bool handbrake_ = false, reversing_ = false;
    bool straightening_ = false;  // coming out of a slide
    float forwardSpeed_ = 0;
    float upsideTime_ = 0;
    bool warnedNoBody_ = false;
    bool freshBody_ = true;
};

class SteeringWheel;

// The on-screen driving controls (the object the scene's press-and-release widgets call).
// Operations: AccelerateDown/Up, BrakeDown/Up, LeftDown/Up, RightDown/Up, HandbrakeDown/Up.
// `steerButtons` (the steering buttons' group) and `wheel` (the steering wheel's object, which
// carries a SteeringWheel) are shown or hidden to match CarControlSettings every frame.
class CarControls : public Script {
  public:
    static void describe(ClassBuilder<CarControls>& c);

    Object steerButtons;
    Object wheel;
    float tiltFullAngle = 25.0f;  // degrees of device tilt for full lock

    void AccelerateDown() { accelerate_ = true; }
    void AccelerateUp() { accelerate_ = false; }
    void BrakeDown() { brake_ = true; }
    void BrakeUp() { brake_ = false; }
    void LeftDown() { left_ = true; }
    void LeftUp() { left_ = false; }
    void RightDown() { right_ = true; }
    void RightUp() { right_ = false; }
    void HandbrakeDown() { handbrake_ = true; }
    void HandbrakeUp() { handbrake_ = false; }

    // What the controls ask of the car now.
    float throttle() const { return (accelerate_ ? 1.0f : 0.0f) - (brake_ ? 1.0f : 0.0f); }
    float steer() const;
    bool handbrake() const { return handbrake_; }

    void onEnable() override { showSteering(); }
    void onDisable() override;
    void update() override { showSteering(); }

  private:
    void showSteering();
    bool accelerate_ = false, brake_ = false, left_ = false, right_ = false, handbrake_ = false;
};

// An on-screen steering wheel: an Image the player drags round. Its object's local Z angle
// follows the drag (clockwise as +steer, up to `maxAngle` degrees either way) and it springs
// back to the centre at `returnSpeed` degrees per second of real time once let go. (The UI
// lays widgets out unrotated, so the image itself turns once the UI draws that angle.)
class SteeringWheel : public Script {
  public:
    static void describe(ClassBuilder<SteeringWheel>& c);

    float maxAngle = 180.0f;
    float returnSpeed = 540.0f;

    float value() const { return maxAngle > 0 ? angle_ / maxAngle : 0.0f; }  // -1..1, + right
    float angle() const { return angle_; }                                   // degrees, clockwise
    bool held() const { return holder_.has_value(); }

    void update() override;
    void onDisable() override;

  private:
    std::optional<PointerId> holder_;
    float lastPointerAngle_ = 0;
    float angle_ = 0;
};

// The car camera rig. Camerasetting follows the active object tagged `targetTag`, or nothing
// when there is none.
class CarCamera : public FollowCamera {
  public:
    static void describe(ClassBuilder<CarCamera>& c);

    CarCamera()
        : FollowCamera({.distance = 7.0f,
                        .height = 3.0f,
                        .lookAhead = 5.0f,
                        .turnSmoothing = 0.3f,
                        .fullSpeed = 40.0f,
                        .speedPullBack = 1.5f,
                        .speedSmoothing = 0.6f}) {}

    float heightSmoothing = 0.25f;  // s the height trails bumps and ramps

    void Camerasetting() { followTagged(); }

    void lateUpdate() override;

  private:
    void placeBehind() override;

    float heightVelocity_ = 0;
};

}  // namespace engine
