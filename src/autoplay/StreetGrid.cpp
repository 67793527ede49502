/*
 * Turns ground positions into road indices and headings, and decides which neighbouring junctions
 * are joined by road. The functions keep no state, so they can be called in any order.
 */
#include "autoplay/StreetGrid.h"

#include <algorithm>
#include <cmath>

namespace autoplay {

int StreetGrid::nearest(float v) {
    // Points beyond the grid snap to its edge road. For example, -500 gives 60 / 112 = 0.54, which
    // rounds to road 1.
    return std::clamp(static_cast<int>(std::lround((v - kFirst) / kPitch)), 0, kCount - 1);
}

glm::vec3 StreetGrid::along(int d) {
    return {static_cast<float>(kDi[static_cast<size_t>(d)]), 0.0f,
            static_cast<float>(kDj[static_cast<size_t>(d)])};
}

glm::vec3 StreetGrid::rightOf(int d) {
    glm::vec3 a = along(d);
    return {a.z, 0.0f, -a.x};
}

int StreetGrid::headingOf(glm::vec3 v) {
    if (std::abs(v.z) >= std::abs(v.x)) return v.z >= 0.0f ? 0 : 2;
    return v.x >= 0.0f ? 1 : 3;
}

bool StreetGrid::linked(int i, int j, int d) {
    int i2 = i + kDi[static_cast<size_t>(d)], j2 = j + kDj[static_cast<size_t>(d)];
    if (!inside(i2, j2)) return false;
    // Taking the lower row covers both directions: 7 to 8 and 8 to 7 both give 7.
    if (d % 2 == 0 && std::min(j, j2) == kRiverRow) return i == 2 || i == 5 || i == 8;
    return true;
}

std::optional<std::pair<int, int>> StreetGrid::junctionAt(glm::vec3 p, float reach) {
    int i = nearest(p.x), j = nearest(p.z);
    glm::vec3 d = junction(i, j) - p;
    d.y = 0.0f;
    if (glm::length(d) > reach) return std::nullopt;
    return std::pair{i, j};
}

float StreetGrid::offRoad(glm::vec3 p) {
    float dx = std::abs(p.x - road(nearest(p.x)));
    float dz = std::abs(p.z - road(nearest(p.z)));
    return std::min(dx, dz);
}

}  // namespace autoplay
