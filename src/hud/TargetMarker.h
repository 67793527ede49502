// Marks a target the player is sent after (an opponent, a thief car, a landing zone) for the
// HUD's target indicators; it sits on a small object of the target's own, which also carries
// the target's minimap marker. Once the target is done (its `doneWhen` object has come on: an
// opponent's explosion) the marker switches its object off, and both marks go with it. A
// target whose object is off (a thief not yet in the city, a used landing zone) shows neither.
#pragma once

#include "platform/script.h"
#include "platform/ui.h"

namespace game {

class TargetMarker : public engine::Script {
  public:
    static void describe(engine::ClassBuilder<TargetMarker>& c);

    engine::Sprite sprite;  // what the target is, on its indicator
    glm::vec4 colour{1.0f, 0.3f, 0.25f, 1.0f};
    engine::Object doneWhen;
    // The target's own health bar; its fill shows over the target while it is in view.
    engine::Ref<engine::Image> healthBar;

    void update() override;
};

}  // namespace game
