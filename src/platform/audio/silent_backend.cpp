/*
 * Plays nothing and only keeps each voice's latest parameters in a map, so the gain it would have
 * can be read back.
 */
#include "platform/audio/backend.h"

namespace engine::audio {

void SilentBackend::start(uint32_t voice, int clip, const VoiceParams& params) {
    voices_[voice] = Voice{clip, params};
}

void SilentBackend::update(uint32_t voice, const VoiceParams& params) {
    if (auto it = voices_.find(voice); it != voices_.end()) it->second.params = params;
}

void SilentBackend::stop(uint32_t voice) {
    voices_.erase(voice);
}

// Zero for a voice that was stopped or never started.
float SilentBackend::mixGain(uint32_t voice) const {
    auto it = voices_.find(voice);
    return it == voices_.end() ? 0.0f : it->second.params.gain * listener_.gain;
}

}  // namespace engine::audio
