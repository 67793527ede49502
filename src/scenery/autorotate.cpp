#include "scenery/autorotate.h"

namespace game {

void autorotate::describe(engine::ClassBuilder<autorotate>&) {}

void autorotate::update() {
    object().rotate({0.0f, static_cast<float>(time().timeScale), 0.0f}, engine::Space::Self);
}

}  // namespace game
