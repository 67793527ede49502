// The player's speed in km/h, on the road and in the air: measured from how far the vehicle
// moved over the last quarter second of game time, whatever kind of vehicle it is. Through a
// conversion (no vehicle active) and while the game is frozen it keeps its last reading.
#pragma once

#include <deque>

#include "platform/script.h"
#include "platform/ui.h"

namespace game {

class Speedometer : public engine::Script {
  public:
    static void describe(engine::ClassBuilder<Speedometer>& c);

    engine::Ref<engine::Text> speedText;

    float metresPerSecond() const { return speed_; }
    static int kmh(float metresPerSecond);

    void lateUpdate() override;

  private:
    struct Sample {
        double time;
        glm::vec3 position;
    };
    std::deque<Sample> samples_;
    engine::Object vehicle_;
    float speed_ = 0;
};

}  // namespace game
