// Where a frame goes: a per-frame account by section, kept only when asked for.
//
// `enableFrameProfile` gives the world a profile; from then on the engine times its scripts'
// frame steps, its own physics work and Bullet's, the UI and audio subsystems, and the
// application times its render and swap. `FrameProfile::report` gives the mean and the
// 95th percentile of each section in microseconds per frame. Without a profile the timers
// are a null check.
#pragma once

#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "platform/world.h"

namespace engine {

enum class ProfileSection { Scripts, Physics, Bullet, Ui, Audio, Render, Swap };
inline constexpr int kProfileSections = 7;
const char* profileSectionName(ProfileSection section);

class FrameProfile {
  public:
    void add(ProfileSection section, double micros) {
        current_[static_cast<size_t>(section)] += micros;
        open_ = true;
    }
    // Closes the frame being counted (the next World::frame does it too).
    void endFrame();

    struct Row {
        ProfileSection section;
        double mean = 0, p95 = 0;  // microseconds per frame
    };
    std::vector<Row> rows() const;
    size_t frames() const { return frames_[0].size(); }
    // A short table for people, and the same figures as trace members.
    std::string table() const;
    nlohmann::json members() const;

  private:
    std::array<double, kProfileSections> current_{};
    std::array<std::vector<double>, kProfileSections> frames_;
    bool open_ = false;
};

void enableFrameProfile(World& world);
FrameProfile* frameProfile(World& world);  // null when profiling is off
// Ends the count, writes the "profile" trace record and returns the table.
std::string reportFrameProfile(World& world);

// Adds the time from its construction to its end to one section; does nothing without a
// profile.
class ProfileTimer {
  public:
    ProfileTimer(FrameProfile* profile, ProfileSection section)
        : profile_(profile), section_(section) {
        if (profile_) start_ = std::chrono::steady_clock::now();
    }
    ~ProfileTimer() {
        if (profile_)
            profile_->add(section_, std::chrono::duration<double, std::micro>(
                                        std::chrono::steady_clock::now() - start_)
                                        .count());
    }
    ProfileTimer(const ProfileTimer&) = delete;
    ProfileTimer& operator=(const ProfileTimer&) = delete;

  private:
    FrameProfile* profile_;
    ProfileSection section_;
    std::chrono::steady_clock::time_point start_{};
};

}  // namespace engine
