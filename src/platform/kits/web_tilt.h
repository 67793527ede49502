// The device's tilt in a browser, from its orientation events (alpha, beta, gamma in the
// device's natural portrait frame), turned into gravity in the landscape frame the game
// holds the screen in. Reads nothing until the browser has sent a first reading (desktops
// never do; iOS asks the player's permission first, which the page requests on the first tap).
#pragma once

#include <memory>

#include "platform/kits/tilt.h"

namespace engine {

class WebTilt : public TiltSensor {
  public:
    // Listens for the page's orientation events from now on.
    static std::shared_ptr<WebTilt> open();
    ~WebTilt() override;

    std::optional<glm::vec3> gravity() const override;

    // Gravity in the screen's frame for an orientation reading (degrees) and the screen's
    // rotation from the device's natural orientation (degrees, counter-clockwise as the
    // player turns the device: 90 with its top edge to the left).
    static glm::vec3 gravityFor(double beta, double gamma, double screenAngle);

  private:
    WebTilt() = default;
    std::optional<glm::vec3> gravity_;
};

}  // namespace engine
