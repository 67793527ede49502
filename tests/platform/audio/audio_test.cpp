/*
 * Drives sound sources in a small fixture world and checks two results: the "sound" records in the
 * world's in-memory trace and the voices held by the silent backend. A test loads a fixture scene,
 * acts on sources found by object name, steps frames of 1/60 s and compares. The helper that reads
 * the trace also empties it, so many tests call it once after loading to drop the play-on-awake
 * lines before the step they measure. The last two tests do without the fixture: one runs a world
 * with no audio installed, the other checks how a backend is chosen.
 */
#include "platform/audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "assets/GameAssets.h"
#include "platform/audio/audio_system.h"
#include "platform/audio/clips.h"

namespace {

using engine::AudioSource;
using engine::Object;
using nlohmann::json;

// One "sound" trace record cut down to the fields the tests compare. The defaulted equality lets
// whole vectors be compared, so order and count matter as well as content.
struct Sound {
    std::string op, object, clip;
    bool operator==(const Sound&) const = default;
};

// GoogleTest finds this by argument lookup and prints readable lines when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Sound& s) {
    return os << s.op << " " << s.object << " " << s.clip;
}

class AudioTest : public ::testing::Test {
  protected:
    // No scene is loaded here. A test calls load() itself, so it can still change the world first,
    // as the listener volume test does.
    AudioTest() : world_(config()) {
        world_.trace().keepInMemory(true);
        engine::registerAudioComponents(world_.registry());
        game::registerAssets(world_.assets());
        audio_ = &engine::installAudio(world_, true);
    }

    static engine::WorldConfig config() {
        engine::WorldConfig c;
        c.contentDir = std::string(PURSUIT_FIXTURES_DIR) + "/audio";
        return c;
    }

    // ASSERT_TRUE leaves only this helper, not the calling test, so a failed load is reported and
    // the test body still goes on.
    void load(int scene = 0) { ASSERT_TRUE(world_.loadSceneNow(scene)); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) world_.frame(1.0 / 60);
    }

    AudioSource& source(const char* name) {
        Object o = world_.find(name);
        auto ref = o.get<AudioSource>();
        EXPECT_TRUE(ref.alive()) << name;
        return *ref;
    }

    // Sound lines since the last call.
    std::vector<Sound> sounds() {
        // Clearing drops every record, not just the sound lines. A test that also wants an "error"
        // record has to look for it before calling this.
        std::vector<Sound> out;
        for (const json& r : world_.trace().records())
            if (r["ev"] == "sound") out.push_back({r["op"], r["object"], r["clip"]});
        world_.trace().clearRecords();
        return out;
    }

    // The reference cast throws std::bad_cast if the world was given any other backend.
    engine::audio::SilentBackend& silent() {
        auto* sys = world_.subsystem<engine::AudioSystem>();
        return dynamic_cast<engine::audio::SilentBackend&>(sys->backend());
    }

    // The silent backend's voice playing `clip`, or nullptr.
    const engine::audio::SilentBackend::Voice* voiceOf(const char* clip, uint32_t* id = nullptr) {
        // Voices are matched by catalogue index, and the first match wins. The pointer refers to
        // the backend's own entry, so fetch it again after anything that may end the voice.
        for (const auto& [voice, v] : silent().voices())
            if (v.clip == world_.assets().clipIndex(clip)) {
                // The id is what mixGain() takes. It is left untouched when no voice matches.
                if (id) *id = voice;
                return &v;
            }
        return nullptr;
    }

    engine::World world_;
    engine::Audio* audio_ = nullptr;
};

TEST_F(AudioTest, PlayOnAwakeTracesPlaysAsTheSceneLoads) {
    load();
    // The inactive source and the one without playOnAwake stay quiet.
    EXPECT_EQ(sounds(),
              (std::vector<Sound>{{"play", "Music", "music_menu"}, {"play", "Engine", "engine"}}));
    // Two more frames add no lines: a play is traced once when it starts, not while it goes on.
    frames(2);
    EXPECT_TRUE(source("Music").isPlaying());
    EXPECT_FALSE(source("Horn").isPlaying());
    EXPECT_TRUE(sounds().empty());

    // Becoming live later plays too, and so does every later activation: a vehicle switched
    // off and on at a conversion gets its engine back.
    world_.find("Parked").setActive(true);
    // No frame is stepped between setActive() and this check, so the play must be traced inside
    // the activation itself.
    EXPECT_EQ(sounds(), (std::vector<Sound>{{"play", "Parked", "rotor"}}));
    world_.find("Parked").setActive(false);
    world_.find("Parked").setActive(true);
    EXPECT_EQ(sounds(),
              (std::vector<Sound>{{"stop", "Parked", "rotor"}, {"play", "Parked", "rotor"}}));
    EXPECT_TRUE(source("Parked").isPlaying());
}

TEST_F(AudioTest, PlayOneShotAndStopAreTracedWithObjectAndClip) {
    load();
    sounds();
    AudioSource& horn = source("Horn");
    horn.play();
    // The one-shot sounds beside the source's own clip and does not replace it, which is why the
    // later stop line names "click" and not "coin".
    horn.playOneShot(engine::AudioClip{"coin"});
    EXPECT_TRUE(horn.isPlaying());
    horn.stop();
    EXPECT_FALSE(horn.isPlaying());
    horn.stop();  // already quiet: no line
    EXPECT_EQ(sounds(), (std::vector<Sound>{{"play", "Horn", "click"},
                                            {"one_shot", "Horn", "coin"},
                                            {"stop", "Horn", "click"}}));
    // stop() silenced the one-shot too.
    EXPECT_EQ(voiceOf("coin"), nullptr);

    // Automation reaches the same operations by name.
    const auto* info = world_.registry().find("AudioSource");
    ASSERT_NE(info, nullptr);
    world_.callOperation(horn, *info->op("playOneShot"), std::string("checkpoint"));
    // A refused clip name leaves the current clip in place and puts an error in the trace instead
    // of throwing.
    world_.callOperation(horn, *info->op("setClip"), std::string("no_such_clip"));
    EXPECT_EQ(horn.clip.name, "click");
    bool errorTraced = false;
    for (const json& r : world_.trace().records())
        if (r["ev"] == "error" &&
            r["text"].get<std::string>().find("no_such_clip") != std::string::npos)
            errorTraced = true;
    EXPECT_TRUE(errorTraced);
    EXPECT_EQ(sounds(), (std::vector<Sound>{{"one_shot", "Horn", "checkpoint"}}));
}

TEST_F(AudioTest, LoopingSourceStopsWhenItsObjectIsDeactivated) {
    load();
    frames(120);  // two seconds: the loop runs past its own length
    ASSERT_TRUE(source("Engine").isPlaying());
    sounds();
    // Only Car is switched off, yet the Engine source stops, so a source follows the active state
    // of the objects above it.
    world_.find("Car").setActive(false);
    EXPECT_EQ(sounds(), (std::vector<Sound>{{"stop", "Engine", "engine"}}));
    EXPECT_EQ(voiceOf("engine"), nullptr);

    // Disabling the behaviour counts the same.
    AudioSource& music = source("Music");
    music.setEnabled(false);
    EXPECT_EQ(sounds(), (std::vector<Sound>{{"stop", "Music", "music_menu"}}));
}

TEST_F(AudioTest, ClipRunsForItsLengthScaledByPitchEvenWhenTimeIsFrozen) {
    load();
    // With game time frozen the clips must still run out, so their length is counted in real frame
    // time.
    world_.setTimeScale(0);
    AudioSource& horn = source("Horn");
    horn.clip = engine::AudioClip{"counting"};  // 0.06 s: 3.6 frames at pitch 1
    struct Case {
        float pitch;
        int stillPlayingAfter, doneAfter;
    };
    // Frames needed are 0.06 s * 60 / pitch: 3.6 at pitch 1, 7.2 at 0.5 and 1.8 at 2. Each case
    // checks the whole frame just before and just after that point.
    for (Case c : {Case{1.0f, 3, 4}, Case{0.5f, 7, 8}, Case{2.0f, 1, 2}}) {
        SCOPED_TRACE(c.pitch);
        horn.setPitch(c.pitch);
        horn.play();
        frames(c.stillPlayingAfter);
        EXPECT_TRUE(horn.isPlaying());
        frames(c.doneAfter - c.stillPlayingAfter);
        EXPECT_FALSE(horn.isPlaying());
        EXPECT_EQ(voiceOf("counting"), nullptr);
    }
    // A clip that ran out by itself is not a stop.
    sounds();
    horn.stop();
    EXPECT_TRUE(sounds().empty());
}

TEST_F(AudioTest, ListenerVolumeScalesTheMix) {
    // Set before the scene loads, so voices started during loading must pick it up too.
    world_.setListenerVolume(0.5f);
    load();
    frames(1);
    uint32_t music = 0;
    ASSERT_NE(voiceOf("music_menu", &music), nullptr);
    EXPECT_FLOAT_EQ(silent().listener().gain, 0.5f);
    // The fixture's Music volume of 0.8 times the listener's 0.5 gives 0.4.
    EXPECT_FLOAT_EQ(silent().mixGain(music), 0.8f * 0.5f);

    world_.setListenerVolume(0.25f);
    source("Music").setVolume(0.4f);
    // The playing voice is checked after a frame has carried both new volumes to the backend.
    frames(1);
    EXPECT_FLOAT_EQ(silent().mixGain(music), 0.4f * 0.25f);

    // A one-shot's own scale sits under the source volume.
    source("Horn").setVolume(0.5f);
    source("Horn").playOneShot(engine::AudioClip{"explosion"}, 0.5f);
    uint32_t boom = 0;
    ASSERT_NE(voiceOf("explosion", &boom), nullptr);
    // Scale 0.5, source 0.5 and listener 0.25 multiply to 0.0625, already in force before the next
    // frame.
    EXPECT_FLOAT_EQ(silent().mixGain(boom), 0.5f * 0.5f * 0.25f);
    world_.setListenerVolume(0);
    frames(1);
    EXPECT_FLOAT_EQ(silent().mixGain(boom), 0.0f);
}

TEST_F(AudioTest, SpatialVoicesAndTheListenerFollowTheirObjects) {
    load();
    Object ear = world_.createObject("Ear");
    ear.setPosition({5, 2, -3});
    audio_->setListener(ear);
    world_.find("Car").setPosition({10, 0, 40});
    frames(1);
    // Looked up after the frame, since the position is that of the last update.
    const auto* engine = voiceOf("engine");
    ASSERT_NE(engine, nullptr);
    EXPECT_TRUE(engine->params.spatial);
    EXPECT_EQ(engine->params.position, glm::vec3(10, 0, 40));
    EXPECT_FALSE(voiceOf("music_menu")->params.spatial);
    EXPECT_EQ(silent().listener().position, glm::vec3(5, 2, -3));

    // Without a listener object, the active camera (tagged) is the ear.
    audio_->setListener({});
    Object cam = world_.createObject("Cam");
    // The tag alone makes this object the ear; no camera component is added to it.
    cam.setTag("MainCamera");
    cam.setPosition({0, 50, 0});
    frames(1);
    EXPECT_EQ(audio_->listener(), cam);
    EXPECT_EQ(silent().listener().position, glm::vec3(0, 50, 0));
}

TEST_F(AudioTest, SceneSwitchSilencesWithoutStopLines) {
    load();
    sounds();
    load(1);
    // Empty also means that scene 1 plays nothing on awake, so the voice check below sees only
    // what the switch left behind.
    EXPECT_TRUE(sounds().empty());
    EXPECT_TRUE(silent().voices().empty());
}

TEST_F(AudioTest, EveryClipNameIsAnAssetAndSourcesRefuseOthers) {
    const std::vector<std::string> expected{
        "engine",     "rotor", "thrust", "explosion", "missile",    "ram",       "coin",
        "checkpoint", "click", "typing", "counting",  "music_menu", "music_play"};
    std::vector<std::string> names;
    for (const auto& def : world_.assets().clips()) names.push_back(def.name);
    // Both lists are sorted because the set of names matters here, not the order of registration.
    std::sort(names.begin(), names.end());
    auto sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(names, sorted);
    for (const auto& n : expected)
        EXPECT_TRUE(world_.assets().has(engine::AssetKind::Clip, n)) << n;
    EXPECT_FALSE(world_.assets().has(engine::AssetKind::Clip, "honk"));
    // A catalogue holds only what was registered with it.
    engine::AssetCatalog catalog;
    EXPECT_FALSE(catalog.has(engine::AssetKind::Clip, "music_play"));
    game::registerAssets(catalog);
    EXPECT_TRUE(catalog.has(engine::AssetKind::Clip, "music_play"));
}

// Without the sound subsystem, sources still trace and keep time by the clip's length.
TEST(AudioWithoutSubsystem, SourcesStillTraceAndFinish) {
    engine::World world(engine::WorldConfig{});
    world.trace().keepInMemory(true);
    engine::registerAudioComponents(world.registry());
    // The clip has a length but no recipe: nothing is synthesised, and 0.5 s is all the source
    // needs to know when it ends.
    world.assets().add(engine::ClipDef{.name = "bell", .seconds = 0.5});
    Object o = world.createObject("Bell");
    auto src = o.add<AudioSource>();
    src->clip = engine::AudioClip{"bell"};
    src->play();
    world.frame(1.0 / 60);
    EXPECT_TRUE(src->isPlaying());
    // With the frame above this makes 31 frames, about 0.517 s, just past the clip's 0.5 s.
    for (int i = 0; i < 30; ++i) world.frame(1.0 / 60);
    EXPECT_FALSE(src->isPlaying());
    int plays = 0;
    for (const json& r : world.trace().records())
        if (r["ev"] == "sound" && r["op"] == "play" && r["object"] == "Bell") ++plays;
    EXPECT_EQ(plays, 1);
}

TEST(AudioBackendChoice, NoDevicePlaysSilentlyWithOneLogLine) {
    engine::Trace trace;
    trace.keepInMemory(true);
    engine::Log log(trace);
    int opened = 0;
    // Acts as a machine without a device: it counts each attempt to open one and returns null.
    auto none = [&]() -> std::unique_ptr<engine::audio::Backend> {
        ++opened;
        return nullptr;
    };
    auto windowed = engine::audio::chooseBackend(false, log, none);
    ASSERT_NE(windowed, nullptr);
    EXPECT_STREQ(windowed->name(), "silent");
    ASSERT_EQ(trace.records().size(), 1u);
    EXPECT_EQ(trace.records()[0]["text"], "no audio device; playing silently");
    // Headless runs never try a device and say nothing.
    auto headless = engine::audio::chooseBackend(true, log, none);
    EXPECT_STREQ(headless->name(), "silent");
    // Still one, so the headless call did not use the opener.
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(trace.records().size(), 1u);
}

}  // namespace
