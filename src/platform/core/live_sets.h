// Private to the engine: the world's live sets read without putting them in hierarchy order,
// for systems that only ask "which objects hold a live X".
#pragma once

#include <vector>

#include "platform/world.h"

namespace engine {

// Appends to `out` every live component of `info`'s class or one derived from it, in no
// particular order (World::liveInstances gives the same set in hierarchy order).
void appendLiveUnordered(const World& world, const ClassInfo& info, std::vector<Component*>& out);

}  // namespace engine
