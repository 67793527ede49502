/*
 * Helps follow cameras stay in front of walls and measure their target's speed, by stepping a ray
 * past bodies and by reading velocity or movement.
 */
#include "platform/kits/walls.h"

#include <algorithm>

#include "platform/objects.h"
#include "platform/physics.h"
#include "platform/world.h"

namespace engine::kits {

glm::vec3 clearOfWalls(World& world, glm::vec3 from, glm::vec3 wanted, float margin) {
    glm::vec3 along = wanted - from;
    float length = glm::length(along);
    if (length < 1e-3f) return wanted;
    glm::vec3 dir = along / length;
    const float reach = length + margin;  // a spot just short of a wall is too close too
    float travelled = 0.0f;
    for (int i = 0; i < 8 && travelled < reach; ++i) {
        auto hit = raycast(world, from + dir * travelled, dir, reach - travelled);
        if (!hit) return wanted;
        float at = travelled + hit->distance;
        // With a 6 m line, margin 0.5 and a wall at 6.3 m, the spot is 5.8 m out; a wall nearer
        // than the margin gives `from` itself.
        if (!hit->body) return from + dir * std::clamp(at - margin, 0.0f, length);
        // Restarts a little beyond the body's hit point so the next ray moves on.
        travelled = at + 0.05f;
    }
    return wanted;
}

float speedOf(Object target, glm::vec3 lastPosition, float dt) {
    if (auto body = target.get<RigidBody>()) return glm::length(body->velocity());
    return dt > 0 ? glm::length(target.position() - lastPosition) / dt : 0.0f;
}

}  // namespace engine::kits
