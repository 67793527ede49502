// The helicopter kit: its follow camera and the rotor spinner.
//
// HeliFollowCamera: one live camera the game reaches through `instance` (the one enabled
// last). It sits at `offset` from its target, measured along the target's heading (x right,
// y up, z ahead; by default behind and above) and looks at the point `lookAhead` metres ahead
// of the target, which gives the slight downward look. Position and heading trail over
// `followSmoothing` and `turnSmoothing` seconds (lateUpdate); a new target more than
// `snapDistance` metres away is jumped to rather than flown to. A target that is itself a
// camera mount works too: give an offset of zero. The camera never sits inside a building:
// when a static collider lies between the target and the camera's spot, the camera comes in
// to `wallMargin` metres in front of it (bodies, such as the helicopter itself, are ignored).
//
// RotorSpinner turns its object about one local axis (`axis` 0 X, 1 Y, 2 Z) at `speed`
// degrees per second of game time, limited to 0..3000 (the setter clamps, and so does loading
// a scene value outside); the other two local Euler angles stay as they were.
#pragma once

#include "platform/kits/follow.h"
#include "platform/script.h"
#include "platform/world.h"

namespace engine {

class HeliFollowCamera : public Script {
  public:
    static void describe(ClassBuilder<HeliFollowCamera>& c);

    static inline Ref<HeliFollowCamera> instance;

    Object target;
    glm::vec3 offset{0.0f, 4.0f, -10.0f};
    float lookAhead = 6.0f;
    float followSmoothing = 0.25f;
    float turnSmoothing = 0.4f;
    float snapDistance = 40.0f;
    float wallMargin = 0.8f;

    void setTarget(Object newTarget);
    void snap();
    // A short kick of up to `amount` metres that decays over `seconds` (a hit felt).
    void shake(float amount, float seconds) { shake_.start(amount, seconds); }

    void onEnable() override;
    void lateUpdate() override;
    void onDestroy() override;

  private:
    glm::vec3 spot(float yaw) const;
    glm::vec3 clearOfWalls(glm::vec3 wanted) const;
    float yaw_ = 0;
    glm::vec3 velocity_{0};
    bool placed_ = false;
    kits::CameraShake shake_;
    glm::vec3 shakeOffset_{0};  // this frame's, taken off before the next follow step
};

// Rotations of rotor angles already worked out in a world (defined with the spinner).
struct RotorTurns;

class RotorSpinner : public Script {
  public:
    static void describe(ClassBuilder<RotorSpinner>& c);

    static constexpr float kMaxSpeed = 3000.0f;

    float speed = 0.0f;  // degrees per second, 0..3000
    int32_t axis = 1;

    void setSpeed(float degreesPerSecond);
    float getSpeed() const { return speed; }

    void awake() override;
    void update() override;

  private:
    bool wrote_ = false;
    glm::quat written_{1, 0, 0, 0};
    glm::vec3 angles_{0};
    glm::vec3 turnedAngles_{0};  // the angles `turned_` was made from
    glm::quat turned_{1, 0, 0, 0};
    bool turnedValid_ = false;
    static const WorldValue<RotorTurns> turns_;
    RotorTurns* worldTurns_ = nullptr;  // this world's, which outlives its scripts
};

}  // namespace engine
