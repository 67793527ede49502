// The "turn your phone" screen: while the window is taller than it is wide, a full screen
// over every other widget asks for landscape, as the browser's page does, since the game's
// layout is made for a wide screen (in a tall one it shrinks to a strip and the car fills
// the view). The phone drawing turns a quarter and back, and the screen takes every tap.
#pragma once

#include "platform/script.h"

namespace game {

class PortraitPrompt : public engine::Script {
  public:
    static void describe(engine::ClassBuilder<PortraitPrompt>& c);

    engine::Object prompt;                  // the full screen, shown only in a tall window
    engine::Array<engine::Object> turning;  // the phone's images, turned together

    void update() override;

    // The phone's turn in degrees (counter-clockwise on screen) at `seconds` of real time:
    // upright for the first 30 % of a 2.4 s cycle, a quarter turn by 60 %, held to the end.
    static float turnAt(double seconds);

  private:
    int shown_ = -1;  // the state last applied, -1 before the first frame
};

}  // namespace game
