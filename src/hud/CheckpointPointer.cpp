#include "hud/CheckpointPointer.h"

#include <fmt/format.h>

#include <cmath>

#include "platform/world.h"
#include "state/Tags.h"

namespace game {

void CheckpointPointer::describe(engine::ClassBuilder<CheckpointPointer>& c) {
    c.field("arrow", &CheckpointPointer::arrow)
        .field("distanceText", &CheckpointPointer::distanceText);
}

void CheckpointPointer::lateUpdate() {
    engine::Object player = findWithTag(state::tags::Roadcar);
    if (!player) player = findWithTag(state::tags::FlyingCar);
    // Between two forms (a conversion) no vehicle is active: the pointer keeps what it
    // showed, as long as that checkpoint is still there.
    if (!player && target_ && target_.activeInScene()) return;
    target_ = {};
    float best = 0.0f;
    if (player) {
        for (engine::Object checkpoint : world().findAllWithTag(state::tags::Checkpoint)) {
            float d = glm::length(checkpoint.position() - player.position());
            if (!target_ || d < best) {
                target_ = checkpoint;
                best = d;
            }
        }
    }
    bool show = static_cast<bool>(target_);
    if (arrow.activeSelf() != show) arrow.setActive(show);
    if (distanceText) distanceText->text = show ? fmt::format("{} m", std::lround(best)) : "";
    if (!show) return;

    // Bearing of the checkpoint from the vehicle's heading, both about world Y; the arrow
    // turns the other way on screen (counter-clockwise is positive there).
    glm::vec3 to = target_.position() - player.position();
    glm::vec3 ahead = player.forward();
    float bearing = 0.0f;
    if (to.x * to.x + to.z * to.z > 1e-6f && ahead.x * ahead.x + ahead.z * ahead.z > 1e-6f)
        bearing = std::atan2(to.x, to.z) - std::atan2(ahead.x, ahead.z);
    float degrees = std::remainder(glm::degrees(bearing), 360.0f);
    arrow.setLocalEulerAngles({0.0f, 0.0f, -degrees});
}

}  // namespace game
