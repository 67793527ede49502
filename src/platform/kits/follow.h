// Small helpers the kit cameras share (internal to the kits).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <glm/glm.hpp>

namespace engine::kits {

inline float wrapAngle(float degrees) {
    degrees = std::fmod(degrees + 180.0f, 360.0f);
    if (degrees < 0) degrees += 360.0f;
    return degrees - 180.0f;
}

// Heading of a direction about world Y, in degrees (0 along +Z, 90 along +X); `fallback`
// when the direction is (nearly) vertical.
inline float headingOf(glm::vec3 forward, float fallback) {
    if (forward.x * forward.x + forward.z * forward.z < 1e-6f) return fallback;
    return glm::degrees(std::atan2(forward.x, forward.z));
}

inline glm::vec3 headingDirection(float yawDegrees) {
    float r = glm::radians(yawDegrees);
    return {std::sin(r), 0.0f, std::cos(r)};
}

// Moves `current` towards `target` so that the gap shrinks by e^(-dt/smoothTime): the same
// feel whatever the frame rate; smoothTime 0 jumps.
inline float approachFactor(float smoothTime, float dt) {
    if (smoothTime <= 0.0f) return 1.0f;
    return 1.0f - std::exp(-dt / smoothTime);
}

inline float approachAngle(float current, float target, float smoothTime, float dt) {
    return current + wrapAngle(target - current) * approachFactor(smoothTime, dt);
}

// How fast a followed vehicle goes, as a smoothed share (0..1) of the speed at which the
// camera's speed effects are full. The cameras pull back and widen their view with it, so
// speed reads on screen; it eases in and out over `smoothing` seconds, so a bump, a hit or
// a teleport never makes the picture jump.
class SpeedFeel {
  public:
    // `speed` in m/s this frame; returns the smoothed share.
    float step(float speed, float fullSpeed, float smoothing, float dt) {
        float wanted = fullSpeed > 0 ? std::clamp(speed / fullSpeed, 0.0f, 1.0f) : 0.0f;
        share_ += (wanted - share_) * approachFactor(smoothing, dt);
        return share_;
    }
    float share() const { return share_; }
    void reset() { share_ = 0; }

  private:
    float share_ = 0;
};

// A camera shake: a kick of up to `amount` metres that decays linearly to nothing over
// `seconds`. A new shake while one runs keeps whichever kick is stronger now. Its jitter comes
// from a generator of its own, so shaking leaves a world's random draws alone.
class CameraShake {
  public:
    void start(float amount, float seconds) {
        if (amount <= 0.0f || seconds <= 0.0f) return;
        if (amount < strength()) return;
        amount_ = amount;
        seconds_ = seconds;
        left_ = seconds;
    }
    // This frame's offset, `dt` seconds on; zero once the shake has died away.
    glm::vec3 step(float dt) {
        if (left_ <= 0.0f) return glm::vec3(0);
        left_ = std::max(0.0f, left_ - dt);
        const float s = strength();
        return glm::vec3(jitter(), 0.6f * jitter(), jitter()) * s;
    }
    float strength() const { return seconds_ > 0.0f ? amount_ * left_ / seconds_ : 0.0f; }

  private:
    float jitter() {
        noise_ = noise_ * 1664525u + 1013904223u;
        return static_cast<float>(noise_ >> 8) / static_cast<float>(1u << 24) * 2.0f - 1.0f;
    }
    float amount_ = 0, seconds_ = 0, left_ = 0;
    uint32_t noise_ = 12345u;
};

}  // namespace engine::kits
