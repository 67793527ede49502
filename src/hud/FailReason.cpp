/*
 * Registers the reason and effect fields under their text names.
 */
#include "hud/FailReason.h"

namespace game {

void FailReason::describe(engine::ClassBuilder<FailReason>& c) {
    c.field("reason", &FailReason::reason).field("effect", &FailReason::effect);
}

}  // namespace game
