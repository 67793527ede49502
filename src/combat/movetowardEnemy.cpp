#include "combat/movetowardEnemy.h"

#include <algorithm>

#include "hud/Uicontrol.h"
#include "level/GameControl.h"
#include "platform/math.h"
#include "state/WorldState.h"

namespace game {

void movetowardEnemy::describe(engine::ClassBuilder<movetowardEnemy>& c) {
    c.field("target", &movetowardEnemy::target)
        .field("speed", &movetowardEnemy::speed)
        .field("speed2", &movetowardEnemy::speed2)
        // Units a second when guided, a frame when not: faster would leap past a target.
        .range("speed", 0, kMaxSpeed)
        .range("speed2", 0, kMaxSpeed / 30);
}

void movetowardEnemy::launchedAt(engine::Object aim) {
    target = aim;
    if (!inFlight_) ++state::shared::guidedInFlight.in(world());
    inFlight_ = true;
}

void movetowardEnemy::onDisable() {
    if (!inFlight_) return;
    inFlight_ = false;
    int32_t& left = state::shared::guidedInFlight.in(world());
    left = std::max(left - 1, 0);
    if (left > 0) return;
    // A strike has already done this; without one it is the only way back. An ended level
    // stays as its end panel left it.
    auto level = GameControl::inst;
    auto hud = Uicontrol::inst;
    if (!level || (hud && hud->levelEnded())) return;
    level->CanvasActive();
    level->RigidUncheck();
}

void movetowardEnemy::update() {
    engine::Object self = object();
    if (target) {
        float step = speed * static_cast<float>(time().deltaTime);
        self.setPosition(engine::moveTowards(self.position(), target.position(), step));
    } else if (time().timeScale > 0.0) {
        // A fixed step a frame, but none while the game stands frozen: a missile flying on
        // through the pause could strike and set the game running under the pause panel.
        self.translate(glm::vec3(0.0f, 0.0f, speed2), engine::Space::Self);
    }
}

}  // namespace game
