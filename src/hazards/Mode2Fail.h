// A water watcher: anything tagged "water" entering its trigger volume fails the level.
#pragma once

#include "platform/script.h"

namespace game {

class Mode2Fail : public engine::Script {
  public:
    static void describe(engine::ClassBuilder<Mode2Fail>& c);

    void onTriggerEnter(engine::Object other) override;
};

}  // namespace game
