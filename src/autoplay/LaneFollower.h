// Following a line of points on the road: where to aim a look-ahead point and how fast the
// turns ahead allow the car to go from where it is.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "platform/math.h"

namespace autoplay {

class LaneFollower {
  public:
    static constexpr float kTurnPace = 10.0f;  // through a right-angle turn
    // `braking`: m/s^2 planned when slowing for a turn.
    explicit LaneFollower(float braking = 6.0f) : braking_(braking) {}

    void set(std::vector<glm::vec3> line) {
        path_ = std::move(line);
        along_ = 0;
    }
    void clear() { path_.clear(), along_ = 0; }
    const std::vector<glm::vec3>& path() const { return path_; }
    size_t along() const { return along_; }

    // The look-ahead point and the speed the line allows, for a car at `p` going `speed`
    // with `topSpeed` at most.
    std::pair<glm::vec3, float> follow(glm::vec3 p, float speed, float topSpeed);

  private:
    float braking_;
    std::vector<glm::vec3> path_;
    size_t along_ = 0;  // the segment the car is on
};

}  // namespace autoplay
