// Keyframe animation of an object's children, and a fade overlay.
//
// A KeyframeAnimation plays from the start whenever its object is activated (the vehicle
// transformations: wings unfolding, wheels folding). Each track moves one object of the
// animation's subtree, named by a path of child names below the animation's own object
// ("" is the object itself, "Body/WingL" a grandchild), through keys of local position,
// rotation (Euler degrees) and scale; values between keys are interpolated linearly
// (rotations spherically). Time is game time, so a paused game holds the pose. The tracks
// are read each time the animation starts playing; copies of one animation (the same tracks)
// share what is read from them, and each copy plays at its own time.
//
//   { "type": "KeyframeAnimation", "fields": { "duration": 1.5, "tracks": [
//       { "target": "WingL", "times": [0, 1.5], "rotation": [[0, 0, 0], [0, 0, -90]] } ] } }
//
// A FadeOverlay fades the Image on its object in from transparent whenever its object is
// activated, in real time, so it also fades while the game is paused.
#pragma once

#include <memory>
#include <string>

#include "platform/script.h"

namespace engine {

struct KeyframeTrack {
    std::string target;
    std::vector<float> times;
    std::vector<glm::vec3> positions;  // empty: the track leaves position alone
    std::vector<glm::vec3> rotations;
    std::vector<glm::vec3> scales;
};

template <>
struct FieldTraits<KeyframeTrack> {
    static constexpr const char* name = "keyframe track";
    static void load(KeyframeTrack& v, const nlohmann::json& j, LoadContext& ctx,
                     const std::string& path);
    static nlohmann::json print(const KeyframeTrack& v);
};

// Tracks made ready to play: rotation keys as quaternions and the turn between each pair of
// keys worked out once (defined with the animation).
struct KeyframeClip;
struct KeyframeClipLibrary;

class KeyframeAnimation : public Script {
  public:
    Array<KeyframeTrack> tracks;
    float duration = 0.0f;  // 0: the last key of the longest track
    bool loop = false;
    static void describe(ClassBuilder<KeyframeAnimation>& c);

    void onEnable() override;
    void update() override;
    // Whether the animation reached its end.
    bool finished() const;
    float length() const;
    void sample(float t);

  private:
    Object resolve(const std::string& path) const;
    // The clip played: the tracks as last read, shared with copies holding the same tracks.
    const KeyframeClip& clip() { return clip_ ? *clip_ : readClip(); }
    const KeyframeClip& readClip();
    float elapsed_ = 0.0f;
    std::shared_ptr<const KeyframeClip> clip_;
    static const WorldValue<KeyframeClipLibrary> clipLibrary_;
};

class FadeOverlay : public Script {
  public:
    float duration = 0.5f;     // real seconds to full opacity
    float targetAlpha = 1.0f;  // opacity reached
    static void describe(ClassBuilder<FadeOverlay>& c);

    void onEnable() override;
    void update() override;

  private:
    void apply();
    float alpha_ = 0.0f;
};

void registerAnimationComponents(Registry& registry);

}  // namespace engine
