// The sound subsystem: the voices sources start, their clocks, and the listener.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/audio.h"
#include "platform/audio/backend.h"

namespace engine {

namespace audio {
// The output for a run: the device `openDevice` opens when sound is wanted, else silence
// (with one log line when a device was wanted and none opened).
std::unique_ptr<Backend> chooseBackend(bool headless, Log& log,
                                       const std::function<std::unique_ptr<Backend>()>& openDevice);
}  // namespace audio

class AudioSystem : public Audio {
  public:
    AudioSystem(World& world, std::unique_ptr<audio::Backend> backend);

    void setListener(Object listener) override { listener_ = listener; }
    Object listener() const override;
    const char* backendName() const override { return backend_->name(); }

    void afterLateUpdate() override;
    void sceneUnloading() override;

    // A new voice for `source`; its id, never 0.
    uint32_t start(const AudioSource& source, int clip, float volumeScale, bool oneShot);
    void stopVoice(uint32_t voice);
    void stopOneShots(ComponentId owner);
    bool playing(uint32_t voice) const;

    audio::Backend& backend() { return *backend_; }

  private:
    struct Voice {
        uint32_t id = 0;
        int clip = -1;
        ComponentId owner{};
        float volumeScale = 1;
        bool oneShot = false;
        double position = 0;  // seconds into the clip
        double length = 0;
        audio::VoiceParams params;
    };
    audio::VoiceParams paramsFor(const AudioSource& source, const Voice& voice) const;
    const AudioSource* ownerOf(const Voice& voice) const;
    void pushListener();
    // What the listener hears: nothing while the player has the sound off.
    float heardVolume() const { return world_.soundMuted() ? 0.0f : world_.listenerVolume(); }

    World& world_;
    std::unique_ptr<audio::Backend> backend_;
    std::vector<Voice> voices_;
    uint32_t nextVoice_ = 1;
    Object listener_;
    audio::ListenerParams listenerParams_;
};

}  // namespace engine
