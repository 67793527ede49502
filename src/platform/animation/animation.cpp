#include "platform/animation.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <glm/gtc/constants.hpp>
#include <unordered_map>

#include "platform/math.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace engine {

namespace {

// The same float to the bit (0 and -0 differ; they can turn out differently).
bool same(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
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

// The spherical blend from one rotation key to the next, worked out the way glm::slerp does
// for every blend, so that playing a turn gives bit for bit what slerp between the keys gives.
struct KeyTurn {
    glm::quat from{1.0f, 0.0f, 0.0f, 0.0f};
    glm::quat to{1.0f, 0.0f, 0.0f, 0.0f};  // the far key, on the near side of the sphere
    float angle = 0.0f;
    float sinAngle = 0.0f;
    bool linear = true;  // the keys all but coincide: a straight blend

    KeyTurn(glm::quat a, glm::quat b) : from(a), to(b) {
        float c = glm::dot(a, b);
        if (c < 0.0f) {
            to = -b;
            c = -c;
        }
        linear = c > 1.0f - glm::epsilon<float>();
        if (!linear) {
            angle = std::acos(c);
            sinAngle = std::sin(angle);
        }
    }
    glm::quat at(float t) const {
        const float a = clamp01(t);
        if (linear)
            return glm::normalize(glm::quat(glm::mix(from.w, to.w, a), glm::mix(from.x, to.x, a),
                                            glm::mix(from.y, to.y, a), glm::mix(from.z, to.z, a)));
        return glm::normalize((std::sin((1.0f - a) * angle) * from + std::sin(a * angle) * to) /
                              sinAngle);
    }
};

struct KeyframeClip {
    // A track's values at one time.
    struct Pose {
        float t = 0.0f;
        bool valid = false;
        glm::vec3 position{0.0f};
        glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
        glm::vec3 scale{1.0f};
    };
    // What a copy in step reads of a track (the pose and what it sets) comes first, within
    // one cache line; the keys follow.
    struct alignas(64) Track {
        // The values last worked out: copies playing in step (a set of traffic switched on
        // at once) ask for the same time one after another.
        mutable Pose last;
        bool keyed = false;        // has keys at all
        bool ownObject = true;     // the target is the animation's own object
        bool moves = false;        // sets the position
        bool turnsKeyed = false;   // sets the rotation
        bool scalesKeyed = false;  // sets the scale
        std::vector<float> times;
        std::vector<KeyTurn> turns;  // key i towards key i + 1; the last key holds
        std::vector<glm::vec3> positions;
        std::vector<glm::vec3> scales;
        std::string target;

        const Pose& at(float t) const {
            if (last.valid && same(last.t, t)) return last;
            auto [i, f] = locate(times, t);
            size_t j = std::min(i + 1, times.size() - 1);
            if (moves) last.position = lerp(positions[i], positions[j], f);
            if (turnsKeyed) last.rotation = turns[i].at(f);
            if (scalesKeyed) last.scale = lerp(scales[i], scales[j], f);
            last.t = t;
            last.valid = true;
            return last;
        }
    };
    std::vector<Track> tracks;
    float end = 0.0f;  // the last key of the longest track

    // Where a looping play of `length` seconds is after `elapsed` seconds, remembered for
    // the copies in step and for a paused game asking again.
    float loopTime(float elapsed, float length) const {
        if (!same(elapsed, lastElapsed_) || !same(length, lastLength_)) {
            lastElapsed_ = elapsed;
            lastLength_ = length;
            lastLoopTime_ = std::fmod(elapsed, length);
        }
        return lastLoopTime_;
    }

  private:
    mutable float lastElapsed_ = -1.0f;  // never an elapsed time
    mutable float lastLength_ = 0.0f;
    mutable float lastLoopTime_ = 0.0f;
};

// A world's clips by the exact contents of the tracks they were read from, so that copies of
// one animation (a template placed many times, a set of traffic copied) play one clip.
struct KeyframeClipLibrary {
    std::unordered_map<std::string, std::weak_ptr<const KeyframeClip>> clips;
    size_t pruneAt = 16;
};

const WorldValue<KeyframeClipLibrary> KeyframeAnimation::clipLibrary_;

namespace {

// The tracks' contents as bytes: equal bytes, equal clips.
std::string clipKey(const Array<KeyframeTrack>& tracks) {
    std::string key;
    auto put = [&](const void* p, size_t n) { key.append(static_cast<const char*>(p), n); };
    auto putKeys = [&](const auto& v) {
        size_t n = v.size();
        put(&n, sizeof n);
        if (n > 0) put(v.data(), n * sizeof(v[0]));
    };
    for (const auto& t : tracks) {
        putKeys(t.target);
        putKeys(t.times);
        putKeys(t.positions);
        putKeys(t.rotations);
        putKeys(t.scales);
    }
    return key;
}

std::shared_ptr<const KeyframeClip> makeClip(const Array<KeyframeTrack>& tracks) {
    auto clip = std::make_shared<KeyframeClip>();
    for (const auto& t : tracks) {
        KeyframeClip::Track& c = clip->tracks.emplace_back();
        c.target = t.target;
        c.times = t.times;
        c.positions = t.positions;
        c.scales = t.scales;
        c.keyed = !t.times.empty();
        c.ownObject = t.target.empty();
        c.moves = !t.positions.empty();
        c.turnsKeyed = !t.rotations.empty();
        c.scalesKeyed = !t.scales.empty();
        for (size_t i = 0; i < t.rotations.size(); ++i) {
            size_t j = std::min(i + 1, t.rotations.size() - 1);
            c.turns.emplace_back(eulerToQuat(t.rotations[i]), eulerToQuat(t.rotations[j]));
        }
        if (!t.times.empty()) clip->end = std::max(clip->end, t.times.back());
    }
    return clip;
}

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

const KeyframeClip& KeyframeAnimation::readClip() {
    if (!attached()) {
        clip_ = makeClip(tracks);
        return *clip_;
    }
    KeyframeClipLibrary& library = clipLibrary_.in(world());
    std::string key = clipKey(tracks);
    auto& slot = library.clips[key];
    clip_ = slot.lock();
    if (!clip_) {
        clip_ = makeClip(tracks);
        slot = clip_;
        if (library.clips.size() >= library.pruneAt) {
            std::erase_if(library.clips, [](const auto& entry) { return entry.second.expired(); });
            library.pruneAt = std::max<size_t>(16, 2 * library.clips.size());
        }
    }
    return *clip_;
}

float KeyframeAnimation::length() const {
    if (duration > 0) return duration;
    if (clip_) return clip_->end;  // the tracks as read for this play
    float end = 0;
    for (const auto& t : tracks)
        if (!t.times.empty()) end = std::max(end, t.times.back());
    return end;
}

bool KeyframeAnimation::finished() const {
    return !loop && elapsed_ >= length();
}

void KeyframeAnimation::sample(float t) {
    for (const auto& track : clip().tracks) {
        if (!track.keyed) continue;
        // The animation's own object is there while it plays; a child is looked up by name.
        Object target = object();
        if (!track.ownObject) {
            target = resolve(track.target);
            if (!target.alive())
                throw ScriptError(fmt::format("track target '{}' is missing", track.target));
        }
        const KeyframeClip::Pose& pose = track.at(t);
        if (track.moves) target.setLocalPosition(pose.position);
        if (track.turnsKeyed) target.setLocalRotation(pose.rotation);
        if (track.scalesKeyed) target.setLocalScale(pose.scale);
    }
}

void KeyframeAnimation::onEnable() {
    elapsed_ = 0;
    clip_.reset();  // the tracks are read again for each play
    sample(0);
}

void KeyframeAnimation::update() {
    clip();  // read for this play before its length is taken
    const float len = length();
    if (finished()) return;
    elapsed_ += static_cast<float>(time().deltaTime);
    float t = elapsed_;
    if (loop && len > 0) t = clip().loopTime(elapsed_, len);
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
