/*
 * Each running frame adds a timed position to samples_, trims the old ones and divides the
 * straight-line distance from the oldest by the time between them. Returning early leaves both the
 * samples and the last speed untouched.
 */
#include "hud/Speedometer.h"

#include <cmath>
#include <string>

#include "hud/ScreenPoint.h"
#include "platform/world.h"

namespace game {

namespace {
// Long enough to span several physics steps, so a frame without one reads no standstill.
constexpr double kWindow = 0.25;
}  // namespace

void Speedometer::describe(engine::ClassBuilder<Speedometer>& c) {
    c.field("speedText", &Speedometer::speedText);
}

int Speedometer::kmh(float metresPerSecond) {
    return static_cast<int>(std::lround(metresPerSecond * 3.6f));
}

void Speedometer::lateUpdate() {
    engine::Object vehicle = screen::playerVehicle(world());
    if (!vehicle || time().deltaTime <= 0) return;
    // Old samples belong to another vehicle, and the gap between the two would read as speed.
    if (vehicle != vehicle_) {
        vehicle_ = vehicle;
        samples_.clear();
    }
    const double now = time().time;
    samples_.push_back({now, vehicle.position()});
    while (samples_.size() > 2 && now - samples_[1].time >= kWindow) samples_.pop_front();
    const Sample& first = samples_.front();
    // A lone sample spans no time, so the previous speed stands.
    if (now - first.time > 1e-6)
        speed_ = glm::distance(vehicle.position(), first.position) /
                 static_cast<float>(now - first.time);
    std::string shown = std::to_string(kmh(speed_));
    if (speedText && speedText->text != shown) speedText->text = std::move(shown);
}

}  // namespace game
