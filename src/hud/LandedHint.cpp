/*
 * update adds up how long landed has stayed true and shows the hint once that reaches delay. The
 * same on/off state drives the pulse, whose phase returns to zero while the hint is off. start
 * must store the handle's scale first, because pulse multiplies that stored value instead of the
 * current one, so growth never accumulates.
 */
#include "hud/LandedHint.h"

#include <cmath>
#include <glm/gtc/constants.hpp>
#include <nlohmann/json.hpp>

#include "level/ScriptCalls.h"
#include "platform/world.h"

namespace game {

namespace {
constexpr float kPulseRate = 1.6f;  // pulses a second
constexpr float kPulseGrow = 0.18f;

// The helicopter lives in a later folder: its state is read by field name.
bool boolFieldOf(const engine::Component& c, const char* field) {
    const engine::FieldInfo* f = c.classInfo().field(field);
    if (!f) throw engine::ScriptError(c.typeName() + " has no field " + field);
    nlohmann::json v = f->print(&c);
    return v.is_boolean() && v.get<bool>();
}

bool objectShown(const engine::Component& c, const char* field) {
    const engine::FieldInfo* f = c.classInfo().field(field);
    // A missing or non-reference field counts as not shown here, while boolFieldOf throws for a
    // missing one.
    if (!f || !f->refAt) return false;
    auto target = f->refAt(&c, -1);
    return target && target->object.activeInScene();
}
}  // namespace

void LandedHint::describe(engine::ClassBuilder<LandedHint>& c) {
    c.field("hint", &LandedHint::hint)
        .field("pulsed", &LandedHint::pulsed)
        .field("briefing", &LandedHint::briefing)
        .field("delay", &LandedHint::delay)
        // Without it the hint shows under the briefing at every level's start.
        .required({"briefing"});
}

void LandedHint::start() {
    if (pulsed) scale_ = pulsed.localScale();
}

bool LandedHint::landed() const {
    if (briefing.activeInScene()) return false;
    engine::Component* heli = calls::staticInstance(world(), "HelicopterController", "instance");
    return heli && heli->object().activeInScene() && boolFieldOf(*heli, "IsOnGround") &&
           objectShown(*heli, "HeliControl");
}

void LandedHint::update() {
    const float dt = static_cast<float>(time().deltaTime);
    // A single frame off the ground resets the count, so delay measures unbroken landed time.
    landedFor_ = landed() ? landedFor_ + dt : 0.0f;
    bool on = landedFor_ >= delay;
    if (hint.activeSelf() != on) hint.setActive(on);
    phase_ = on ? phase_ + dt * kPulseRate : 0.0f;
    pulse(on);
}

void LandedHint::onDisable() {
    landedFor_ = 0;
    if (hint) hint.setActive(false);
    pulse(false);
}

void LandedHint::pulse(bool on) {
    if (!pulsed) return;
    // Growth starts at 0, peaks at 0.18 at phase 0.5 and is back to 0 at phase 1, so the handle
    // swells without a jump.
    float grow = on ? kPulseGrow * 0.5f * (1.0f - std::cos(phase_ * glm::two_pi<float>())) : 0.0f;
    pulsed.setLocalScale(scale_ * (1.0f + grow));
}

}  // namespace game
