#include "platform/kits/heli.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "platform/kits/follow.h"
#include "platform/kits/walls.h"
#include "platform/math.h"
#include "platform/physics.h"

namespace engine {

// ------------------------------------------------------------------ HeliFollowCamera

void HeliFollowCamera::describe(ClassBuilder<HeliFollowCamera>& c) {
    c.field("target", &HeliFollowCamera::target)
        .field("offset", &HeliFollowCamera::offset)
        .field("lookAhead", &HeliFollowCamera::lookAhead)
        .field("followSmoothing", &HeliFollowCamera::followSmoothing)
        .field("turnSmoothing", &HeliFollowCamera::turnSmoothing)
        .field("snapDistance", &HeliFollowCamera::snapDistance)
        .field("wallMargin", &HeliFollowCamera::wallMargin)
        .staticField("instance", &HeliFollowCamera::instance);
}

void HeliFollowCamera::onEnable() {
    instance = Ref<HeliFollowCamera>(&world(), id());
}

void HeliFollowCamera::onDestroy() {
    if (instance.worldPtr() == &world() && instance.id() == id()) instance = {};
}

glm::vec3 HeliFollowCamera::spot(float yaw) const {
    glm::vec3 ahead = kits::headingDirection(yaw);
    glm::vec3 right{ahead.z, 0.0f, -ahead.x};
    return target.position() + right * offset.x + glm::vec3(0, offset.y, 0) + ahead * offset.z;
}

// Bodies in between (the helicopter, missiles, opponents) are looked past.
glm::vec3 HeliFollowCamera::clearOfWalls(glm::vec3 wanted) const {
    return kits::clearOfWalls(world(), target.position(), wanted, wallMargin);
}

void HeliFollowCamera::setTarget(Object newTarget) {
    target = newTarget.withLabel("target");
    if (!target) return;
    float yaw = kits::headingOf(target.forward(), yaw_);
    // A nearby new target (another mount on the same helicopter) is glided to.
    placed_ = placed_ && distance(object().position(), spot(yaw)) <= snapDistance;
    if (!placed_) snap();
}

void HeliFollowCamera::snap() {
    yaw_ = kits::headingOf(target.forward(), yaw_);
    velocity_ = glm::vec3(0);
    object().setPosition(clearOfWalls(spot(yaw_)));
    object().lookAt(target.position() + kits::headingDirection(yaw_) * lookAhead);
    placed_ = true;
}

void HeliFollowCamera::lateUpdate() {
    object().setPosition(object().position() - shakeOffset_);
    shakeOffset_ = glm::vec3(0);
    if (!target) return;
    if (!placed_) {
        snap();
        return;
    }
    const float dt = static_cast<float>(time().deltaTime);
    yaw_ = kits::approachAngle(yaw_, kits::headingOf(target.forward(), yaw_), turnSmoothing, dt);
    glm::vec3 wanted = clearOfWalls(spot(yaw_));
    glm::vec3 pos = smoothDamp(object().position(), wanted, velocity_, followSmoothing, dt);
    object().setPosition(clearOfWalls(pos));
    object().lookAt(target.position() + kits::headingDirection(yaw_) * lookAhead);
    shakeOffset_ = shake_.step(dt);
    object().setPosition(object().position() + shakeOffset_);
}

// ------------------------------------------------------------------ RotorSpinner

// Rotations by the exact angles they were made from, so that rotors turning in step (the
// same speed, switched on together: the props of a squadron) work each one out once.
struct RotorTurns {
    struct Entry {
        glm::vec3 angles{0.0f};
        glm::quat turn{1.0f, 0.0f, 0.0f, 0.0f};
        bool used = false;
    };
    std::array<Entry, 32> entries{};

    glm::quat of(glm::vec3 angles) {
        uint32_t bits[3];
        std::memcpy(bits, &angles, sizeof bits);
        uint32_t h = bits[0] * 0x9E3779B1u ^ bits[1] * 0x85EBCA77u ^ bits[2] * 0xC2B2AE3Du;
        Entry& e = entries[h >> 27];
        if (!e.used || std::memcmp(&e.angles, &angles, sizeof angles) != 0) {
            e.angles = angles;
            e.turn = eulerToQuat(angles);
            e.used = true;
        }
        return e.turn;
    }
};

const WorldValue<RotorTurns> RotorSpinner::turns_;

void RotorSpinner::describe(ClassBuilder<RotorSpinner>& c) {
    c.field("speed", &RotorSpinner::speed)
        .field("axis", &RotorSpinner::axis)
        .op("setSpeed", &RotorSpinner::setSpeed)
        .check([](const RotorSpinner& r) -> std::string {
            if (r.axis < 0 || r.axis > 2)
                return "axis is 0 (X), 1 (Y) or 2 (Z), not " + std::to_string(r.axis);
            return {};
        });
}

void RotorSpinner::setSpeed(float degreesPerSecond) {
    speed = std::isfinite(degreesPerSecond) ? std::clamp(degreesPerSecond, 0.0f, kMaxSpeed) : 0.0f;
}

void RotorSpinner::awake() {
    setSpeed(speed);
    worldTurns_ = &turns_.in(world());
}

void RotorSpinner::update() {
    setSpeed(speed);  // a value written straight into the field is held to the limits too
    Object self = object();
    // Angles are re-read only when something else has turned the object, so the Euler
    // round trip never drifts the two angles the spinner leaves alone.
    if (!wrote_ || self.localRotation() != written_) angles_ = self.localEulerAngles();
    int a = std::clamp(axis, 0, 2);
    angles_[a] = std::fmod(angles_[a] + speed * static_cast<float>(time().deltaTime), 360.0f);
    // Held still (a paused game, a stopped rotor), the angles give the rotation they gave.
    if (!turnedValid_ || std::memcmp(&angles_, &turnedAngles_, sizeof angles_) != 0) {
        turned_ = (worldTurns_ ? *worldTurns_ : turns_.in(world())).of(angles_);
        turnedAngles_ = angles_;
        turnedValid_ = true;
    }
    self.setLocalRotation(turned_);
    written_ = glm::normalize(turned_);  // what the object stores of a rotation set
    wrote_ = true;
}

}  // namespace engine
