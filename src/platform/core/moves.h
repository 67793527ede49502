// Private to the engine: the log of objects that moved, for systems that mirror poses.
#pragma once

#include <vector>

#include "platform/world.h"

namespace engine {

// Objects whose local position, rotation, scale or parent changed since the last call, each
// once (a moved object moves everything under it). The log is kept from the first call on.
std::vector<ObjectId> takeMovedObjects(World& world);

}  // namespace engine
