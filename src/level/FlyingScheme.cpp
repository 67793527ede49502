#include "level/FlyingScheme.h"

namespace game {

void FlyingScheme::show(bool joystickShown) const {
    joybase->setEnabled(joystickShown);
    joystick->setEnabled(joystickShown);
    left->setEnabled(!joystickShown);
    right->setEnabled(!joystickShown);
    up->setEnabled(!joystickShown);
    down->setEnabled(!joystickShown);
}

}  // namespace game
