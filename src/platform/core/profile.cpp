// The frame profile: per-frame sums by section, their means and 95th percentiles.

#include "platform/profile.h"

#include <fmt/format.h>

#include <algorithm>
#include <numeric>

#include "platform/core/world_impl.h"

namespace engine {

const char* profileSectionName(ProfileSection section) {
    switch (section) {
        case ProfileSection::Scripts:
            return "scripts";
        case ProfileSection::Physics:
            return "physics";
        case ProfileSection::Bullet:
            return "bullet";
        case ProfileSection::Ui:
            return "ui";
        case ProfileSection::Audio:
            return "audio";
        case ProfileSection::Render:
            return "render";
        case ProfileSection::Swap:
            return "swap";
    }
    return "?";
}

void FrameProfile::endFrame() {
    // Two calls in a row add just one frame. That matters because World::frame closes the previous
    // frame here and reportFrameProfile closes the last one.
    if (!open_) return;
    // Every section gets an entry, zeros included, so a mean is taken over all closed frames and
    // not just those where the section ran.
    for (size_t i = 0; i < current_.size(); ++i) frames_[i].push_back(current_[i]);
    current_.fill(0.0);
    open_ = false;
}

std::vector<FrameProfile::Row> FrameProfile::rows() const {
    std::vector<Row> out;
    for (size_t i = 0; i < frames_.size(); ++i) {
        Row r;
        r.section = static_cast<ProfileSection>(i);
        // Works on a copy because the sort below would otherwise lose the frame order of the
        // stored samples.
        std::vector<double> v = frames_[i];
        if (!v.empty()) {
            r.mean = std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
            std::sort(v.begin(), v.end());
            // The index sits 95% of the way up the sorted samples: 200 samples give 190, and 20
            // give 19, the largest.
            size_t at = std::min(v.size() - 1, (v.size() * 95) / 100);
            r.p95 = v[at];
        }
        out.push_back(r);
    }
    return out;
}

std::string FrameProfile::table() const {
    std::string out =
        fmt::format("frame profile over {} frames (microseconds per frame)\n", frames());
    out += fmt::format("{:<10}{:>10}{:>10}\n", "section", "mean", "p95");
    double total = 0;
    for (const Row& r : rows()) {
        out +=
            fmt::format("{:<10}{:>10.1f}{:>10.1f}\n", profileSectionName(r.section), r.mean, r.p95);
        // Only the means are totalled; percentiles of separate sections do not add up to the
        // percentile of the whole frame.
        total += r.mean;
    }
    out += fmt::format("{:<10}{:>10.1f}\n", "total", total);
    return out;
}

nlohmann::json FrameProfile::members() const {
    nlohmann::json m = nlohmann::json::object();
    m["frames"] = frames();
    for (const Row& r : rows())
        m[profileSectionName(r.section)] = {{"mean_us", std::round(r.mean * 10) / 10},
                                            {"p95_us", std::round(r.p95 * 10) / 10}};
    return m;
}

void enableFrameProfile(World& world) {
    auto& impl = WorldInternals::of(world);
    // A repeated call keeps the samples gathered so far.
    if (!impl.profile) impl.profile = std::make_unique<FrameProfile>();
}

// Null until enableFrameProfile has run, so callers must check.
FrameProfile* frameProfile(World& world) {
    return WorldInternals::of(world).profile.get();
}

std::string reportFrameProfile(World& world) {
    FrameProfile* p = frameProfile(world);
    if (!p) return {};
    // Closes the frame still being summed; without this the last frame would be absent from both
    // the trace and the table.
    p->endFrame();
    world.trace().emit("profile", p->members());
    world.trace().flush();
    return p->table();
}

}  // namespace engine
