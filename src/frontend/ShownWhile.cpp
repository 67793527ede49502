/*
 * Polls the source's active state each frame and touches both lists only when it changes, so the
 * starting -1 makes the first frame apply it.
 */
#include "frontend/ShownWhile.h"

namespace game {

void ShownWhile::describe(engine::ClassBuilder<ShownWhile>& c) {
    c.field("source", &ShownWhile::source)
        .field("shown", &ShownWhile::shown)
        .field("hidden", &ShownWhile::hidden);
}

void ShownWhile::update() {
    const int on = source.activeInScene() ? 1 : 0;
    if (on == state_) return;
    state_ = on;
    for (engine::Object o : shown) o.setActive(on == 1);
    for (engine::Object o : hidden) o.setActive(on == 0);
}

}  // namespace game
