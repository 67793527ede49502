#include "platform/kits/web_tilt.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <cmath>

#include "platform/web.h"

namespace engine {

namespace {

// The screen's rotation against the device's natural orientation, in degrees.
// clang-format off
EM_JS(double, screenAngle, (), {
    if (screen.orientation && typeof screen.orientation.angle == 'number')
        return screen.orientation.angle;
    return typeof window.orientation == 'number' ? window.orientation : 0;
});
// clang-format on

}  // namespace

glm::vec3 WebTilt::gravityFor(double beta, double gamma, double angle) {
    // The orientation rotates the device frame (x right, y up the screen, z out of it, held
    // in portrait) by beta about x, then gamma about y; "down" seen from the device is the
    // earth's down vector taken back through that rotation.
    const double b = beta * M_PI / 180.0, g = gamma * M_PI / 180.0;
    const double dx = std::cos(b) * std::sin(g), dy = -std::sin(b), dz = -std::cos(b) * std::cos(g);
    // The screen is turned against the device: its axes are the device's turned by -angle.
    const double a = angle * M_PI / 180.0;
    return {static_cast<float>(std::cos(a) * dx - std::sin(a) * dy),
            static_cast<float>(std::sin(a) * dx + std::cos(a) * dy), static_cast<float>(dz)};
}

std::shared_ptr<WebTilt> WebTilt::open() {
    std::shared_ptr<WebTilt> tilt(new WebTilt());
    emscripten_set_deviceorientation_callback(
        tilt.get(), true,
        [](int, const EmscriptenDeviceOrientationEvent* e, void* data) -> EM_BOOL {
            auto& self = *static_cast<WebTilt*>(data);
            // Browsers without the sensor send one event with no values (NaN or all zero).
            if (!std::isfinite(e->beta) || !std::isfinite(e->gamma) ||
                (e->alpha == 0 && e->beta == 0 && e->gamma == 0))
                return EM_FALSE;
            self.gravity_ = gravityFor(e->beta, e->gamma, screenAngle());
            return EM_FALSE;
        });
    return tilt;
}

void installDeviceTilt(World& world) {
    DeviceTilt::setSensor(world, WebTilt::open());
}

WebTilt::~WebTilt() {
    emscripten_set_deviceorientation_callback(nullptr, true, nullptr);
}

std::optional<glm::vec3> WebTilt::gravity() const {
    return gravity_;
}

}  // namespace engine
