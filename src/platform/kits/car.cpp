#include "platform/kits/car.h"

#include <algorithm>
#include <cmath>

#include "platform/audio.h"
#include "platform/kits/follow.h"
#include "platform/kits/tilt.h"
#include "platform/kits/walls.h"
#include "platform/math.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace engine {

namespace {

constexpr float kGravity = 9.81f;
constexpr float kInputDeadZone = 0.05f;
constexpr float kStoppedSpeed = 0.5f;  // m/s: below this the brake turns into reverse
constexpr float kSlidingSlip = 15.0f;  // degrees between heading and path: the car slides

// Front left, front right, rear left, rear right, with the car's origin at ground level.
const glm::vec3 kDefaultOffsets[4] = {
    {-0.8f, 0.4f, 1.3f}, {0.8f, 0.4f, 1.3f}, {-0.8f, 0.4f, -1.3f}, {0.8f, 0.4f, -1.3f}};

bool isFront(int wheel) {
    return wheel < 2;
}

float signOf(float v) {
    return v > 0 ? 1.0f : (v < 0 ? -1.0f : 0.0f);
}

std::string fourOrNone(const char* field, int size) {
    if (size == 0 || size == 4) return {};
    return std::string(field) + " needs four entries (front left, front right, rear left, rear " +
           "right) or none, not " + std::to_string(size);
}

}  // namespace

// ------------------------------------------------------------------ CarController

void CarController::describe(ClassBuilder<CarController>& c) {
    c.field("maxSpeed", &CarController::maxSpeed)
        .field("maxReverseSpeed", &CarController::maxReverseSpeed)
        .field("motorForce", &CarController::motorForce)
        .field("reverseForce", &CarController::reverseForce)
        .field("brakeForce", &CarController::brakeForce)
        .field("handbrakeForce", &CarController::handbrakeForce)
        .field("maxSteerAngle", &CarController::maxSteerAngle)
        .field("highSpeedSteerAngle", &CarController::highSpeedSteerAngle)
        .field("steerSpeed", &CarController::steerSpeed)
        .field("driveWheels", &CarController::driveWheels)
        .field("wheels", &CarController::wheels)
        .field("wheelOffsets", &CarController::wheelOffsets)
        .field("wheelVisuals", &CarController::wheelVisuals)
        .field("wheelRadius", &CarController::wheelRadius)
        .field("suspensionLength", &CarController::suspensionLength)
        .field("suspensionStiffness", &CarController::suspensionStiffness)
        .field("suspensionDamping", &CarController::suspensionDamping)
        .field("grip", &CarController::grip)
        .field("lateralStiffness", &CarController::lateralStiffness)
        .field("handbrakeGrip", &CarController::handbrakeGrip)
        .field("driftYawRate", &CarController::driftYawRate)
        .field("driftMaxSlip", &CarController::driftMaxSlip)
        .field("straightenRate", &CarController::straightenRate)
        .field("alignRate", &CarController::alignRate)
        .field("coastDrag", &CarController::coastDrag)
        .field("engineBraking", &CarController::engineBraking)
        .field("downforce", &CarController::downforce)
        .field("antiRoll", &CarController::antiRoll)
        .field("rollStability", &CarController::rollStability)
        .field("centreOfMass", &CarController::centreOfMass)
        .field("selfRightDelay", &CarController::selfRightDelay)
        .field("enginePitchMin", &CarController::enginePitchMin)
        .field("enginePitchMax", &CarController::enginePitchMax)
        .field("useInput", &CarController::useInput)
        .field("noGroundTag", &CarController::noGroundTag)
        .check([](const CarController& car) { return fourOrNone("wheels", car.wheels.size()); })
        .check([](const CarController& car) {
            return fourOrNone("wheelOffsets", car.wheelOffsets.size());
        })
        .check([](const CarController& car) {
            return fourOrNone("wheelVisuals", car.wheelVisuals.size());
        })
        .check([](const CarController& car) -> std::string {
            if (car.driveWheels < 0 || car.driveWheels > 2)
                return "driveWheels is 0 (front), 1 (rear) or 2 (all), not " +
                       std::to_string(car.driveWheels);
            if (car.maxSpeed <= 0 || car.wheelRadius <= 0 || car.suspensionLength <= 0)
                return "maxSpeed, wheelRadius and suspensionLength must be above zero";
            return {};
        });
}

void CarController::setInput(float throttle, float steer, bool handbrake) {
    externalThrottle_ = std::clamp(throttle, -1.0f, 1.0f);
    externalSteer_ = std::clamp(steer, -1.0f, 1.0f);
    externalHandbrake_ = handbrake;
}

int CarController::groundedWheels() const {
    return static_cast<int>(std::count_if(state_.begin(), state_.end(),
                                          [](const WheelState& w) { return w.grounded; }));
}

void CarController::awake() {
    state_.assign(4, WheelState{});
}

void CarController::findControls() {
    controls_.clear();
    if (!useInput) return;
    if (const ClassInfo* info = world().registry().of<CarControls>())
        for (Component* c : world().liveInstances(*info))
            controls_.push_back(Ref<CarControls>(&world(), c->id()));
}

void CarController::start() {
    findControls();
    body_ = object().get<RigidBody>();
    engineSound_ = object().get<AudioSource>();
    if (body_) {
        body_->setSleepAllowed(false);
        body_->setCenterOfMass(centreOfMass);
    }
}

glm::vec3 CarController::anchor(int i) const {
    if (!wheels.empty()) return wheels[i].position();
    glm::vec3 local = wheelOffsets.empty() ? kDefaultOffsets[i] : wheelOffsets[i];
    return glm::vec3(object().localToWorld() * glm::vec4(local, 1.0f));
}

void CarController::gatherInput() {
    float throttle = externalThrottle_, steer = externalSteer_;
    bool handbrake = externalHandbrake_;
    if (useInput) {
        const Input& in = world().input();
        throttle = in.axis(axes::Vertical);
        steer = in.axis(axes::Horizontal);
        handbrake = false;
        for (const Ref<CarControls>& ref : controls_) {
            const CarControls* controls = ref.get();
            if (!controls || !controls->live()) continue;
            throttle += controls->throttle();
            steer += controls->steer();
            handbrake = handbrake || controls->handbrake();
        }
    }
    throttleIn_ = std::clamp(throttle, -1.0f, 1.0f);
    steerTarget_ = std::clamp(steer, -1.0f, 1.0f);
    handbrake_ = handbrake;
}

void CarController::fixedUpdate() {
    if (!body_) {
        if (!warnedNoBody_)
            world().log().line("CarController on '" + object().name() + "' has no RigidBody");
        warnedNoBody_ = true;
        return;
    }
    // A body that has just come into the simulation is posed at the start of its first step;
    // forces added before then would act about a stale centre, so that step adds none.
    if (freshBody_) {
        freshBody_ = false;
        return;
    }
    RigidBody& rb = *body_;
    const float dt = static_cast<float>(time().fixedDeltaTime);
    gatherInput();

    const glm::quat rot = object().rotation();
    const glm::vec3 up = rot * glm::vec3(0, 1, 0);
    const glm::vec3 fwd = rot * glm::vec3(0, 0, 1);
    forwardSpeed_ = glm::dot(rb.velocity(), fwd);

    easeSteering(dt);
    const Pedals pedals = readPedals();
    WheelLoads load = suspension(rb, up);
    antiRollBars(rb, up, load);
    tyres(rb, up, fwd, pedals, load, dt);

    if (groundedWheels() > 0 && downforce > 0)
        rb.addForce(-up * downforce * forwardSpeed_ * forwardSpeed_);
    holdSlide(rb, up, fwd, dt);

    selfRight(dt);
}

// Steering eases in, and back to the centre twice as fast; the lock narrows with speed.
void CarController::easeSteering(float dt) {
    float rate =
        steerSpeed *
        (std::abs(steerTarget_) < std::abs(steer_) || steerTarget_ * steer_ < 0 ? 2.0f : 1.0f);
    steer_ = moveTowards(steer_, steerTarget_, rate * dt);
    float speedShare = clamp01(std::abs(forwardSpeed_) / maxSpeed);
    steerAngle_ = steer_ * lerp(maxSteerAngle, highSpeedSteerAngle, speedShare);
}

// Throttle against the direction of travel brakes; the brake held at a standstill reverses.
CarController::Pedals CarController::readPedals() {
    Pedals p;
    if (throttleIn_ > kInputDeadZone) {
        if (forwardSpeed_ < -kStoppedSpeed)
            p.brake = throttleIn_;
        else
            p.drive = throttleIn_;
    } else if (throttleIn_ < -kInputDeadZone) {
        if (forwardSpeed_ > kStoppedSpeed)
            p.brake = -throttleIn_;
        else
            p.drive = throttleIn_;
    } else if (std::abs(forwardSpeed_) < kStoppedSpeed) {
        p.brake = 1.0f;  // parked: no creeping
    }
    reversing_ = p.drive < 0;
    if (p.drive > 0) {
        float taper = clamp01((1.0f - forwardSpeed_ / maxSpeed) * 6.0f);
        p.driveForce = p.drive * motorForce * taper;
    } else if (p.drive < 0) {
        float taper = clamp01((1.0f + forwardSpeed_ / std::max(0.1f, maxReverseSpeed)) * 4.0f);
        p.driveForce = p.drive * reverseForce * taper;
    }
    return p;
}

// Where a ray from `origin` along -`up` meets the ground within `rayLength`, and how far
// along the ray that is. The car's own colliders never hold it up, nor do surfaces the wheels
// sink into (water): the ray looks past them.
std::optional<RayHit> CarController::groundAlong(glm::vec3 origin, glm::vec3 up, float rayLength,
                                                 float& distance) const {
    const glm::vec3 dir = -up;
    float travelled = 0;
    for (int tries = 0; tries < 3; ++tries) {
        std::optional<RayHit> hit = raycast(world(), origin, dir, rayLength - travelled);
        if (!hit) return std::nullopt;
        bool sinks = !noGroundTag.empty() && hit->object.compareTag(noGroundTag);
        if (!(hit->body == object()) && !sinks) {
            distance = travelled + hit->distance;
            return hit;
        }
        travelled += hit->distance + 0.01f;
        origin = hit->point + dir * 0.01f;
    }
    return std::nullopt;
}

// Where wheel `i`'s ray meets the ground, as a distance from its anchor. A car shoved down
// onto its belly (a knock from above can do that) has its anchors at or under the ground,
// where a ray from the anchor finds nothing: then the ground is looked for above the anchor,
// and a buried wheel reads a negative distance, so its spring is squeezed past its travel and
// lifts the car back onto its wheels. Only while the car is the right way up.
std::optional<RayHit> CarController::groundUnder(int i, glm::vec3 up, float rayLength,
                                                 float& distance) const {
    const glm::vec3 origin = anchor(i);
    if (auto hit = groundAlong(origin, up, rayLength, distance)) return hit;
    if (up.y < 0.5f) return std::nullopt;
    float fromAbove = 0;
    auto hit = groundAlong(origin + up * rayLength, up, rayLength, fromAbove);
    if (!hit) return std::nullopt;
    distance = fromAbove - rayLength;
    return hit;
}

// Each wheel's spring and damper pushes the body up at its contact; the loads it returns
// are what the tyres can grip with.
CarController::WheelLoads CarController::suspension(RigidBody& rb, glm::vec3 up) {
    const float rayLength = suspensionLength + wheelRadius;
    WheelLoads load{};
    for (int i = 0; i < 4; ++i) {
        WheelState& w = state_[static_cast<size_t>(i)];
        float distance = rayLength;
        std::optional<RayHit> hit = groundUnder(i, up, rayLength, distance);
        if (!hit) {
            w.grounded = false;
            w.distance = rayLength;
            w.compression = 0;
            continue;
        }
        w.grounded = true;
        w.distance = distance;
        w.compression = std::max(0.0f, rayLength - w.distance);
        w.point = hit->point;
        w.normal = hit->normal;
        float closing = glm::dot(rb.pointVelocity(w.point), up);
        float& l = load[static_cast<size_t>(i)];
        l = std::max(0.0f, suspensionStiffness * w.compression - suspensionDamping * closing);
        rb.addForceAtPosition(up * l, w.point);
    }
    return load;
}

// Anti-roll bars: the more compressed side of an axle is pushed up, the other pulled down.
void CarController::antiRollBars(RigidBody& rb, glm::vec3 up, WheelLoads& load) {
    for (size_t axle = 0; axle < 2; ++axle) {
        size_t l = axle * 2, r = l + 1;
        float f = antiRoll * (state_[l].compression - state_[r].compression);
        if (state_[l].grounded) {
            rb.addForceAtPosition(up * f, state_[l].point);
            load[l] = std::max(0.0f, load[l] + f);
        }
        if (state_[r].grounded) {
            rb.addForceAtPosition(-up * f, state_[r].point);
            load[r] = std::max(0.0f, load[r] - f);
        }
    }
}

// Each grounded tyre: sideways hold, rolling loss, drive, brakes and the handbrake, all
// within the grip its load gives.
void CarController::tyres(RigidBody& rb, glm::vec3 up, glm::vec3 fwd, const Pedals& pedals,
                          const WheelLoads& load, float dt) {
    const int drivenCount = driveWheels == 2 ? 4 : 2;
    const glm::vec3 com = rb.worldCenterOfMass();
    const glm::quat steerRot = glm::angleAxis(glm::radians(steerAngle_), up);
    for (int i = 0; i < 4; ++i) {
        WheelState& w = state_[static_cast<size_t>(i)];
        if (!w.grounded) continue;
        glm::vec3 n = glm::length(w.normal) > 0.5f ? glm::normalize(w.normal) : up;
        glm::vec3 wheelFwd = isFront(i) ? steerRot * fwd : fwd;
        glm::vec3 along = wheelFwd - n * glm::dot(wheelFwd, n);
        if (glm::length(along) < 1e-4f) continue;
        along = glm::normalize(along);
        glm::vec3 side = glm::cross(n, along);  // the wheel's right on the ground

        glm::vec3 pv = rb.pointVelocity(w.point);
        float vLong = glm::dot(pv, along);
        float vLat = glm::dot(pv, side);
        w.longSpeed = vLong;
        float loadMass = load[static_cast<size_t>(i)] / kGravity;
        bool rear = !isFront(i);
        bool lockedRear = rear && handbrake_;

        float fLat = -vLat * lateralStiffness * loadMass;
        float fLong = -vLong * coastDrag * loadMass;
        bool driven = driveWheels == 2 || (driveWheels == 0) == isFront(i);
        if (driven && !lockedRear) fLong += pedals.driveForce / static_cast<float>(drivenCount);
        // Brakes never push the car back the other way within a step.
        float stopForce = std::abs(vLong) * loadMass / dt;
        if (pedals.brake > 0)
            fLong -= signOf(vLong) * std::min(brakeForce * 0.25f * pedals.brake, stopForce);
        if (pedals.drive == 0 && pedals.brake == 0)
            fLong -= signOf(vLong) * std::min(engineBraking * loadMass, stopForce);
        if (lockedRear) fLong -= signOf(vLong) * std::min(handbrakeForce * 0.5f, stopForce);

        float limit = grip * load[static_cast<size_t>(i)];
        if (lockedRear) {
            // A locked wheel slides: little sideways hold.
            fLat = std::clamp(fLat, -limit * handbrakeGrip, limit * handbrakeGrip);
        }
        float total = std::hypot(fLat, fLong);
        if (total > limit && total > 0) {
            fLat *= limit / total;
            fLong *= limit / total;
        }
        glm::vec3 at = w.point + up * (glm::dot(com - w.point, up) * clamp01(rollStability));
        rb.addForceAtPosition(side * fLat + along * fLong, at);
    }
}

// Keeps a slide one the driver can hold, and straightens the car once the handbrake is off
// (or after any slide, a knock included); only on the ground, rolling forwards. Ordinary
// cornering is left to the tyres.
void CarController::holdSlide(RigidBody& rb, glm::vec3 up, glm::vec3 fwd, float dt) {
    constexpr float kSlideSpeed = 3.0f;  // m/s: slower than this the tyres alone decide
    glm::vec3 v = rb.velocity();
    v -= up * glm::dot(v, up);
    const float speed = glm::length(v);
    if (groundedWheels() < 2 || speed < kSlideSpeed || forwardSpeed_ < kSlideSpeed) {
        straightening_ = false;
        return;
    }
    // Slip, radians: + when the car travels to the right of where it points.
    const glm::vec3 right = glm::cross(up, fwd);
    const float slip = std::atan2(glm::dot(v, right), glm::dot(v, fwd));
    glm::vec3 w = rb.angularVelocity();
    const float yaw = glm::dot(w, up);  // rad/s, + turning right
    float wanted = yaw;
    if (handbrake_) {
        straightening_ = true;  // from the moment it is let go
        const float cap = glm::radians(driftYawRate);
        wanted = std::clamp(yaw, -cap, cap);
        // Past the largest slip, the car turns no further away from its path.
        const float maxSlip = glm::radians(driftMaxSlip);
        if (std::abs(slip) > maxSlip && yaw * slip < 0)
            wanted = yaw * clamp01(1.0f - (std::abs(slip) - maxSlip) / glm::radians(10.0f));
    } else {
        if (std::abs(slip) > glm::radians(kSlidingSlip)) straightening_ = true;
        if (!straightening_) return;
        // What the front wheels ask for on the path the car takes (a bicycle's turn), and a
        // turn towards the path while the car still slides.
        float wheelbase = glm::length((anchor(0) + anchor(1)) - (anchor(2) + anchor(3))) * 0.5f;
        float steered = speed * std::tan(glm::radians(steerAngle_)) / std::max(0.5f, wheelbase);
        float target = steered + alignRate * slip;
        wanted = yaw + (target - yaw) * clamp01(straightenRate * dt);
        // Straight again: pointing where it goes, turning as the wheels ask.
        if (std::abs(slip) < glm::radians(1.5f) && std::abs(yaw - steered) < glm::radians(3.0f))
            straightening_ = false;
    }
    if (wanted != yaw) rb.setAngularVelocity(w + up * (wanted - yaw));
}

void CarController::selfRight(float dt) {
    if (selfRightDelay <= 0 || !body_) return;
    glm::vec3 up = object().up();
    bool stuck = up.y < 0.3f && groundedWheels() < 2 && glm::length(body_->velocity()) < 3.0f;
    upsideTime_ = stuck ? upsideTime_ + dt : 0.0f;
    if (upsideTime_ < selfRightDelay) return;
    upsideTime_ = 0;
    float yaw = kits::headingOf(object().forward(), kits::headingOf(-up, 0.0f));
    object().setPosition(object().position() + glm::vec3(0, 1.5f, 0));
    object().setRotation(eulerToQuat({0, yaw, 0}));
    body_->setVelocity({0, 0, 0});
    body_->setAngularVelocity({0, 0, 0});
}

void CarController::placeVisuals() {
    if (wheelVisuals.empty()) return;
    const float dt = static_cast<float>(time().deltaTime);
    const glm::quat rot = object().rotation();
    const glm::vec3 up = rot * glm::vec3(0, 1, 0);
    for (int i = 0; i < 4; ++i) {
        Object visual = wheelVisuals[i];
        if (!visual) continue;
        WheelState& w = state_[i];
        float travel = std::min(w.grounded ? w.distance : suspensionLength + wheelRadius,
                                suspensionLength + wheelRadius);
        w.spin = std::fmod(w.spin + glm::degrees(w.longSpeed / wheelRadius) * dt, 360.0f);
        visual.setPosition(anchor(i) - up * (travel - wheelRadius));
        float steer = isFront(i) ? steerAngle_ : 0.0f;
        visual.setRotation(rot * eulerToQuat({w.spin, steer, 0}));
    }
}

void CarController::update() {
    findControls();  // once a frame, not every physics step
    if (!body_) return;
    placeVisuals();
    if (engineSound_) {
        float share = clamp01(std::abs(forwardSpeed_) / maxSpeed);
        engineSound_->setPitch(lerp(enginePitchMin, enginePitchMax, share) +
                               0.1f * std::max(0.0f, throttleIn_));
    }
}

// ------------------------------------------------------------------ CarControls

void CarControls::describe(ClassBuilder<CarControls>& c) {
    c.field("steerButtons", &CarControls::steerButtons)
        .field("wheel", &CarControls::wheel)
        .field("tiltFullAngle", &CarControls::tiltFullAngle)
        .worldField("tiltSteering", &CarControlSettings::tiltSteering)
        .worldField("steeringWheel", &CarControlSettings::steeringWheel)
        .op("AccelerateDown", &CarControls::AccelerateDown)
        .op("AccelerateUp", &CarControls::AccelerateUp)
        .op("BrakeDown", &CarControls::BrakeDown)
        .op("BrakeUp", &CarControls::BrakeUp)
        .op("LeftDown", &CarControls::LeftDown)
        .op("LeftUp", &CarControls::LeftUp)
        .op("RightDown", &CarControls::RightDown)
        .op("RightUp", &CarControls::RightUp)
        .op("HandbrakeDown", &CarControls::HandbrakeDown)
        .op("HandbrakeUp", &CarControls::HandbrakeUp);
}

float CarControls::steer() const {
    switch (CarControlSettings::steering(world())) {
        case CarControlSettings::Steering::Tilt:
            return DeviceTilt::steer(world(), tiltFullAngle);
        case CarControlSettings::Steering::Wheel: {
            if (!wheel) return 0.0f;
            auto w = wheel.get<SteeringWheel>();
            return w && w->live() ? w->value() : 0.0f;
        }
        case CarControlSettings::Steering::Buttons:
            break;
    }
    return (right_ ? 1.0f : 0.0f) - (left_ ? 1.0f : 0.0f);
}

void CarControls::showSteering() {
    auto mode = CarControlSettings::steering(world());
    auto show = [](Object o, bool on) {
        if (o && o.activeSelf() != on) o.setActive(on);
    };
    show(steerButtons, mode == CarControlSettings::Steering::Buttons);
    show(wheel, mode == CarControlSettings::Steering::Wheel);
}

void CarControls::onDisable() {
    accelerate_ = brake_ = left_ = right_ = handbrake_ = false;
}

// ------------------------------------------------------------------ SteeringWheel

void SteeringWheel::describe(ClassBuilder<SteeringWheel>& c) {
    c.field("maxAngle", &SteeringWheel::maxAngle).field("returnSpeed", &SteeringWheel::returnSpeed);
}

void SteeringWheel::update() {
    UiSystem* ui = world().subsystem<UiSystem>();
    std::optional<UiRect> rect = ui ? ui->rectOf(object()) : std::nullopt;
    const auto& pointers = world().input().pointers();
    // The pointer's angle about the wheel's centre, counter-clockwise on screen; nullopt at
    // the hub, where the angle means nothing.
    auto angleOf = [&](glm::vec2 p) -> std::optional<float> {
        glm::vec2 d = p - rect->centre();
        if (glm::length(d) < 0.1f * 0.5f * std::min(rect->w, rect->h)) return std::nullopt;
        return glm::degrees(std::atan2(-d.y, d.x));
    };
    auto onWheel = [&](glm::vec2 p) {
        if (!rect || !rect->contains(p)) return false;
        for (Object o = ui->hitTest(p); o; o = o.parent())
            if (o == object()) return true;
        return false;
    };

    if (holder_) {
        auto it = std::find_if(pointers.begin(), pointers.end(),
                               [&](const PointerInfo& p) { return p.id == *holder_; });
        if (it == pointers.end() || !it->held || !rect) {
            holder_.reset();
        } else if (auto a = angleOf(it->position)) {
            // Clockwise drags steer right.
            angle_ =
                std::clamp(angle_ - kits::wrapAngle(*a - lastPointerAngle_), -maxAngle, maxAngle);
            lastPointerAngle_ = *a;
        }
    }
    if (!holder_ && rect) {
        for (const PointerInfo& p : pointers) {
            if (!p.pressed || !p.held || !onWheel(p.position)) continue;
            holder_ = p.id;
            lastPointerAngle_ = angleOf(p.position).value_or(90.0f);
            break;
        }
    }
    if (!holder_)
        angle_ =
            moveTowards(angle_, 0.0f, returnSpeed * static_cast<float>(time().unscaledDeltaTime));
    object().setLocalEulerAngles({0, 0, -angle_});
}

void SteeringWheel::onDisable() {
    holder_.reset();
    angle_ = 0;
    object().setLocalEulerAngles({0, 0, 0});
}

// ------------------------------------------------------------------ CarCamera

void CarCamera::describe(ClassBuilder<CarCamera>& c) {
    describeShared(c);
    c.field("heightSmoothing", &CarCamera::heightSmoothing)
        .op("Camerasetting", &CarCamera::Camerasetting);
}

void CarCamera::placeBehind() {
    heightVelocity_ = 0;
    glm::vec3 pos = target.position() - kits::headingDirection(yaw_) * distance;
    pos.y = target.position().y + height;
    // The line to the wall starts at the look height: from the car's base it would meet
    // the road.
    const glm::vec3 eye = target.position() + glm::vec3(0, lookHeight, 0);
    object().setPosition(kits::clearOfWalls(world(), eye, pos, wallMargin));
    object().lookAt(target.position() + kits::headingDirection(yaw_) * lookAhead +
                    glm::vec3(0, lookHeight, 0));
}

void CarCamera::lateUpdate() {
    const float dt = static_cast<float>(time().deltaTime);
    if (!stepFollow(dt)) return;
    glm::vec3 carPos = target.position();
    glm::vec3 heading = kits::headingDirection(yaw_);
    glm::vec3 pos = carPos - heading * followDistance();
    float y = object().position().y;
    pos.y = smoothDamp(y, carPos.y + height, heightVelocity_, heightSmoothing, dt);
    // However the height lags, the car stays within a camera length of the ideal spot.
    pos.y =
        std::clamp(pos.y, carPos.y + height - distance * 0.5f, carPos.y + height + distance * 0.5f);
    // Backed into a wall, the camera comes in along the line to the car.
    object().setPosition(
        kits::clearOfWalls(world(), carPos + glm::vec3(0, lookHeight, 0), pos, wallMargin));
    glm::vec3 carHeading = kits::headingDirection(kits::headingOf(target.forward(), yaw_));
    object().lookAt(carPos + carHeading * lookAhead + glm::vec3(0, lookHeight, 0));
    applyShake(dt);
}

}  // namespace engine
