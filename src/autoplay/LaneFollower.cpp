/*
 * Turns a line of points into an aim point and a speed limit. Each call moves along_ past finished
 * segments, projects the car onto the current one, then walks on from there for both results. Here
 * along_ only grows, so a car that falls back keeps its later segment.
 */
#include "autoplay/LaneFollower.h"

#include <algorithm>
#include <cmath>

namespace autoplay {

std::pair<glm::vec3, float> LaneFollower::follow(glm::vec3 p, float speed, float topSpeed) {
    // Move along the path while the car is past the end of its segment.
    while (along_ + 1 < path_.size()) {
        glm::vec3 a = path_[along_], b = path_[along_ + 1];
        glm::vec3 ab = b - a;
        float len = glm::length(ab);
        if (len < 0.1f || glm::dot(p - a, ab) / len >= len - 0.5f)
            ++along_;
        else
            break;
    }
    float v = std::max(speed, 5.0f);
    float look = std::clamp(0.45f * v + 5.0f, 7.0f, 22.0f);
    // From the car's foot on its segment, `look` metres on.
    glm::vec3 foot = p;
    if (along_ + 1 < path_.size()) {
        glm::vec3 a = path_[along_], b = path_[along_ + 1];
        glm::vec3 ab = b - a;
        float len = glm::length(ab);
        // The loop above skipped segments under 0.1 m, so len is not zero here.
        float s = std::clamp(glm::dot(p - a, ab) / len, 0.0f, len);
        foot = a + ab * (s / len);
    }
    // Stays the aim when the line ends within the look-ahead distance.
    glm::vec3 aim = path_.empty() ? p : path_.back();
    float left = look;
    glm::vec3 from = foot;
    for (size_t k = along_ + 1; k < path_.size(); ++k) {
        float seg = glm::distance(from, path_[k]);
        if (seg >= left) {
            aim = from + (path_[k] - from) * (left / seg);
            break;
        }
        left -= seg;
        from = path_[k];
    }
    // Slow in time for each turn ahead.
    float allowed = topSpeed;
    float ahead = glm::distance(foot, along_ + 1 < path_.size() ? path_[along_ + 1] : foot);
    for (size_t k = along_ + 1; k + 1 < path_.size() && ahead < 160.0f; ++k) {
        glm::vec3 in = path_[k] - path_[k - 1], out = path_[k + 1] - path_[k];
        if (glm::length(in) > 0.5f && glm::length(out) > 0.5f) {
            float turn = glm::dot(glm::normalize(in), glm::normalize(out));
            // Cosines: below 0.5 is a turn sharper than 60 degrees, from 0.95 (about 18) the line
            // counts as straight.
            float corner = turn < 0.5f ? kTurnPace : (turn < 0.95f ? 16.0f : topSpeed);
            // Highest speed that still brakes to corner pace in time: 10 m/s at 50 m, braking 6,
            // allows about 26.5 m/s.
            allowed = std::min(allowed, std::sqrt(corner * corner + 2.0f * braking_ * ahead));
        }
        ahead += glm::distance(path_[k], path_[k + 1]);
    }
    return {aim, allowed};
}

}  // namespace autoplay
