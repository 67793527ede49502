#include <AL/al.h>
#include <AL/alc.h>
#if __has_include(<AL/alext.h>)  // OpenAL Soft's extensions; a browser's OpenAL has none
#include <AL/alext.h>
#endif
#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unordered_map>

#include "platform/audio/backend.h"
#include "platform/log.h"

namespace engine::audio {

namespace {

// More voices than this at once and the newest stay silent (still counted as playing).
constexpr size_t kMaxSources = 64;
// Spatial sources: full level within this many metres, then fading with distance.
constexpr float kReferenceDistance = 12.0f;
constexpr float kMaxDistance = 400.0f;

// Our world is left-handed (+Z forward); OpenAL's is right-handed (-Z forward).
void toAl(const glm::vec3& v, ALfloat out[3]) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = -v.z;
}

class OpenAlBackend : public Backend {
  public:
    OpenAlBackend(ALCdevice* device, ALCcontext* context) : device_(device), context_(context) {}
    OpenAlBackend(const OpenAlBackend&) = delete;
    OpenAlBackend& operator=(const OpenAlBackend&) = delete;

    ~OpenAlBackend() override {
        for (auto& [voice, source] : playing_) alSourceStop(source);
        std::vector<ALuint> all = free_;
        for (auto& [voice, source] : playing_) all.push_back(source);
        if (!all.empty()) alDeleteSources(ALsizei(all.size()), all.data());
        if (!buffers_.empty()) alDeleteBuffers(ALsizei(buffers_.size()), buffers_.data());
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context_);
        alcCloseDevice(device_);
    }

    bool upload(const std::vector<ClipData>& clips) {
        buffers_.resize(clips.size());
        alGetError();
        alGenBuffers(ALsizei(buffers_.size()), buffers_.data());
        if (alGetError() != AL_NO_ERROR) {
            buffers_.clear();
            return false;
        }
        for (size_t i = 0; i < clips.size(); ++i) {
            const ClipData& c = clips[i];
            alBufferData(buffers_[i], AL_FORMAT_MONO16, c.pcm.data(),
                         ALsizei(c.pcm.size() * sizeof(int16_t)), c.sampleRate);
        }
        return alGetError() == AL_NO_ERROR;
    }

    const char* name() const override { return "openal"; }

    void start(uint32_t voice, int clip, const VoiceParams& params) override {
        if (clip < 0 || size_t(clip) >= buffers_.size()) return;
        reapFinished();
        ALuint source = 0;
        if (!free_.empty()) {
            source = free_.back();
            free_.pop_back();
        } else if (playing_.size() < kMaxSources) {
            alGetError();
            alGenSources(1, &source);
            if (alGetError() != AL_NO_ERROR) return;
        } else {
            return;
        }
        alSourcei(source, AL_BUFFER, ALint(buffers_[size_t(clip)]));
        alSourcef(source, AL_REFERENCE_DISTANCE, kReferenceDistance);
        alSourcef(source, AL_MAX_DISTANCE, kMaxDistance);
        apply(source, params);
        alSourcePlay(source);
        playing_[voice] = source;
    }

    void update(uint32_t voice, const VoiceParams& params) override {
        if (auto it = playing_.find(voice); it != playing_.end()) apply(it->second, params);
    }

    void stop(uint32_t voice) override {
        auto it = playing_.find(voice);
        if (it == playing_.end()) return;
        release(it->second);
        playing_.erase(it);
    }

    void setListener(const ListenerParams& l) override {
        alListenerf(AL_GAIN, std::clamp(l.gain, 0.0f, 1.0f));
        ALfloat p[3];
        toAl(l.position, p);
        alListenerfv(AL_POSITION, p);
        ALfloat orientation[6];
        toAl(l.forward, orientation);
        toAl(l.up, orientation + 3);
        alListenerfv(AL_ORIENTATION, orientation);
    }

  private:
    static void apply(ALuint source, const VoiceParams& v) {
        alSourcef(source, AL_GAIN, std::clamp(v.gain, 0.0f, 1.0f));
        alSourcef(source, AL_PITCH, std::clamp(v.pitch, 0.05f, 8.0f));
        alSourcei(source, AL_LOOPING, v.loop ? AL_TRUE : AL_FALSE);
        alSourcei(source, AL_SOURCE_RELATIVE, v.spatial ? AL_FALSE : AL_TRUE);
        ALfloat p[3] = {0, 0, 0};
        if (v.spatial) toAl(v.position, p);
        alSourcefv(source, AL_POSITION, p);
    }

    void release(ALuint source) {
        alSourceStop(source);
        alSourcei(source, AL_BUFFER, 0);
        free_.push_back(source);
    }

    // Sources whose clip ran out on the device go back to the pool; the subsystem still
    // owns the voice until its own clock says the clip is over.
    void reapFinished() {
        for (auto it = playing_.begin(); it != playing_.end();) {
            ALint state = AL_STOPPED;
            alGetSourcei(it->second, AL_SOURCE_STATE, &state);
            if (state == AL_STOPPED) {
                release(it->second);
                it = playing_.erase(it);
            } else {
                ++it;
            }
        }
    }

    ALCdevice* device_;
    ALCcontext* context_;
    std::vector<ALuint> buffers_;
    std::vector<ALuint> free_;
    std::unordered_map<uint32_t, ALuint> playing_;
};

}  // namespace

// Whether any way to a speaker exists: a sound server's socket, a sound card, or a driver
// chosen by the environment. Without one, OpenAL's probing only fills the terminal with the
// sound libraries' complaints before failing.
static bool soundOutputExists() {
#ifdef __EMSCRIPTEN__
    return true;  // a browser always has Web Audio
#endif
    namespace fs = std::filesystem;
    if (std::getenv("ALSOFT_DRIVERS") || std::getenv("PULSE_SERVER")) return true;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
        std::error_code ec;
        if (fs::exists(fs::path(runtime) / "pulse" / "native", ec) ||
            fs::exists(fs::path(runtime) / "pipewire-0", ec))
            return true;
    }
    std::ifstream cards("/proc/asound/cards");
    std::string first;
    if (cards && std::getline(cards, first))
        return first.find("no soundcards") == std::string::npos;
    std::error_code ec;
    return fs::exists("/dev/snd", ec) || fs::exists("/dev/dsp", ec);
}

std::unique_ptr<Backend> openOpenAl(const std::vector<ClipData>& clips, Log& log) {
    if (!soundOutputExists()) return nullptr;
    ALCdevice* device = alcOpenDevice(nullptr);
    if (!device) return nullptr;
    // A soft limiter on the output: a pile-up of loud moments squashes instead of clipping.
    std::vector<ALCint> attributes;
#ifdef ALC_OUTPUT_LIMITER_SOFT
    if (alcIsExtensionPresent(device, "ALC_SOFT_output_limiter")) {
        attributes.push_back(ALC_OUTPUT_LIMITER_SOFT);
        attributes.push_back(ALC_TRUE);
    }
#endif
    attributes.push_back(0);
    ALCcontext* context = alcCreateContext(device, attributes.data());
    if (!context || !alcMakeContextCurrent(context)) {
        if (context) alcDestroyContext(context);
        alcCloseDevice(device);
        return nullptr;
    }
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    auto backend = std::make_unique<OpenAlBackend>(device, context);
    if (!backend->upload(clips)) {
        log.line("audio device refused the clips");
        return nullptr;
    }
    const ALCchar* deviceName = alcGetString(device, ALC_DEVICE_SPECIFIER);
    log.line(fmt::format("audio device: {}", deviceName ? deviceName : "default"));
    return backend;
}

}  // namespace engine::audio
