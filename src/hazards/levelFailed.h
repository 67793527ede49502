// A fail zone: anything tagged "fail" entering its trigger volume fails the level.
#pragma once

#include "platform/script.h"

namespace game {

class levelFailed : public engine::Script {
  public:
    static void describe(engine::ClassBuilder<levelFailed>& c);

    void onTriggerEnter(engine::Object other) override;
};

}  // namespace game
