// The City's street grid as the drivers plan on it: eleven roads each way every 112 m from
// -560; the river lies between the roads of rows 7 and 8 and only the bridges at columns 2,
// 5 and 8 cross it. Headings: 0 north (+z), 1 east (+x), 2 south, 3 west.
#pragma once

#include <array>
#include <optional>
#include <utility>

#include "platform/math.h"

namespace autoplay {

struct StreetGrid {
    static constexpr float kFirst = -560.0f, kPitch = 112.0f;
    static constexpr int kCount = 11;
    static constexpr int kRiverRow = 7;
    static constexpr std::array<int, 4> kDi{0, 1, 0, -1}, kDj{1, 0, -1, 0};

    static float road(int k) { return kFirst + kPitch * static_cast<float>(k); }
    static glm::vec3 junction(int i, int j) { return {road(i), 0.0f, road(j)}; }
    static int nearest(float v);
    static glm::vec3 along(int d);
    static glm::vec3 rightOf(int d);
    // The heading nearest a direction on the ground.
    static int headingOf(glm::vec3 v);
    static bool inside(int i, int j) { return i >= 0 && j >= 0 && i < kCount && j < kCount; }
    // A road runs from junction (i, j) one block in heading d.
    static bool linked(int i, int j, int d);
    // The junction a point is at, if it is within `reach` of one.
    static std::optional<std::pair<int, int>> junctionAt(glm::vec3 p, float reach);
    // Metres from the centre line of the nearest street.
    static float offRoad(glm::vec3 p);
};

}  // namespace autoplay
