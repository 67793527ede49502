#include "pickups/checkpointPos.h"

#include "platform/world.h"

namespace game {

void checkpointPos::describe(engine::ClassBuilder<checkpointPos>& c) {
    c.field("partcleGlow", &checkpointPos::partcleGlow);
}

// The copy keeps the template's own pose, now relative to the marker.
void checkpointPos::start() {
    world().instantiate(partcleGlow, object());
}

}  // namespace game
