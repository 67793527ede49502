#include "platform/animation.h"

#include <fmt/format.h>

#include <algorithm>

#include "platform/math.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace engine {

namespace {

std::vector<glm::vec3> readKeys(const nlohmann::json& j, const char* key, size_t count,
                                const std::string& path) {
    std::vector<glm::vec3> out;
    auto it = j.find(key);
    if (it == j.end()) return out;
    if (!it->is_array() || it->size() != count)
        throw LoadError(path + "/" + key,
                        fmt::format("expected {} [x, y, z] keys, one per time", count));
    for (size_t i = 0; i < it->size(); ++i) {
        const auto& v = (*it)[i];
        if (!v.is_array() || v.size() != 3 || !v[0].is_number() || !v[1].is_number() ||
            !v[2].is_number())
            throw LoadError(fmt::format("{}/{}/{}", path, key, i), "expected [x, y, z]");
        const std::string at = fmt::format("{}/{}/{}", path, key, i);
        out.emplace_back(detail::toFloat(v[0], at), detail::toFloat(v[1], at),
                         detail::toFloat(v[2], at));
    }
    return out;
}

nlohmann::json keysJson(const std::vector<glm::vec3>& keys) {
    auto out = nlohmann::json::array();
    for (auto k : keys) out.push_back({k.x, k.y, k.z});
    return out;
}

// Index of the key at or before t, and the fraction towards the next one.
std::pair<size_t, float> locate(const std::vector<float>& times, float t) {
    if (t <= times.front()) return {0, 0.0f};
    if (t >= times.back()) return {times.size() - 1, 0.0f};
    size_t i =
        static_cast<size_t>(std::upper_bound(times.begin(), times.end(), t) - times.begin()) - 1;
    float span = times[i + 1] - times[i];
    return {i, span > 0 ? (t - times[i]) / span : 0.0f};
}

}  // namespace

void FieldTraits<KeyframeTrack>::load(KeyframeTrack& v, const nlohmann::json& j, LoadContext&,
                                      const std::string& path) {
    if (!j.is_object()) throw LoadError(path, "expected a track object");
    for (const auto& [k, value] : j.items())
        if (k != "target" && k != "times" && k != "position" && k != "rotation" && k != "scale")
            throw LoadError(path + "/" + k, fmt::format("unknown key '{}'", k));
    v = KeyframeTrack{};
    if (auto t = j.find("target"); t != j.end()) {
        if (!t->is_string()) throw LoadError(path + "/target", "expected a child path");
        v.target = t->get<std::string>();
    }
    auto times = j.find("times");
    if (times == j.end() || !times->is_array() || times->empty())
        throw LoadError(path + "/times", "expected a non-empty array of key times");
    for (size_t i = 0; i < times->size(); ++i) {
        const auto& t = (*times)[i];
        if (!t.is_number())
            throw LoadError(fmt::format("{}/times/{}", path, i), "expected a number");
        float f = detail::toFloat(t, fmt::format("{}/times/{}", path, i));
        if (!v.times.empty() && f < v.times.back())
            throw LoadError(fmt::format("{}/times/{}", path, i), "key times must not go backwards");
        v.times.push_back(f);
    }
    v.positions = readKeys(j, "position", v.times.size(), path);
    v.rotations = readKeys(j, "rotation", v.times.size(), path);
    v.scales = readKeys(j, "scale", v.times.size(), path);
}

nlohmann::json FieldTraits<KeyframeTrack>::print(const KeyframeTrack& v) {
    nlohmann::json j = {{"target", v.target}, {"times", v.times}};
    if (!v.positions.empty()) j["position"] = keysJson(v.positions);
    if (!v.rotations.empty()) j["rotation"] = keysJson(v.rotations);
    if (!v.scales.empty()) j["scale"] = keysJson(v.scales);
    return j;
}

void KeyframeAnimation::describe(ClassBuilder<KeyframeAnimation>& c) {
    c.field("tracks", &KeyframeAnimation::tracks)
        .field("duration", &KeyframeAnimation::duration)
        .field("loop", &KeyframeAnimation::loop)
        .check([](const KeyframeAnimation& a) -> std::string {
            if (a.duration < 0) return "duration must not be negative";
            for (const auto& t : a.tracks) {
                Object o = a.resolve(t.target);
                if (!o.alive())
                    return fmt::format("track target '{}' is not below the animation", t.target);
            }
            return {};
        });
}

Object KeyframeAnimation::resolve(const std::string& path) const {
    Object o = object();
    size_t start = 0;
    while (start < path.size()) {
        size_t slash = path.find('/', start);
        std::string name =
            path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        Object next;
        for (int i = 0; i < o.childCount(); ++i)
            if (o.child(i).name() == name) {
                next = o.child(i);
                break;
            }
        if (!next.alive()) return {};
        o = next;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return o;
}

float KeyframeAnimation::length() const {
    if (duration > 0) return duration;
    float end = 0;
    for (const auto& t : tracks)
        if (!t.times.empty()) end = std::max(end, t.times.back());
    return end;
}

bool KeyframeAnimation::finished() const {
    return !loop && elapsed_ >= length();
}

void KeyframeAnimation::sample(float t) {
    for (const auto& track : tracks) {
        if (track.times.empty()) continue;
        Object target = resolve(track.target);
        if (!target.alive())
            throw ScriptError(fmt::format("track target '{}' is missing", track.target));
        auto [i, f] = locate(track.times, t);
        size_t j = std::min(i + 1, track.times.size() - 1);
        if (!track.positions.empty())
            target.setLocalPosition(lerp(track.positions[i], track.positions[j], f));
        if (!track.rotations.empty())
            target.setLocalRotation(
                slerp(eulerToQuat(track.rotations[i]), eulerToQuat(track.rotations[j]), f));
        if (!track.scales.empty()) target.setLocalScale(lerp(track.scales[i], track.scales[j], f));
    }
}

void KeyframeAnimation::onEnable() {
    elapsed_ = 0;
    sample(0);
}

void KeyframeAnimation::update() {
    float len = length();
    if (finished()) return;
    elapsed_ += static_cast<float>(time().deltaTime);
    float t = elapsed_;
    if (loop && len > 0) t = std::fmod(elapsed_, len);
    sample(std::min(t, len));
}

void FadeOverlay::describe(ClassBuilder<FadeOverlay>& c) {
    c.field("duration", &FadeOverlay::duration).field("targetAlpha", &FadeOverlay::targetAlpha);
}

void FadeOverlay::apply() {
    auto image = object().get<Image>();
    if (image) image->colour.w = alpha_;
}

void FadeOverlay::onEnable() {
    alpha_ = 0;
    apply();
}

void FadeOverlay::update() {
    if (alpha_ >= targetAlpha) return;
    float step = duration > 0
                     ? static_cast<float>(time().unscaledDeltaTime) / duration * targetAlpha
                     : targetAlpha;
    alpha_ = std::min(targetAlpha, alpha_ + step);
    apply();
}

void registerAnimationComponents(Registry& registry) {
    if (registry.find("KeyframeAnimation")) return;
    registry.declare<KeyframeAnimation>("KeyframeAnimation");
    registry.declare<FadeOverlay>("FadeOverlay");
}

}  // namespace engine
