/*
 * Turns calls on a sound source into voices that a backend plays. A source resolves its clip's
 * name to a catalogue index, asks the subsystem for a voice and keeps only the returned id. The
 * subsystem owns the voice list, and its per-frame step moves the listener, refreshes each voice
 * from its source, advances its clock and drops it at the clip's end. A source is not told when
 * that happens, so its id can be stale and is always looked up in the list. With no subsystem
 * installed, a source judges what plays from a flag and a start time.
 */
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "platform/audio/audio_system.h"
#include "platform/particles.h"
#include "platform/profile.h"
#include "platform/render.h"

namespace engine {

namespace {

// Playing time is length divided by pitch, so this floor keeps it finite: a 1 s clip lasts at most
// 20 s.
constexpr float kMinPitch = 0.05f;

// The index also names the clip to the backend. Callers resolve the name before changing anything,
// so the error leaves the source as it was.
int requireClip(World& world, const std::string& name) {
    int index = world.assets().clipIndex(name);
    if (index < 0) throw ScriptError(fmt::format("no audio clip named '{}'", name));
    return index;
}

// Uses the whole sample count rather than the `seconds` field, so voice clocks follow the rounded
// length. The index must be valid.
double clipSeconds(World& world, int index) {
    const ClipDef& def = world.assets().clips()[size_t(index)];
    return double(def.samples()) / def.sampleRate;
}

float effectivePitch(float pitch) {
    return std::max(pitch, kMinPitch);
}

}  // namespace

// ---------------------------------------------------------------- AudioSource

void AudioSource::describe(ClassBuilder<AudioSource>& c) {
    c.field("clip", &AudioSource::clip)
        .field("loop", &AudioSource::loop)
        .field("playOnAwake", &AudioSource::playOnAwake)
        .field("volume", &AudioSource::volume)
        .field("pitch", &AudioSource::pitch)
        .field("spatial", &AudioSource::spatial)
        .op("play", &AudioSource::play)
        .op("stop", &AudioSource::stop)
        .op("playOneShot", &AudioSource::playOneShotNamed)
        .op("setClip", &AudioSource::setClipNamed)
        .op("setPitch", &AudioSource::setPitch)
        .op("setVolume", &AudioSource::setVolume)
        .check([](const AudioSource& s) -> std::string {
            // Written as a negated range so that NaN, which fails both comparisons, is refused
            // too.
            if (!(s.volume >= 0 && s.volume <= 1)) return "volume must be from 0 to 1";
            if (!(s.pitch > 0)) return "pitch must be above 0";
            return "";
        });
}

void AudioSource::traceSound(const char* op, const std::string& clipName) const {
    world().trace().emit("sound", {{"op", op}, {"object", object().name()}, {"clip", clipName}});
}

void AudioSource::play() {
    if (!live() || clip.empty()) return;
    int index = requireClip(world(), clip.name);
    if (auto* sys = world().subsystem<AudioSystem>()) {
        // The id may belong to a voice that has already ended; stopVoice() ignores those. A
        // restart leaves no "stop" line, only the new "play".
        if (voice_) sys->stopVoice(voice_);
        voice_ = sys->start(*this, index, 1.0f, false);
    } else {
        playing_ = true;
        startedAt_ = world().time().realtime;
    }
    traceSound("play", clip.name);
}

// The voice id is not kept, so a one-shot can later be silenced only through its owner's id, in
// stopOneShots().
void AudioSource::playOneShot(const AudioClip& oneShot, float volumeScale) {
    if (!live() || oneShot.empty()) return;
    int index = requireClip(world(), oneShot.name);
    if (auto* sys = world().subsystem<AudioSystem>())
        sys->start(*this, index, std::clamp(volumeScale, 0.0f, 1.0f), true);
    traceSound("one_shot", oneShot.name);
}

bool AudioSource::isPlaying() const {
    if (!attached()) return false;
    // A non-zero voice_ is not enough, because it keeps its value after the clip has run out.
    if (auto* sys = world().subsystem<AudioSystem>()) return voice_ && sys->playing(voice_);
    if (!playing_ || clip.empty()) return false;
    int index = world().assets().clipIndex(clip.name);
    if (index < 0) return false;
    // A 2 s clip at pitch 0.5 counts as playing for 4 s.
    return loop || world().time().realtime - startedAt_ <
                       clipSeconds(world(), index) / effectivePitch(pitch);
}

void AudioSource::stop() {
    if (!attached()) return;
    // Asked before the voice goes, since afterwards the answer would be false and the stop would
    // go untraced.
    bool was = isPlaying();
    if (auto* sys = world().subsystem<AudioSystem>()) {
        if (voice_) sys->stopVoice(voice_);
        sys->stopOneShots(id());
    }
    voice_ = 0;
    playing_ = false;
    if (was) traceSound("stop", clip.name);
}

void AudioSource::setClip(const AudioClip& newClip) {
    if (!newClip.empty() && attached()) requireClip(world(), newClip.name);
    // Setting the same clip again leaves it sounding without a break.
    if (newClip == clip) return;
    // A new clip replaces what was sounding; it starts on the next play().
    if (attached() && isPlaying()) {
        if (auto* sys = world().subsystem<AudioSystem>()) sys->stopVoice(voice_);
        voice_ = 0;
        playing_ = false;
        // Traced before the assignment below so that the line names the old clip.
        traceSound("stop", clip.name);
    }
    clip = newClip;
}

void AudioSource::setPitch(float newPitch) {
    pitch = std::max(newPitch, kMinPitch);
}

void AudioSource::setVolume(float newVolume) {
    // std::clamp would pass NaN through, so it is turned into silence first.
    volume = std::isnan(newVolume) ? 0.0f : std::clamp(newVolume, 0.0f, 1.0f);
}

void AudioSource::onLive() {
    if (playOnAwake) play();
}

// Does not go through stop(), which would cut the one-shots as well.
void AudioSource::onUnlive() {
    bool was = isPlaying();
    if (voice_)
        if (auto* sys = world().subsystem<AudioSystem>()) sys->stopVoice(voice_);
    voice_ = 0;
    playing_ = false;
    if (was) traceSound("stop", clip.name);
}

// ---------------------------------------------------------------- AudioSystem

AudioSystem::AudioSystem(World& world, std::unique_ptr<audio::Backend> backend)
    : world_(world), backend_(std::move(backend)) {
    // Gives the backend a listener before the first frame, for sounds started while loading.
    pushListener();
}

Object AudioSystem::listener() const {
    if (listener_.alive()) return listener_;
    // The camera on screen: the last one drawn that clears to the sky.
    if (const ClassInfo* info = world_.registry().of<Camera>()) {
        const Camera* best = nullptr;
        for (Component* c : world_.liveInstances(*info)) {
            auto* cam = dynamic_cast<const Camera*>(c);
            // Cameras of equal depth: the first one found wins.
            if (cam && cam->clearsSky() && (!best || cam->depth > best->depth)) best = cam;
        }
        if (best) return best->object();
    }
    return world_.findWithTag("MainCamera");
}

void AudioSystem::pushListener() {
    audio::ListenerParams l;
    l.gain = heardVolume();
    // With no object found, the defaults stand: the origin, facing +Z.
    if (Object o = listener(); o.alive()) {
        l.position = o.position();
        l.forward = o.forward();
        l.up = o.up();
    }
    listenerParams_ = l;
    backend_->setListener(l);
}

const AudioSource* AudioSystem::ownerOf(const Voice& voice) const {
    return dynamic_cast<const AudioSource*>(world_.componentAt(voice.owner));
}

audio::VoiceParams AudioSystem::paramsFor(const AudioSource& source, const Voice& voice) const {
    audio::VoiceParams p;
    // Volume 0.5 with a one-shot scale of 0.4 gives 0.2; the listener volume is sent separately.
    p.gain = std::clamp(source.volume, 0.0f, 1.0f) * voice.volumeScale;
    p.pitch = effectivePitch(source.pitch);
    // A one-shot from a looping source still plays once; otherwise it would never end.
    p.loop = !voice.oneShot && source.loop;
    p.spatial = source.spatial;
    if (source.spatial) p.position = source.object().position();
    return p;
}

uint32_t AudioSystem::start(const AudioSource& source, int clip, float volumeScale, bool oneShot) {
    Voice v;
    // Counting starts at 1, which leaves 0 free to mean "no voice" in a source.
    v.id = nextVoice_++;
    v.clip = clip;
    v.owner = source.id();
    v.volumeScale = volumeScale;
    v.oneShot = oneShot;
    v.length = clipSeconds(world_, clip);
    // Reads the voice's scale and one-shot flag, so those are set first.
    v.params = paramsFor(source, v);
    // A volume change earlier in this frame already counts for a sound started now.
    if (listenerParams_.gain != heardVolume()) {
        listenerParams_.gain = heardVolume();
        backend_->setListener(listenerParams_);
    }
    backend_->start(v.id, clip, v.params);
    voices_.push_back(v);
    return v.id;
}

void AudioSystem::stopVoice(uint32_t voice) {
    auto it =
        std::find_if(voices_.begin(), voices_.end(), [&](const Voice& v) { return v.id == voice; });
    if (it == voices_.end()) return;
    backend_->stop(voice);
    voices_.erase(it);
}

void AudioSystem::stopOneShots(ComponentId owner) {
    std::erase_if(voices_, [&](const Voice& v) {
        if (!v.oneShot || !(v.owner == owner)) return false;
        backend_->stop(v.id);
        return true;
    });
}

bool AudioSystem::playing(uint32_t voice) const {
    return std::any_of(voices_.begin(), voices_.end(),
                       [&](const Voice& v) { return v.id == voice; });
}

void AudioSystem::afterLateUpdate() {
    ProfileTimer timer(frameProfile(world_), ProfileSection::Audio);
    const double dt = world_.time().unscaledDeltaTime;
    pushListener();
    std::erase_if(voices_, [&](Voice& v) {
        // When the owner is gone the last parameters stay, so a one-shot rings out at its last
        // gain and place.
        if (const AudioSource* source = ownerOf(v)) v.params = paramsFor(*source, v);
        // Counted in clip seconds: 0.1 s of real time at pitch 2 advances 0.2 s.
        v.position += dt * v.params.pitch;
        if (!v.params.loop && v.position >= v.length) {
            backend_->stop(v.id);
            return true;
        }
        // Wrapping keeps the position inside the clip, so a loop switched off midway plays to the
        // end of its current pass.
        if (v.params.loop) v.position = std::fmod(v.position, v.length);
        backend_->update(v.id, v.params);
        return false;
    });
}

void AudioSystem::sceneUnloading() {
    // The old scene's sources forget their voices first, so leaving the scene traces no stops.
    for (const Voice& v : voices_) {
        backend_->stop(v.id);
        // Only the own clip's voice matches voice_; one-shot ids do not. Once it is 0, isPlaying()
        // is false and a later onUnlive() traces nothing.
        if (auto* source = dynamic_cast<AudioSource*>(world_.componentAt(v.owner)))
            if (source->voice_ == v.id) source->voice_ = 0;
    }
    voices_.clear();
}

// ---------------------------------------------------------------- installing

void registerAudioComponents(Registry& registry) {
    // The checks let this be called again on the same registry.
    if (!registry.of<AudioSource>()) registry.declare<AudioSource>("AudioSource");
    if (!registry.of<ParticleEffect>()) registry.declare<ParticleEffect>("ParticleEffect");
}

std::unique_ptr<audio::Backend> audio::chooseBackend(
    bool headless, Log& log, const std::function<std::unique_ptr<Backend>()>& openDevice) {
    if (!headless) {
        if (auto device = openDevice()) return device;
        log.line("no audio device; playing silently");
    }
    return std::make_unique<SilentBackend>();
}

Audio& installAudio(World& world, bool headless) {
    // A second call returns the installed subsystem and ignores `headless`.
    if (auto* existing = world.subsystem<AudioSystem>()) return *existing;
    // Synthesis sits inside the callback, so a headless run skips that work.
    auto backend = audio::chooseBackend(headless, world.log(), [&] {
        return audio::openOpenAl(audio::synthesiseAll(world.assets()), world.log());
    });
    return static_cast<Audio&>(
        world.addSubsystem(std::make_unique<AudioSystem>(world, std::move(backend))));
}

}  // namespace engine
