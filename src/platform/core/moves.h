// Private to the engine: the log of objects that moved, and direct reads of the stored
// transforms, for systems that mirror poses.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/world.h"

namespace engine {

// Objects whose local position, rotation, scale or parent changed since the last call, each
// once (a moved object moves everything under it). The log is kept from the first call on.
std::vector<ObjectId> takeMovedObjects(World& world);
// The same into `out` (replacing what it held), keeping both buffers for the next call.
void takeMovedObjects(World& world, std::vector<ObjectId>& out);
// Counts the objects moved to another parent (creation and removal do not count).
uint64_t reparentings(const World& world);

// An object's world pose read straight from the world's storage, without going through
// handles. It is composed from the object up through its ancestors, the same arithmetic in
// the same order as Object's own accessors give, so that it is bit for bit what a walk over
// handles computes. `chain` mixes the ids of the ancestors, so that re-parenting is noticed.
struct StoredPose {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 scale{1.0f};
    uint64_t chain = 0;
};
// False (and `out` untouched) when the object is missing.
bool readWorldPose(const World& world, ObjectId id, StoredPose& out);
// Whether the object was taken from the log of moved objects for turning alone: since the
// log was taken before, only its own rotation changed, not its position, scale or parent.
// Valid from that take until it next moves; false for a missing object.
bool turnedOnly(const World& world, ObjectId id);
// The object's world rotation alone, bit for bit the rotation readWorldPose gives; false
// (and `out` untouched) when the object is missing.
bool readWorldRotation(const World& world, ObjectId id, glm::quat& out);
// The children of an object in their order, empty for a missing object. Valid until the
// hierarchy next changes.
std::span<const ObjectId> childrenOf(const World& world, ObjectId id);

}  // namespace engine
