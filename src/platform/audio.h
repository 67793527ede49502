// Sound: sources on objects, one listener, and the clips of the asset catalogue,
// synthesised when the sound subsystem is installed.
//
//   registerAudioComponents(world.registry());   // AudioSource, ParticleEffect
//   installAudio(world, headless);                // the sound subsystem
//
// Every play, one-shot and stop is a "sound" trace line with the source object's name and
// the clip's name. How the rules fall out:
//  - play() starts the source's clip from its beginning (again, if it was already playing);
//    an empty clip, or a source that is not live, plays nothing and traces nothing. A clip
//    name the asset catalogue does not hold is a script error.
//  - playOneShot(clip) layers a clip on top of whatever the source plays. It is fire and
//    forget: it rings out even if its source is deactivated or removed.
//  - stop() silences the source, its one-shots included; it is traced only when the source's
//    own clip was playing, so stopping a quiet source leaves no line.
//  - A source that stops being live (object deactivated, behaviour disabled, removed) stops
//    its own clip like stop() does, traced the same way; its one-shots ring out.
//  - A scene switch silences everything without trace lines: the scene line says it all.
//  - playOnAwake plays the clip whenever the source becomes live: as the scene loads, for a
//    scene object, and again at every later activation (a vehicle switched back on at a
//    conversion has its engine running again).
//  - A clip that does not loop stops playing after its length (scaled by pitch) of real
//    time; audio runs on while game time is frozen.
//  - Loudness: the source's volume (0 to 1) times the one-shot's scale, then the listener
//    volume (World::listenerVolume) over everything. Spatial sources fade with distance from
//    the listener; the others play at the listener's ear.
//
// Backends: OpenAL Soft when a device opens (windowed runs), otherwise silent, which also
// keeps the bookkeeping (what plays, for how long, at what gain). Headless runs are silent.
#pragma once

#include <string>
#include <vector>

#include "platform/world.h"

namespace engine {

class AudioSource : public Behaviour {
  public:
    static void describe(ClassBuilder<AudioSource>& c);

    AudioClip clip;
    bool loop = false;
    bool playOnAwake = true;
    float volume = 1;  // 0 to 1
    float pitch = 1;   // playback rate; the car kit follows speed with it
    bool spatial = false;

    void play();
    void playOneShot(const AudioClip& oneShot, float volumeScale = 1);
    void stop();
    // True while the source's own clip plays (one-shots do not count).
    bool isPlaying() const;
    // An unknown clip name is a script error.
    void setClip(const AudioClip& newClip);
    void setPitch(float newPitch);
    void setVolume(float newVolume);

    // Operation forms for buttons, timed calls and automation.
    void playOneShotNamed(const std::string& name) { playOneShot(AudioClip{name}); }
    void setClipNamed(const std::string& name) { setClip(AudioClip{name}); }

  protected:
    void onLive() override;
    void onUnlive() override;

  private:
    friend class AudioSystem;
    void traceSound(const char* op, const std::string& clipName) const;
    uint32_t voice_ = 0;    // the own clip's voice in the sound subsystem; 0: none
    bool playing_ = false;  // with no sound subsystem installed
    double startedAt_ = 0;  // real time, with no sound subsystem installed
};

// The sound subsystem, installed by installAudio.
class Audio : public Subsystem {
  public:
    // The listener follows this object. When it is missing: the camera on screen (the live
    // Camera that clears to the sky with the highest depth), else the first active object
    // tagged "MainCamera", else it stands at the origin facing +Z.
    virtual void setListener(Object listener) = 0;
    virtual Object listener() const = 0;
    // "openal" or "silent".
    virtual const char* backendName() const = 0;
};

// Declares AudioSource and ParticleEffect.
void registerAudioComponents(Registry& registry);
// Adds the sound subsystem, synthesising every clip the world's asset catalogue holds now
// (register the clips first). Headless runs, and runs where no audio device opens, play
// silently.
Audio& installAudio(World& world, bool headless);

}  // namespace engine
