/*
 * Moves its object at a constant rate each frame and spins it while its mode or vehicle allows,
 * with both rates read from and printed to scene JSON. The time step comes from game time or, with
 * ignoreTimescale, from the gap between two real-time stamps, the first of which awake takes. The
 * move has no condition; the spin depends on the chase mode or on the parent's FlyingAi.
 */
#include "combat/AutoMoveAndRotate.h"

#include "combat/FlyingAi.h"
#include "platform/world.h"
#include "state/Keys.h"

namespace engine {

void FieldTraits<game::Vector3andSpace>::load(game::Vector3andSpace& v, const nlohmann::json& j,
                                              LoadContext& ctx, const std::string& path) {
    if (!j.is_object() || !j.contains("value")) detail::wrongType(path, name, j);
    FieldTraits<glm::vec3>::load(v.value, j["value"], ctx, path + ".value");
    // Set before the optional key is looked at, so loading over an existing value can't leave its
    // old axes in place.
    v.space = Space::Self;
    if (j.contains("space")) {
        const auto& s = j["space"];
        if (s == "self") {
            v.space = Space::Self;
        } else if (s == "world") {
            v.space = Space::World;
        } else {
            throw LoadError(path + ".space", "space is \"self\" or \"world\"");
        }
    }
}

nlohmann::json FieldTraits<game::Vector3andSpace>::print(const game::Vector3andSpace& v) {
    return {{"value", FieldTraits<glm::vec3>::print(v.value)},
            {"space", v.space == Space::World ? "world" : "self"}};
}

}  // namespace engine

namespace game {

void AutoMoveAndRotate::describe(engine::ClassBuilder<AutoMoveAndRotate>& c) {
    c.field("moveUnitsPerSecond", &AutoMoveAndRotate::moveUnitsPerSecond)
        .field("rotateDegreesPerSecond", &AutoMoveAndRotate::rotateDegreesPerSecond)
        .field("ignoreTimescale", &AutoMoveAndRotate::ignoreTimescale)
        .field("m_LastRealTime", &AutoMoveAndRotate::m_LastRealTime);
}

void AutoMoveAndRotate::awake() {
    m_LastRealTime = static_cast<float>(time().realtime);
}

void AutoMoveAndRotate::update() {
    float dt = static_cast<float>(time().deltaTime);
    if (ignoreTimescale) {
        float now = static_cast<float>(time().realtime);
        // Stamps of 12.50 and 12.52 give a step of 0.02 s, whatever the time scale.
        dt = now - m_LastRealTime;
        m_LastRealTime = now;
    }
    engine::Object self = object();
    self.translate(moveUnitsPerSecond.value * dt, moveUnitsPerSecond.space);
    // In the chase the parent isn't consulted at all; in other modes it must carry a FlyingAi,
    // which is dereferenced below.
    bool spins = world().prefs().getInt(state::keys::Mode) == state::modes::Chase;
    if (!spins) {
        auto ai = self.parent().withLabel("parent").get<FlyingAi>().withLabel("parent's FlyingAi");
        spins = ai->enabled();
    }
    if (spins) self.rotate(rotateDegreesPerSecond.value * dt, rotateDegreesPerSecond.space);
}

}  // namespace game
