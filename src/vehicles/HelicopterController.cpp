/*
 * Flies the helicopter with forces and lands it through trigger zones. Each physics step turns the
 * slider and the stick into lift, yaw torque and forward push on HelicopterModel, then writes the
 * tilt straight into its rotation. The collision callbacks set IsOnGround, which decides whether
 * the stick is read. Entering a zone goes through landOn, which freezes the body and hides the
 * controls until WaitSomeForSit or ControlActive gives them back. Apart from flight,
 * landingZonesClear checks a scene's zones using box colliders alone.
 */
#include "vehicles/HelicopterController.h"

#include <algorithm>
#include <cmath>

#include "platform/input.h"
#include "platform/world.h"
#include "state/Keys.h"
#include "state/LogLines.h"
#include "state/Names.h"
#include "state/Tags.h"

namespace game {

namespace logs = state::log;

// Static, so one count serves all instances: enabling any of them sets it back to zero, while
// WaitSomeForSit compares it with the passengersCounter of its own instance.
int32_t HelicopterController::passengerSittingCount = 0;
engine::Ref<HelicopterController> HelicopterController::instance;

namespace {
// The clamp on `t` keeps the result between `a` and `b`, so an easing factor above 1 lands on the
// target instead of overshooting it.
float lerp(float a, float b, float t) {
    return a + (b - a) * std::clamp(t, 0.0f, 1.0f);
}
// On other levels onTriggerEnter ignores the parking zone.
bool isParkingLevel(int rescueLevel) {
    return rescueLevel == 7 || rescueLevel == 8 || rescueLevel == 10;
}
}  // namespace

namespace {
struct ZoneBox {
    glm::vec3 lo{0.0f}, hi{0.0f};
    // Two boxes meet when their ranges overlap on all three axes; the comparison is inclusive, so
    // faces that just touch count as meeting.
    bool meets(const ZoneBox& o) const {
        return glm::all(glm::lessThanEqual(lo, o.hi)) && glm::all(glm::lessThanEqual(o.lo, hi));
    }
};

// The world box round a box collider, with `margin` added on every side.
ZoneBox worldBox(engine::Object o, const engine::BoxCollider& box, float margin) {
    glm::mat4 m = o.localToWorld();
    // Starts inside out, so the first corner sets both bounds.
    ZoneBox out{glm::vec3(INFINITY), glm::vec3(-INFINITY)};
    for (int corner = 0; corner < 8; ++corner) {
        // Bits 0, 1 and 2 of `corner` pick the side on x, y and z: corner 5 gives (0.5, -0.5,
        // 0.5). All eight are needed because under rotation any of them can be the outermost.
        glm::vec3 k((corner & 1) ? 0.5f : -0.5f, (corner & 2) ? 0.5f : -0.5f,
                    (corner & 4) ? 0.5f : -0.5f);
        glm::vec3 p = glm::vec3(m * glm::vec4(box.center() + k * box.size(), 1.0f));
        out.lo = glm::min(out.lo, p);
        out.hi = glm::max(out.hi, p);
    }
    // Added after the transform, so the object's scale does not stretch the margin.
    out.lo -= glm::vec3(margin);
    out.hi += glm::vec3(margin);
    return out;
}

std::string pathOf(engine::Object o) {
    std::string path = o.name();
    for (engine::Object p = o.parent(); p; p = p.parent()) path = p.name() + "/" + path;
    return "/" + path;
}

// Walks the whole subtree. Only objects with a box collider are listed, which lets
// landingZonesClear dereference the collider unchecked; children are visited either way.
void collectZones(engine::Object o, std::vector<engine::Object>& zones,
                  std::vector<engine::Object>& fails) {
    if (o.get<engine::BoxCollider>()) {
        if (o.name() == state::names::PickingZone || o.name() == state::names::ParkingZone)
            zones.push_back(o);
        if (o.compareTag(state::tags::Fail)) fails.push_back(o);
    }
    for (int i = 0; i < o.childCount(); ++i) collectZones(o.child(i), zones, fails);
}
}  // namespace

void HelicopterController::landingZonesClear(const std::vector<engine::Object>& roots,
                                             std::vector<engine::SceneProblem>& problems) {
    std::vector<engine::Object> zones, fails;
    for (engine::Object root : roots) collectZones(root, zones, fails);
    for (engine::Object zone : zones) {
        // Only the landing side gets the margin. A zone ending at x = 5 reaches to 6, so a fail
        // zone starting at 5.8 is reported if the other axes overlap too, and one starting at 6.5
        // is not.
        ZoneBox landing = worldBox(zone, *zone.get<engine::BoxCollider>(), kLandingClearance);
        for (engine::Object fail : fails)
            if (landing.meets(worldBox(fail, *fail.get<engine::BoxCollider>(), 0.0f)))
                problems.push_back({pathOf(zone), "landing zone meets the fail zone " +
                                                      pathOf(fail) + ": landing there fails"});
    }
}

void HelicopterController::describe(engine::ClassBuilder<HelicopterController>& c) {
    c.field("HeliControl", &HelicopterController::HeliControl)
        .field("TakeOffButton", &HelicopterController::TakeOffButton)
        .field("HeliParticale", &HelicopterController::HeliParticale)
        .field("HelicamePostion1", &HelicopterController::HelicamePostion1)
        .field("HelicamePostion2", &HelicopterController::HelicamePostion2)
        .field("UpDwon", &HelicopterController::UpDwon)
        .field("HelicopterModel", &HelicopterController::HelicopterModel)
        .field("MainRotorController", &HelicopterController::MainRotorController)
        .field("TurnForce", &HelicopterController::TurnForce)
        .field("ForwardForce", &HelicopterController::ForwardForce)
        .field("ForwardTiltForce", &HelicopterController::ForwardTiltForce)
        .field("TurnTiltForce", &HelicopterController::TurnTiltForce)
        .field("EffectiveHeight", &HelicopterController::EffectiveHeight)
        .field("turnTiltForcePercent", &HelicopterController::turnTiltForcePercent)
        .field("Look_heigh", &HelicopterController::Look_heigh)
        .field("Look_Lenght", &HelicopterController::Look_Lenght)
        .field("downforce", &HelicopterController::downforce)
        .field("IsOnGround", &HelicopterController::IsOnGround)
        .field("hTurn", &HelicopterController::hTurn)
        .field("_engineForce", &HelicopterController::_engineForce)
        .field("hMove", &HelicopterController::hMove)
        .field("hTilt", &HelicopterController::hTilt)
        .field("passengerBool", &HelicopterController::passengerBool)
        .field("passengersCounter", &HelicopterController::passengersCounter)
        .staticField("passengerSittingCount", &HelicopterController::passengerSittingCount)
        .staticField("instance", &HelicopterController::instance)
        .op("WaitSomeForSit", &HelicopterController::WaitSomeForSit)
        .op("ControlActive", &HelicopterController::ControlActive)
        .op("positionreset", &HelicopterController::positionreset);
}

void HelicopterController::EngineForce(float value) {
    // The rotor speed does not depend on `value`, so the rotor turns even with the slider at zero.
    engine::kits::spinRotor(MainRotorController, kRotorSpeed);
    _engineForce = value;
}

void HelicopterController::awake() {
    instance = engine::Ref<HelicopterController>(&world(), id());
    passengersCounter = 0;
    HeliControl.setActive(true);
    passengerBool = false;
    showTakeOff(false);
}

void HelicopterController::onEnable() {
    passengerSittingCount = 0;
}

void HelicopterController::onDestroy() {
    // Clears the shared reference only if it still points here, so a controller that woke later
    // keeps its registration.
    if (instance.worldPtr() == &world() && instance.id() == id()) instance = {};
}

// Engine, input, lift, yaw and forward, tilt: in this order every physics step.
void HelicopterController::fixedUpdate() {
    const float step = static_cast<float>(time().fixedDeltaTime);
    // The slider is scaled by the step length, so lift depends on the physics rate: a slider value
    // of 500 at a step of 0.02 gives a force of 10.
    EngineForce(UpDwon->value * step);

    if (IsOnGround) {
        // A zeroed stick also lets the yaw rate and the tilt ease back to level; lift is still
        // applied, so the helicopter can leave the ground.
        hMove = glm::vec2(0.0f);
    } else {
        hMove.y = world().input().axis(engine::axes::Vertical);
        hMove.x = world().input().axis(engine::axes::Horizontal);
    }
    hMove = glm::clamp(hMove, glm::vec2(-1.0f), glm::vec2(1.0f));

    engine::RigidBody& body = *HelicopterModel;
    engine::Object model = body.object();
    const float mass = body.mass();
    // Full lift at height 0 or below, none from EffectiveHeight up. With 100, a model at y = 25
    // gets 0.75 of the engine force.
    float up = 1.0f - std::clamp(model.position().y / EffectiveHeight, 0.0f, 1.0f);
    body.addRelativeForce(glm::vec3(0.0f, lerp(0.0f, EngineForce(), up) * mass, 0.0f));

    // Flying forward changes the turn rate. With turnTiltForcePercent at 1.5, full sideways stick
    // gives 1 with no forward stick and 1.5 - 1 = 0.5 at full forward; pulling back leaves it at
    // 1.
    float turn = lerp(hMove.x, hMove.x * (turnTiltForcePercent - std::abs(hMove.y)),
                      std::max(0.0f, hMove.y));
    hTurn = lerp(hTurn, TurnForce * turn, step * TurnForce);
    body.addRelativeTorque(glm::vec3(0.0f, hTurn * mass, 0.0f));
    // Pulling back adds no push; it only pitches the model through hTilt.y.
    body.addRelativeForce(glm::vec3(0.0f, 0.0f, std::max(0.0f, ForwardForce * hMove.y * mass)));

    // Eases by a fraction of the remaining angle: a step of 0.02 closes 2% of the gap to the
    // stick's target.
    hTilt.x = lerp(hTilt.x, hMove.x * TurnTiltForce, step);
    hTilt.y = lerp(hTilt.y, hMove.y * ForwardTiltForce, step);
    // Yaw is read back and kept, since the torque above drives it; pitch and roll are overwritten
    // each step.
    float yaw = model.localEulerAngles().y;
    model.setLocalEulerAngles(glm::vec3(hTilt.y, yaw, -hTilt.x));
}

// Rotor dust while the ground below is "Land" ground; none over nothing.
void HelicopterController::update() {
    glm::vec3 from = object().position() + glm::vec3(0.0f, Look_heigh, 0.0f);
    glm::vec3 dir = glm::vec3(0.0f, -1.0f, 0.0f) * downforce;
    auto hit = engine::raycast(world(), from, dir, Look_Lenght);
    if (!hit) {
        HeliParticale.setActive(false);
    } else if (hit->object.compareTag(state::tags::Land)) {
        HeliParticale.setActive(true);
    }
}

void HelicopterController::onCollisionEnter(const engine::Collision&) {
    IsOnGround = true;
}

void HelicopterController::onCollisionExit(const engine::Collision&) {
    IsOnGround = false;
}

void HelicopterController::onTriggerEnter(engine::Object other) {
    // The picking zone lands the helicopter on any level and leaves the camera alone; the parking
    // zone also moves the camera to its second target.
    if (other.name() == state::names::PickingZone) {
        world().log().line(logs::Parking);
        landOn(other);
    }
    if (other.name() == state::names::ParkingZone &&
        isParkingLevel(world().prefs().getInt(state::keys::RescueLevel))) {
        landOn(other);
        followWith(HelicamePostion2);
    }
}

// Snapped onto the zone, which is used once, with the controls hidden and the body frozen.
void HelicopterController::landOn(engine::Object zone) {
    object().setRotation(zone.rotation());
    object().setPosition(zone.position());
    zone.setActive(false);
    HeliControl.setActive(false);
    // A kinematic body is not moved by forces, so fixedUpdate can keep adding them while the
    // helicopter sits in the zone.
    HelicopterModel->setKinematic(true);
    showTakeOff(true);
}

// The hand-back button belongs to a landed helicopter: it goes once control is back.
void HelicopterController::showTakeOff(bool shown) {
    if (TakeOffButton) TakeOffButton.setActive(shown);
}

void HelicopterController::followWith(engine::Object cameraTarget) {
    engine::kits::followHelicopter(cameraTarget);
}

void HelicopterController::WaitSomeForSit() {
    // Does nothing until the two counts are equal: with passengersCounter at 3 and two seated, the
    // helicopter stays frozen.
    if (passengersCounter != passengerSittingCount) return;
    HelicopterModel->setKinematic(false);
    HeliControl.setActive(true);
    passengerBool = false;
    showTakeOff(false);
    // On other levels the camera keeps its current target.
    if (world().prefs().getInt(state::keys::RescueLevel) == 1) followWith(HelicamePostion1);
}

// Gives control back whatever the passenger counts are, and unlike WaitSomeForSit returns the
// camera on every level and leaves passengerBool as it is.
void HelicopterController::ControlActive() {
    HelicopterModel->setKinematic(false);
    HeliControl.setActive(true);
    showTakeOff(false);
    followWith(HelicamePostion1);
}

// Along the helicopter's own up axis, so a banked helicopter moves along its tilt.
void HelicopterController::positionreset() {
    object().translate(glm::vec3(0.0f, kResetLift, 0.0f), engine::Space::Self);
}

}  // namespace game
