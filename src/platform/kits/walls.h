// What the follow cameras ask of the world (internal to the kits): a spot clear of
// buildings, and how fast the followed vehicle goes.
#pragma once

#include <glm/glm.hpp>

namespace engine {
class World;
class Object;
}  // namespace engine

namespace engine::kits {

// The camera spot `wanted`, or, when a static collider lies on the line from `from` (the
// followed target) to it, the point on that line `margin` metres short of the collider.
// Bodies on the way (the vehicle itself, missiles, traffic) are looked past.
glm::vec3 clearOfWalls(World& world, glm::vec3 from, glm::vec3 wanted, float margin);

// The followed target's speed in m/s: its rigid body's when it has one, otherwise its
// movement since `lastPosition`, `dt` seconds ago.
float speedOf(Object target, glm::vec3 lastPosition, float dt);

}  // namespace engine::kits
