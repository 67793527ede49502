// Plays a helicopter level with the player's controls: it confirms the briefing, lifts off on
// the ENGINE slider, lands on the level's pick-up pads and parking zones (and takes off again)
// before the last opponent falls, and flies over the roofs and along the streets to the
// opponents, turning to face one until the launcher locks on, then fires. It reads where
// everything is, and acts only through automation input lines.
#pragma once

#include "autoplay/LevelReport.h"
#include "platform/world.h"

namespace autoplay {

class HelicopterPilot {
  public:
    HelicopterPilot(engine::World& world, RunLine run);
    // From a freshly loaded helicopter level with its briefing up, until an end panel shows
    // (its buttons are left alone).
    LevelReport play(int level);
    // Told of the moments worth a picture: "briefing", "first-shot", "strike", "landing-pad",
    // "take-off".
    void onEvent(EventSink f) { event_ = std::move(f); }

  private:
    engine::World& world_;
    RunLine run_;
    EventSink event_;
};

}  // namespace autoplay
