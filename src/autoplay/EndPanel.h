// The three end panels of a level as the drivers read them: whether one shows, and what the
// report says of the level once one does.
#pragma once

#include "autoplay/LevelReport.h"
#include "platform/world.h"

namespace autoplay {

class EndPanel {
  public:
    // The won, failed or out-of-time panel is open.
    static bool shown(engine::World& world);
    // Fills the ending, the coins and the clock's time left from the panel that shows
    // ("gave up" when none does).
    static void fill(engine::World& world, LevelReport& report);
};

}  // namespace autoplay
