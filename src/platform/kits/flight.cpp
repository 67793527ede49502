/*
 * Flies a physics body as an aeroplane, turns the player's input into its stick and throttle, and
 * trails it with a camera. Each physics step the user control shapes roll and pitch, works out a
 * throttle from the world's cruise setting and hands both to move(), which only stores them; the
 * controller turns them into velocity, forces and turn rates in its own fixedUpdate. The speed
 * measured there goes back through forwardSpeed(), so throttle and air brake correct themselves
 * from step to step. The camera runs apart from this loop, once a frame in lateUpdate, working
 * from the target's pose.
 */
#include "platform/kits/flight.h"

#include <algorithm>
#include <cmath>

#include "platform/kits/follow.h"
#include "platform/kits/tilt.h"
#include "platform/kits/walls.h"
#include "platform/math.h"
#include "platform/physics.h"
#include "platform/render.h"

namespace engine {

namespace {
constexpr float kReleased = 0.05f;  // a stick inside this is let go: auto-level that axis
}

// ------------------------------------------------------------------ AeroplaneController

void AeroplaneController::describe(ClassBuilder<AeroplaneController>& c) {
    c.field("maxThrust", &AeroplaneController::maxThrust)
        .field("maxSpeed", &AeroplaneController::maxSpeed)
        .field("liftSpeed", &AeroplaneController::liftSpeed)
        .field("resetLift", &AeroplaneController::resetLift)
        .field("aerodynamicEffect", &AeroplaneController::aerodynamicEffect)
        .field("rollRate", &AeroplaneController::rollRate)
        .field("pitchRate", &AeroplaneController::pitchRate)
        .field("yawRate", &AeroplaneController::yawRate)
        .field("bankedTurnRate", &AeroplaneController::bankedTurnRate)
        .field("responsiveness", &AeroplaneController::responsiveness)
        .field("slowAuthority", &AeroplaneController::slowAuthority)
        .field("autoLevel", &AeroplaneController::autoLevel)
        .field("throttleChangeSpeed", &AeroplaneController::throttleChangeSpeed)
        .field("airBrakeDrag", &AeroplaneController::airBrakeDrag)
        .field("launchSpeed", &AeroplaneController::launchSpeed)
        .staticField("inst", &AeroplaneController::inst)
        .op("positionreset", &AeroplaneController::positionreset)
        .check([](const AeroplaneController& a) -> std::string {
            // Both are divisors in fixedUpdate: liftSpeed scales the forward speed, and maxSpeed
            // squared sets the drag. Zero would put infinities or NaN into the body's velocity.
            if (a.maxSpeed <= 0 || a.liftSpeed <= 0)
                return "maxSpeed and liftSpeed must be above zero";
            return {};
        });
}

void AeroplaneController::move(float roll, float pitch, float yaw, float throttle, bool airBrakes) {
    rollIn_ = std::clamp(roll, -1.0f, 1.0f);
    pitchIn_ = std::clamp(pitch, -1.0f, 1.0f);
    yawIn_ = std::clamp(yaw, -1.0f, 1.0f);
    throttleIn_ = clamp01(throttle);
    airBrakes_ = airBrakes;
}

// Level gives 0, the right wing pointing straight down 90 and upside down 180 either way, because
// atan2 takes the sign of up.y into account.
float AeroplaneController::bankAngle() const {
    glm::vec3 right = object().right(), up = object().up();
    return glm::degrees(std::atan2(-right.y, up.y));
}

float AeroplaneController::pitchAngle() const {
    // Rounding can leave the forward vector a hair longer than 1, and asin would then return NaN,
    // so the value is clamped first.
    return glm::degrees(std::asin(std::clamp(object().forward().y, -1.0f, 1.0f)));
}

void AeroplaneController::start() {
    inst = Ref<AeroplaneController>(&world(), id());
    body_ = object().get<RigidBody>();
}

// Clears the shared handle only if it still names this controller; one that started later has
// replaced it and stays.
void AeroplaneController::onDestroy() {
    // The handle must not outlive the world it points into.
    if (inst.worldPtr() == &world() && inst.id() == id()) inst = {};
}

void AeroplaneController::positionreset() {
    object().translate({0, resetLift, 0}, Space::Self);
    object().rotate({0, 0, 0}, Space::Self);
    // The body is otherwise looked up only in start(), so this lets the operation work before
    // then.
    if (!body_) body_ = object().get<RigidBody>();
    if (body_) {
        glm::vec3 fwd = object().forward();
        // Only motion towards the nose is kept: a car sliding backwards has a negative dot product
        // and is stopped instead.
        body_->setVelocity(fwd * std::max(0.0f, glm::dot(body_->velocity(), fwd)));
        body_->setAngularVelocity({0, 0, 0});
    }
}

void AeroplaneController::fixedUpdate() {
    // While the body is kinematic freshBody_ stays set, so the launch below waits for the first
    // step in which the body is simulated.
    if (!body_ || body_->isKinematic()) return;
    // A body that has just come into the simulation is posed at the start of its first step;
    // forces added before then would act about a stale centre, so that step adds none.
    if (freshBody_) {
        freshBody_ = false;
        glm::vec3 fwd = object().forward();
        // The launch replaces the whole velocity, so sideways and falling motion go too. The
        // throttle jumps to the asked value because easing from 0 to 1 at 0.6 per second would
        // take about 1.7 s, with drag slowing the car meanwhile; max keeps a higher throttle from
        // being lowered.
        if (launchSpeed > 0 && glm::dot(body_->velocity(), fwd) < launchSpeed) {
            body_->setVelocity(fwd * launchSpeed);
            throttle_ = std::max(throttle_, throttleIn_);
        }
        return;
    }
    RigidBody& rb = *body_;
    const float dt = static_cast<float>(time().fixedDeltaTime);
    const glm::quat rot = object().rotation();
    const glm::vec3 fwd = rot * glm::vec3(0, 0, 1);
    const glm::vec3 up = rot * glm::vec3(0, 1, 0);
    glm::vec3 v = rb.velocity();
    const float speed = glm::length(v);
    forwardSpeed_ = glm::dot(v, fwd);
    const float flying = clamp01(std::max(0.0f, forwardSpeed_) / liftSpeed);

    throttle_ = moveTowards(throttle_, throttleIn_, throttleChangeSpeed * dt);

    // The flight path swings towards the nose.
    if (speed > 1.0f && forwardSpeed_ > 0) {
        // Turns the direction of travel without changing the speed. The guard above matters: speed
        // over 1 keeps the division sound, and a positive forward speed means the two directions
        // never oppose, so the blend cannot be zero when normalised. With the default 1.5 and a
        // 0.02 s step, 3% of the difference goes each step at full lift speed.
        glm::vec3 dir = v / speed;
        float align = clamp01(aerodynamicEffect * dt * flying);
        glm::vec3 turned = glm::normalize(dir + (fwd - dir) * align);
        v = turned * speed;
        rb.setVelocity(v);
    }

    float g = 9.81f;
    if (PhysicsWorld* p = physicsOf(world())) g = glm::length(p->gravity());
    rb.addForce(fwd * throttle_ * maxThrust, ForceMode::Acceleration);
    // Chosen so that drag equals full thrust at maxSpeed: 14 / 60² x 60² = 14 m/s². With the air
    // brake at 4 times the drag, the same thrust balances at half the speed, 30 m/s.
    float dragK = maxThrust / (maxSpeed * maxSpeed) * (airBrakes_ ? airBrakeDrag : 1.0f);
    rb.addForce(-v * speed * dragK, ForceMode::Acceleration);
    // Lift follows the square of the speed: at 9 m/s, half the default liftSpeed, it carries a
    // quarter of the weight. It acts along the car's own up axis, so a banked car gets less of it
    // vertically.
    rb.addForce(up * g * flying * flying, ForceMode::Acceleration);

    // Turn rates from the stick; a released axis levels itself.
    const float bank = bankAngle();
    const float nose = pitchAngle();
    // The test is on the stick after adjust(), so with the default dead zone and curve a raw input
    // up to about 0.18 still counts as released. Levelling is proportional: 30 degrees of right
    // bank asks for -36 degrees per second, and the clamp keeps it within the rate the stick
    // itself can reach.
    float rollRateNow = std::abs(rollIn_) < kReleased
                            ? std::clamp(-bank * autoLevel, -rollRate, rollRate)
                            : rollIn_ * rollRate;
    // The sign is opposite to roll's because positive pitch pushes the nose down, which is what a
    // raised nose needs.
    float pitchRateNow = std::abs(pitchIn_) < kReleased
                             ? std::clamp(nose * autoLevel, -pitchRate, pitchRate)
                             : pitchIn_ * pitchRate;
    float authority = lerp(slowAuthority, 1.0f, flying);
    // Positive rotation about the local Z axis lifts the right wing, hence the minus on roll; X
    // and Y already match the stick's signs.
    glm::vec3 local =
        glm::radians(glm::vec3(pitchRateNow, yawIn_ * yawRate, -rollRateNow)) * authority;
    glm::vec3 target = rot * local;
    // Added after the change to world axes, so a banked car turns about the vertical and not about
    // its own tilted up axis. A 30 degree bank gives half of bankedTurnRate, 22.5 degrees per
    // second.
    target.y += glm::radians(bankedTurnRate * std::sin(glm::radians(bank))) * authority;
    glm::vec3 w = rb.angularVelocity();
    // Closes a fixed share of the gap each step, 8% at the defaults, which also fades out spin
    // from knocks. The clamp stops a high responsiveness from overshooting the target.
    rb.setAngularVelocity(w + (target - w) * clamp01(responsiveness * dt));
}

// ------------------------------------------------------------------ AeroplaneUserControl

void AeroplaneUserControl::describe(ClassBuilder<AeroplaneUserControl>& c) {
    c.field("schemeKey", &AeroplaneUserControl::schemeKey)
        .field("controller", &AeroplaneUserControl::controller)
        .field("throttleAxis", &AeroplaneUserControl::throttleAxis)
        .field("yawAxis", &AeroplaneUserControl::yawAxis)
        .field("minCruiseSpeed", &AeroplaneUserControl::minCruiseSpeed)
        .field("cruiseChangeRate", &AeroplaneUserControl::cruiseChangeRate)
        .field("cruiseGain", &AeroplaneUserControl::cruiseGain)
        .field("airBrakeMargin", &AeroplaneUserControl::airBrakeMargin)
        .field("tiltControl", &AeroplaneUserControl::tiltControl)
        .field("deadZone", &AeroplaneUserControl::deadZone)
        .field("responseCurve", &AeroplaneUserControl::responseCurve)
        .field("rollInput", &AeroplaneUserControl::rollInput)
        .field("pitchInput", &AeroplaneUserControl::pitchInput)
        .field("roll", &AeroplaneUserControl::roll)
        .field("pitch", &AeroplaneUserControl::pitch)
        .worldField("HorizontalInput", &AeroplaneUserControl::HorizontalInput)
        .worldField("VerticalInput", &AeroplaneUserControl::VerticalInput)
        .worldField("Cruise", &AeroplaneUserControl::Cruise);
}

float AeroplaneUserControl::adjust(float value, float deadZone, float responseCurve) {
    float a = std::abs(value);
    if (!(a > deadZone)) return 0.0f;  // NaN reads as no input too
    // Worked at the defaults: 0.5 becomes 0.45 / 0.95 = 0.47, then 0.47 to the power 1.5, about
    // 0.33. The floors keep a dead zone of 1 from dividing by zero and the exponent above zero.
    float scaled = std::min(1.0f, (a - deadZone) / std::max(1e-4f, 1.0f - deadZone));
    return std::copysign(std::pow(scaled, std::max(0.1f, responseCurve)), value);
}

void AeroplaneUserControl::start() {
    if (!controller) controller = object().get<AeroplaneController>().withLabel("controller");
}

void AeroplaneUserControl::fixedUpdate() {
    const Input& in = world().input();
    int scheme = world().prefs().getInt(schemeKey, 0);
    // Tilt takes precedence over the stored scheme.
    if (tiltControl) {
        rollInput = DeviceTilt::steer(world());
        pitchInput = DeviceTilt::pitch(world());
    } else if (scheme == 1) {
        rollInput = HorizontalInput.in(world()) * 1.8f;
        // Negative because positive pitch is nose down, so a positive VerticalInput pulls the nose
        // up.
        pitchInput = VerticalInput.in(world()) * -1.2f;
    } else {
        rollInput = in.axis(axes::MouseX) * 2.0f;
        pitchInput = in.axis(axes::MouseY) * 1.2f;
    }
    roll = adjust(rollInput, deadZone, responseCurve);
    pitch = adjust(pitchInput, deadZone, responseCurve);
    float yaw = yawAxis.empty() ? 0.0f : in.axis(yawAxis);

    // A reference to the world's own value, so the keys move the same setting the slider writes,
    // even when there is no controller.
    float& cruise = Cruise.in(world());
    float held = throttleAxis.empty() ? 0.0f : in.axis(throttleAxis);
    if (std::abs(held) > deadZone)
        cruise += held * cruiseChangeRate * static_cast<float>(time().fixedDeltaTime);
    cruise = clamp01(cruise);
    if (!controller) return;
    // Level flight settles where thrust meets drag: at maxSpeed x sqrt(throttle).
    const float top = std::max(1.0f, controller->maxSpeed);
    const float asked = cruiseSpeed();
    const float gap = asked - controller->forwardSpeed();
    // The square inverts the square-root law above and the gap term corrects the rest. At cruise
    // 0.7 the asked speed is 49.5 m/s, needing 0.68; flying 5 m/s too slow adds 3 x 5 / 60 = 0.25,
    // giving 0.93.
    const float throttle = clamp01((asked / top) * (asked / top) + cruiseGain * gap / top);
    controller->move(roll, pitch, yaw, throttle, -gap > airBrakeMargin);
}

float AeroplaneUserControl::cruiseSpeed() const {
    if (!controller) return 0.0f;
    const float top = controller->maxSpeed;
    // The min keeps the range from running backwards for a controller whose maxSpeed is below
    // minCruiseSpeed; every setting then asks for maxSpeed.
    return lerp(std::min(minCruiseSpeed, top), top, clamp01(Cruise.in(world())));
}

// ------------------------------------------------------------------ AutoCam

void AutoCam::describe(ClassBuilder<AutoCam>& c) {
    describeShared(c);
    c.field("followSmoothing", &AutoCam::followSmoothing)
        .field("maxLag", &AutoCam::maxLag)
        .op("Flyingcam", &AutoCam::Flyingcam);
}

void AutoCam::placeBehind() {
    // The camera jumps to its spot here, so speed left over from earlier smoothing must not carry
    // it on in the next lateUpdate.
    velocity_ = glm::vec3(0);
    glm::vec3 tpos = target.position();
    glm::vec3 spot = tpos - kits::headingDirection(yaw_) * distance + glm::vec3(0, height, 0);
    object().setPosition(
        kits::clearOfWalls(world(), tpos + glm::vec3(0, lookHeight, 0), spot, wallMargin));
    object().lookAt(tpos + target.forward() * lookAhead + glm::vec3(0, lookHeight, 0));
}

void AutoCam::lateUpdate() {
    const float dt = static_cast<float>(time().deltaTime);
    if (!stepFollow(dt)) return;
    glm::vec3 tpos = target.position();
    glm::vec3 ideal =
        tpos - kits::headingDirection(yaw_) * followDistance() + glm::vec3(0, height, 0);
    // Smoothing starts from where the camera really is, so after a wall has held it in, it eases
    // back out instead of jumping.
    glm::vec3 pos = smoothDamp(object().position(), ideal, velocity_, followSmoothing, dt);
    glm::vec3 lag = pos - ideal;
    // A camera 10 m from the ideal spot is brought to 6 m from it, in the same direction. This
    // comes before the wall test, so the cap cannot push the camera back into a building.
    if (glm::length(lag) > maxLag) pos = ideal + glm::normalize(lag) * maxLag;
    // Never inside a tower: in along the line to the target, short of the first wall.
    object().setPosition(
        kits::clearOfWalls(world(), tpos + glm::vec3(0, lookHeight, 0), pos, wallMargin));
    object().lookAt(tpos + target.forward() * lookAhead + glm::vec3(0, lookHeight, 0));
    applyShake(dt);
}

}  // namespace engine
