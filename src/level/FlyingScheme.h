// The flying car's two control schemes on the HUD: the virtual joystick, or the four arrow
// buttons. Shown from one place, whoever switches (the level when the car takes off, the
// HUD's scheme buttons).
#pragma once

#include "platform/script.h"
#include "platform/ui.h"

namespace game {

class FlyingScheme {
  public:
    engine::Ref<engine::Image> joybase;
    engine::Ref<engine::Image> joystick;
    engine::Ref<engine::Image> left;
    engine::Ref<engine::Image> right;
    engine::Ref<engine::Image> up;
    engine::Ref<engine::Image> down;

    // The joystick and its knob, or the arrows (their plates and the glyphs on them): one
    // set shown, the other hidden.
    void show(bool joystickShown) const;
};

}  // namespace game
