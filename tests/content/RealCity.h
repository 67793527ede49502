// A world on the shipped content with the real City scene loaded.
#pragma once

#include "support/GameWorld.h"

namespace contenttest {

using gametest::Keys;
using gametest::kFrame;

class RealCity : public gametest::GameWorld {
  public:
    explicit RealCity(const Keys& keys, bool headless = true)
        : GameWorld(PURSUIT_CONTENT_DIR, keys, 1, state::scenes::City, headless) {}
    // In a chase level: sits through the cut scene until the briefing's CHASE button shows
    // (4 s in) and presses it, which starts play.
    void startChase() {
        run("wait 4.5s");
        run("tap typingTxt.okBtn_mode3");
    }
};

}  // namespace contenttest
