// A spinning object: turns about its own vertical axis by the time scale each frame
// (1 degree a frame at normal speed, none while paused).
#pragma once

#include "platform/script.h"

namespace game {

class autorotate : public engine::Script {
  public:
    static void describe(engine::ClassBuilder<autorotate>& c);

    void update() override;
};

}  // namespace game
