// Shows some objects while another is active and hides others, so a panel's words follow
// what the screen's own script shows: the loading overlay says READY once its tap-to-continue
// button is up, the mode panel's video button goes once the helicopter mode's lock is gone.
// It sits on an object that stays active, since an object it hides stops its own updates.
#pragma once

#include "platform/script.h"

namespace game {

class ShownWhile : public engine::Script {
  public:
    static void describe(engine::ClassBuilder<ShownWhile>& c);

    engine::Object source;
    engine::Array<engine::Object> shown;   // active while `source` is active in the scene
    engine::Array<engine::Object> hidden;  // active while it is not

    void update() override;

  private:
    int state_ = -1;  // the source's state last applied, -1 before the first frame
};

}  // namespace game
