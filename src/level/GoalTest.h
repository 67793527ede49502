// The goal test a destroyed target is handed to: `GameControl::ScoreCheck` picks the vehicle
// that holds the mode's test (the chase car in the chase, the helicopter otherwise) and runs
// its CheckDestroy, which shows the count and schedules the win once the goal is met. A
// vehicle holds one goal test.
#pragma once

#include "platform/script.h"

namespace game {

class GoalTest : public engine::Script {
  public:
    virtual void CheckDestroy() = 0;
};

}  // namespace game
