// What the sound subsystem asks of an output: voices that play clips, and a listener.
// The subsystem keeps the bookkeeping (which voice plays, when a clip has run out); a
// backend only makes (or pretends to make) the sound.
#pragma once

#include <cstdint>
#include <glm/glm.hpp>
#include <map>
#include <memory>
#include <vector>

#include "platform/audio/clips.h"

namespace engine {
class Log;
}

namespace engine::audio {

struct VoiceParams {
    float gain = 1;  // the source's share, before the listener volume
    float pitch = 1;
    bool loop = false;
    bool spatial = false;
    glm::vec3 position{0};  // world space, for spatial voices
};

struct ListenerParams {
    float gain = 1;  // the listener volume
    glm::vec3 position{0};
    glm::vec3 forward{0, 0, 1};
    glm::vec3 up{0, 1, 0};
};

class Backend {
  public:
    virtual ~Backend() = default;
    virtual const char* name() const = 0;
    // `voice` is chosen by the subsystem and unique for the run.
    virtual void start(uint32_t voice, int clip, const VoiceParams& params) = 0;
    virtual void update(uint32_t voice, const VoiceParams& params) = 0;
    virtual void stop(uint32_t voice) = 0;
    virtual void setListener(const ListenerParams& listener) = 0;
};

// Plays nothing; remembers what it was told, so tests can read the mix.
class SilentBackend : public Backend {
  public:
    const char* name() const override { return "silent"; }
    void start(uint32_t voice, int clip, const VoiceParams& params) override;
    void update(uint32_t voice, const VoiceParams& params) override;
    void stop(uint32_t voice) override;
    void setListener(const ListenerParams& listener) override { listener_ = listener; }

    struct Voice {
        int clip = -1;
        VoiceParams params;
    };
    const std::map<uint32_t, Voice>& voices() const { return voices_; }
    const ListenerParams& listener() const { return listener_; }
    // What a voice would be heard at: its own gain under the listener volume.
    float mixGain(uint32_t voice) const;

  private:
    std::map<uint32_t, Voice> voices_;
    ListenerParams listener_;
};

// Opens the default OpenAL device and uploads the clips; nullptr when no device opens.
std::unique_ptr<Backend> openOpenAl(const std::vector<ClipData>& clips, Log& log);

}  // namespace engine::audio
