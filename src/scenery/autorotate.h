// A spinning object: turns about its own vertical axis by the time scale each frame
// (1 degree a frame at normal speed, none while paused).
#pragma once

#include "platform/script.h"

namespace game {

class autorotate : public engine::Script {
  public:
    static void describe(engine::ClassBuilder<autorotate>& c);

    void update() override;

  private:
    // The turn of one frame, kept for the time scale it was made for.
    float turnScale_ = 0.0f;
    bool turnMade_ = false;
    glm::quat turn_{1.0f, 0.0f, 0.0f, 0.0f};
};

}  // namespace game
