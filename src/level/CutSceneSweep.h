// The cut-scene camera's slow sweep over the lot where the gang's cars line up: it glides
// from `startPoint` to `endPoint` and back, eased at both ends, looking at a point that
// travels with it from `focus` to `focusEnd`. It runs on real time, because the game stands
// frozen through the cut scene.
#pragma once

#include "platform/script.h"

namespace game {

class CutSceneSweep : public engine::Script {
  public:
    static void describe(engine::ClassBuilder<CutSceneSweep>& c);

    glm::vec3 startPoint{0.0f};
    glm::vec3 endPoint{0.0f};
    glm::vec3 focus{0.0f, 0.0f, 1.0f};
    glm::vec3 focusEnd{0.0f, 0.0f, 1.0f};
    float duration = 12.0f;  // real seconds from one end to the other

    void start() override;
    void update() override;

    // Where the sweep is after `seconds` of real time: 0 at the start, 1 at the far end.
    float progress(double seconds) const;

  private:
    double startedAt_ = 0.0;
    void pose(double seconds);
};

}  // namespace game
