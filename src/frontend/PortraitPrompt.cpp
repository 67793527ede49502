/*
 * Compares the window's height with its width each frame and switches the prompt when the answer
 * changes. While it shows, the images take their angle straight from the clock, so no animation
 * state is kept.
 */
#include "frontend/PortraitPrompt.h"

#include <cmath>

#include "platform/ui.h"

namespace game {

namespace {
constexpr double kCycle = 2.4;
}

void PortraitPrompt::describe(engine::ClassBuilder<PortraitPrompt>& c) {
    c.field("prompt", &PortraitPrompt::prompt).field("turning", &PortraitPrompt::turning);
}

float PortraitPrompt::turnAt(double seconds) {
    double t = std::fmod(std::max(seconds, 0.0), kCycle) / kCycle;
    if (t <= 0.3) return 0.0f;
    if (t >= 0.6) return 90.0f;
    // At 1.08 s t is 0.45, so u and eased are both 0.5 and the turn is 45 degrees.
    double u = (t - 0.3) / 0.3;
    double eased = u * u * (3.0 - 2.0 * u);  // ease in and out
    return static_cast<float>(90.0 * eased);
}

void PortraitPrompt::update() {
    auto* ui = world().subsystem<engine::UiSystem>();
    if (!ui) return;
    glm::ivec2 screen = ui->screenSize();
    const int tall = screen.y > screen.x ? 1 : 0;
    if (tall != shown_) {
        shown_ = tall;
        prompt.setActive(tall == 1);
    }
    if (tall == 1) {
        float z = turnAt(world().time().realtime);
        for (engine::Object o : turning) o.setLocalEulerAngles({0.0f, 0.0f, z});
    }
}

}  // namespace game
