#include "scenery/autorotate.h"

#include <cstring>

#include "platform/math.h"

namespace game {

void autorotate::describe(engine::ClassBuilder<autorotate>&) {}

void autorotate::update() {
    const float scale = static_cast<float>(time().timeScale);
    if (!turnMade_ || std::memcmp(&scale, &turnScale_, sizeof scale) != 0) {
        turn_ = engine::eulerToQuat({0.0f, scale, 0.0f});
        turnScale_ = scale;
        turnMade_ = true;
    }
    // A turn about its own axes, as Object::rotate in its own space does it.
    engine::Object self = object();
    self.setLocalRotation(self.localRotation() * turn_);
}

}  // namespace game
