// Seconds to be at each junction of the street grid, arriving with each heading, by the
// quickest way round the streets from where a car can start (no U-turns; a turn costs time).
#pragma once

#include <array>
#include <limits>
#include <utility>
#include <vector>

namespace autoplay {

class StreetPlanner {
  public:
    struct Start {
        int i, j, heading;
        float seconds;
    };
    StreetPlanner(float pace, float turn) : pace_(pace), turn_(turn) {}

    void run(const std::vector<Start>& starts);
    // Seconds to stand at junction (i, j) ready to drive off in heading `out`, and the heading
    // to arrive with.
    std::pair<float, int> readyToLeave(int i, int j, int out) const;
    // The junctions of the way to (i, j) arriving with heading h, first to last.
    std::vector<std::array<int, 3>> way(int i, int j, int h) const;
    static constexpr float kNone = std::numeric_limits<float>::infinity();

  private:
    static int key(int i, int j, int h) { return (i * 11 + j) * 4 + h; }
    float pace_, turn_;
    std::array<float, 11 * 11 * 4> cost_{};
    std::array<int, 11 * 11 * 4> from_{};
};

}  // namespace autoplay
