// While the helicopter sits on a roof or the street and its stick does nothing (a grounded
// helicopter takes only the engine), says so and how to get off ("Landed: raise the ENGINE to
// take off") and pulses the ENGINE slider's handle. Only once play has begun: not under the
// mission briefing that opens the level over a landed helicopter, nor while the helicopter
// is held at a landing zone with its controls put away (the zone's own scene plays then).
#pragma once

#include "platform/script.h"

namespace game {

class LandedHint : public engine::Script {
  public:
    static void describe(engine::ClassBuilder<LandedHint>& c);

    engine::Object hint;      // the message, shown while landed
    engine::Object pulsed;    // the ENGINE handle
    engine::Object briefing;  // the mission briefing; no hint while it shows
    float delay = 0.4f;       // seconds landed before the hint shows (a bounce shows none)

    bool shown() const { return hint.activeSelf(); }

    void start() override;
    void update() override;
    void onDisable() override;

  private:
    bool landed() const;
    void pulse(bool on);

    float landedFor_ = 0;
    float phase_ = 0;
    glm::vec3 scale_{1.0f};
};

}  // namespace game
