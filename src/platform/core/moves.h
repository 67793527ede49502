// Private to the engine: the log of objects that moved, for systems that mirror poses.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/world.h"

namespace engine {

// Objects whose local position, rotation, scale or parent changed since the last call, each
// once (a moved object moves everything under it). The log is kept from the first call on.
std::vector<ObjectId> takeMovedObjects(World& world);
// Counts the objects moved to another parent (creation and removal do not count).
uint64_t reparentings(const World& world);

}  // namespace engine
