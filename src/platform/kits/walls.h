// Keeping a follow camera out of buildings (internal to the kits).
#pragma once

#include <glm/glm.hpp>

namespace engine {
class World;
}

namespace engine::kits {

// The camera spot `wanted`, or, when a static collider lies on the line from `from` (the
// followed target) to it, the point on that line `margin` metres short of the collider.
// Bodies on the way (the vehicle itself, missiles, traffic) are looked past.
glm::vec3 clearOfWalls(World& world, glm::vec3 from, glm::vec3 wanted, float margin);

}  // namespace engine::kits
