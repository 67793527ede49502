/*
 * Each update checks doneWhen and switches off the marker's own object once that is active; an
 * unset doneWhen never does.
 */
#include "hud/TargetMarker.h"

namespace game {

void TargetMarker::describe(engine::ClassBuilder<TargetMarker>& c) {
    c.field("sprite", &TargetMarker::sprite)
        .field("colour", &TargetMarker::colour)
        .field("doneWhen", &TargetMarker::doneWhen)
        .field("healthBar", &TargetMarker::healthBar);
}

void TargetMarker::update() {
    if (doneWhen && doneWhen.activeSelf()) object().setActive(false);
}

}  // namespace game
