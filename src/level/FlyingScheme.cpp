#include "level/FlyingScheme.h"

namespace game {

// An arrow's image is its button plate; the glyphs drawn on it are its children, shown and
// hidden with it.
void FlyingScheme::show(bool joystickShown) const {
    joybase->setEnabled(joystickShown);
    joystick->setEnabled(joystickShown);
    for (const auto& arrow : {left, right, up, down}) {
        arrow->setEnabled(!joystickShown);
        engine::Object plate = arrow.object();
        for (int i = 0; i < plate.childCount(); ++i) plate.child(i).setActive(!joystickShown);
    }
}

}  // namespace game
