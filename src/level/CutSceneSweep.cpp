#include "level/CutSceneSweep.h"

#include <algorithm>
#include <cmath>

#include "platform/math.h"
#include "platform/world.h"

namespace game {

void CutSceneSweep::describe(engine::ClassBuilder<CutSceneSweep>& c) {
    c.field("startPoint", &CutSceneSweep::startPoint)
        .field("endPoint", &CutSceneSweep::endPoint)
        .field("focus", &CutSceneSweep::focus)
        .field("focusEnd", &CutSceneSweep::focusEnd)
        .field("duration", &CutSceneSweep::duration);
}

void CutSceneSweep::start() {
    startedAt_ = time().realtime;
    pose(0.0);
}

void CutSceneSweep::update() {
    pose(time().realtime - startedAt_);
}

// There and back again: a triangle wave over two legs, smoothed so that the camera slows
// into each turn instead of bouncing off it.
float CutSceneSweep::progress(double seconds) const {
    if (duration <= 0.0f) return 0.0f;
    double leg = seconds / static_cast<double>(duration);
    double phase = std::fmod(std::max(leg, 0.0), 2.0);
    float x = static_cast<float>(phase <= 1.0 ? phase : 2.0 - phase);
    return x * x * (3.0f - 2.0f * x);
}

void CutSceneSweep::pose(double seconds) {
    engine::Object self = object();
    float along = progress(seconds);
    self.setPosition(engine::lerp(startPoint, endPoint, along));
    self.lookAt(engine::lerp(focus, focusEnd, along));
}

}  // namespace game
