/*
 * Turns the object each update by speed times frame time: 0.02 s gives -2 degrees.
 */
#include "pickups/coinsrotation.h"

namespace game {

void coinsrotation::describe(engine::ClassBuilder<coinsrotation>&) {}

void coinsrotation::update() {
    object().rotate({0.0f, kDegreesPerSecond * static_cast<float>(time().deltaTime), 0.0f},
                    engine::Space::Self);
}

}  // namespace game
