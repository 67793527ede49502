// The device's tilt, for tilt steering (car kit) and tilt flying (flight kit).
//
// A phone build feeds the accelerometer through a TiltSensor; the desktop has none, so every
// tilt reads level (steer 0, pitch 0) and a car steered by tilt drives straight.
#pragma once

#include <glm/glm.hpp>
#include <memory>
#include <optional>

#include "platform/world.h"

namespace engine {

class TiltSensor {
  public:
    virtual ~TiltSensor() = default;
    // Gravity as the device feels it, in its own frame with the screen held landscape:
    // x along the long side (right), y along the short side (up the screen), z out of the
    // screen towards the player. Any length; nullopt while no reading is available.
    virtual std::optional<glm::vec3> gravity() const = 0;
};

class DeviceTilt {
  public:
    // The sensor belongs to the world it was given to.
    static void setSensor(World& world, std::shared_ptr<TiltSensor> sensor) {
        sensor_.in(world) = std::move(sensor);
    }

    // Turning the device like a steering wheel (clockwise, as the player sees it, is +):
    // 0 inside `deadZone` degrees, full deflection at `fullAngle` degrees, -1..1.
    static float steer(World& world, float fullAngle = 25.0f, float deadZone = 2.0f);
    // Tipping the top edge away from the player (+) or towards them (-), measured from a
    // comfortable holding lean of `neutralLean` degrees back from upright; -1..1.
    static float pitch(World& world, float fullAngle = 25.0f, float deadZone = 3.0f,
                       float neutralLean = 35.0f);

  private:
    static inline const WorldValue<std::shared_ptr<TiltSensor>> sensor_{};
};

}  // namespace engine
