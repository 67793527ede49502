// The small math the game's scripts use, in the world's conventions (+Y up, +Z forward,
// Euler angles in degrees applied Z, X, then Y).
#pragma once

#include <algorithm>
#include <cmath>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {

glm::quat eulerToQuat(glm::vec3 degrees);
glm::vec3 quatToEuler(glm::quat q);  // each angle in [0, 360)

inline float clamp01(float t) {
    return std::clamp(t, 0.0f, 1.0f);
}
inline float lerp(float a, float b, float t) {
    return a + (b - a) * clamp01(t);
}
inline glm::vec3 lerp(glm::vec3 a, glm::vec3 b, float t) {
    return a + (b - a) * clamp01(t);
}
inline glm::quat slerp(glm::quat a, glm::quat b, float t) {
    return glm::normalize(glm::slerp(a, b, clamp01(t)));
}

// Rotation whose +Z points along `forward` and whose +Y leans towards `up`.
inline glm::quat lookRotation(glm::vec3 forward, glm::vec3 up = {0, 1, 0}) {
    if (glm::length(forward) < 1e-6f) return glm::quat(1, 0, 0, 0);
    glm::vec3 f = glm::normalize(forward);
    if (std::abs(glm::dot(f, glm::normalize(up))) > 0.9999f) up = {0, 0, 1};
    glm::vec3 r = glm::normalize(glm::cross(up, f));
    return glm::quat_cast(glm::mat3(r, glm::cross(f, r), f));
}

inline glm::vec3 moveTowards(glm::vec3 current, glm::vec3 target, float maxDelta) {
    glm::vec3 d = target - current;
    float len = glm::length(d);
    if (len <= maxDelta || len < 1e-9f) return target;
    return current + d / len * maxDelta;
}

inline float moveTowards(float current, float target, float maxDelta) {
    if (std::abs(target - current) <= maxDelta) return target;
    return current + (target > current ? maxDelta : -maxDelta);
}

// Critically damped spring towards `target`, carrying `velocity` between calls.
template <class V>
V smoothDamp(V current, V target, V& velocity, float smoothTime, float dt) {
    smoothTime = std::max(0.0001f, smoothTime);
    float omega = 2.0f / smoothTime;
    float x = omega * dt;
    float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    V change = current - target;
    V temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * e;
    return target + (change + temp) * e;
}

inline float distance(glm::vec3 a, glm::vec3 b) {
    return glm::length(a - b);
}

}  // namespace engine
