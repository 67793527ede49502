/*
 * Turns the world's gravity reading into steering and pitch values from -1 to 1, both through the
 * same dead zone and scaling.
 */
#include "platform/kits/tilt.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

float shape(float degrees, float fullAngle, float deadZone) {
    float a = std::abs(degrees);
    if (a <= deadZone || fullAngle <= deadZone) return 0.0f;
    // Starts from zero at the dead zone's edge, so there is no jump: with 25 and 2 degrees, 13.5
    // gives 11.5 / 23 = 0.5.
    return std::copysign(std::min(1.0f, (a - deadZone) / (fullAngle - deadZone)), degrees);
}

std::optional<glm::vec3> reading(const std::shared_ptr<TiltSensor>& sensor) {
    if (!sensor) return std::nullopt;
    auto g = sensor->gravity();
    // Written as a negated comparison so that NaN is refused as well; too short a vector has no
    // direction to normalise.
    if (!g || !(glm::length(*g) > 1e-3f) || !std::isfinite(glm::length(*g))) return std::nullopt;
    return glm::normalize(*g);
}

}  // namespace

float DeviceTilt::steer(World& world, float fullAngle, float deadZone) {
    auto g = reading(sensor_.in(world));
    if (!g) return 0.0f;
    // Turned clockwise, gravity slides towards the device's +x.
    return shape(glm::degrees(std::asin(std::clamp(g->x, -1.0f, 1.0f))), fullAngle, deadZone);
}

float DeviceTilt::pitch(World& world, float fullAngle, float deadZone, float neutralLean) {
    auto g = reading(sensor_.in(world));
    if (!g) return 0.0f;
    // Lean back from upright: 0 with the screen vertical, 90 lying flat face up.
    float lean = glm::degrees(std::atan2(-g->z, -g->y));
    return shape(lean - neutralLean, fullAngle, deadZone);
}

}  // namespace engine
