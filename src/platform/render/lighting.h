// The city's light: a late-afternoon sun low in the west, fog that hides the city edge.
#pragma once

#include <glm/glm.hpp>

namespace engine::render {

// Towards the sun: west (-X), a little south (-Z), about 26 degrees up.
inline const glm::vec3 kSunDirection = glm::normalize(glm::vec3(-0.80f, 0.42f, -0.30f));
// Distance at which fog hides 63% of a surface.
inline constexpr float kFogDistance = 780.0f;
// Shadows cover a square this many metres across around the view at street level, growing
// with the camera's height up to the largest span, in a map of this size.
inline constexpr float kShadowSpan = 220.0f;
inline constexpr float kShadowSpanMax = 760.0f;
inline constexpr int kShadowMapSize = 1024;
// The shadow map's depth range is kept per block of this many texels a side.
inline constexpr int kShadowRangeBlock = 4;

}  // namespace engine::render
