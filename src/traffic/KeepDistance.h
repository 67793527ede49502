// Keeps a waypoint-driven car (a thief car's FlyingAi or a TrafficCar on the same object)
// from driving into a vehicle ahead of it in its lane: each frame, after the driver has moved
// the car, it looks ahead along the car's nose and holds the car back so that it slows down
// behind a slower vehicle and stops `stopGap` short of one that stands. Vehicles that cross
// its path or come the other way are not followed, so two cars never wait for each other.
#pragma once

#include "platform/script.h"

namespace game {

class KeepDistance : public engine::Script {
  public:
    static void describe(engine::ClassBuilder<KeepDistance>& c);

    float noseOffset = 2.4f;  // from the car's origin to just past its front bumper
    float lookAhead = 18.0f;  // full speed with nothing nearer than this
    float stopGap = 2.5f;     // stands still this close behind a vehicle
    float eyeHeight = 0.8f;
    float halfWidth = 0.7f;  // the side rays, left and right of the centre one
    float gap = 0.0f;        // to the vehicle followed this frame; lookAhead when none

    // Vehicles heading within about 60 degrees of this car's own heading are followed.
    static constexpr float kSameWay = 0.5f;

    void lateUpdate() override;

    // The share of the driver's step that the car may keep with `distance` to clear road.
    float allowance(float distance) const;

  private:
    float nearestAhead() const;
};

}  // namespace game
