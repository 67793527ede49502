// Switching scenes: by index at the end of the frame, and in the background with a hold
// before activation.
#include <gtest/gtest.h>

#include <functional>

#include "support/core_world.h"

namespace {

using coretest::Probe;
using coretest::TestWorld;
using engine::Object;
using Seq = std::vector<std::string>;

// Runs what the test hands it in its frame and late steps.
class Hook : public Probe {
  public:
    // Naming Probe as the base brings in its operations, which is how a Hook can be sent "Ping" by
    // a timed call.
    static void describe(engine::ClassBuilder<Hook>& c) { c.base<Probe>(); }
    // Both may be left empty, and the step then does nothing. The overrides do not call Probe's
    // own versions.
    std::function<void(Hook&)> onUpdate, onLate;
    void update() override {
        if (onUpdate) onUpdate(*this);
    }
    void lateUpdate() override {
        if (onLate) onLate(*this);
    }
};

struct SceneWorld : TestWorld {
    // Hook is declared before the scene loads, and its object is created after, so it belongs to
    // "Lifecycle" and goes when that scene goes. One frame gets the start-up callbacks over with,
    // and clear() drops their notes.
    SceneWorld() : TestWorld([](engine::Registry& r) { r.declare<Hook>("Hook"); }) {
        load("Lifecycle");
        hook = world().createObject("Hook").add<Hook>();
        // Stays set for every later frame, so the notes show which scene was current in the late
        // step.
        hook->onLate = [this](Hook& h) { h.note("late in " + world().sceneName()); };
        frames(1);
        clear();
    }
    uint64_t frame() { return world().time().frame; }
    engine::Ref<Hook> hook;
};

// Follows one switch through the order of callbacks: the request, the rest of that frame in the
// old scene, the old scene's teardown, then the new scene's awakening.
TEST(CoreScenes, LoadingByIndexSwitchesAtTheEndOfTheFrameAndTheCallerCarriesOn) {
    SceneWorld w;
    Object root = w.object("Root");
    w.hook->invoke("Ping", 5);  // the old scene's pending work goes with it
    w.hook->onUpdate = [&](Hook& h) {
        h.world().loadScene(h.world().content().indexOf("Templates"));
        h.note("after the request");
        h.onUpdate = nullptr;
    };
    w.frames(1);
    Seq seen = w.callbacks();
    // Gives the position of a callback's first occurrence, or seen.size() if it is absent. That is
    // why the request's note is first checked to be present before its position is compared.
    auto at = [&](const std::string& s) {
        return std::find(seen.begin(), seen.end(), s) - seen.begin();
    };
    ASSERT_LT(at("Hook.after the request"), static_cast<long>(seen.size()));
    EXPECT_LT(at("Hook.after the request"), at("Hook.late in Lifecycle"))
        << "the frame goes on in the old scene";
    EXPECT_LT(at("Hook.late in Lifecycle"), at("A.onDisable"));
    EXPECT_LT(at("A.onDestroy"), at("Turret.awake"))
        << "the old scene goes before the new one comes";
    EXPECT_EQ(w->sceneName(), "Templates");
    auto scenes = w.records("scene");
    ASSERT_EQ(scenes.size(), 1u);
    EXPECT_EQ(scenes[0]["name"], "Templates");
    EXPECT_EQ(scenes[0]["index"], 1);
    EXPECT_EQ(scenes[0]["frame"], w.frame());
    // Handles into the old scene read as dead after the switch, and the Ping still 5 s away is
    // dropped with its script.
    EXPECT_FALSE(root.alive());
    EXPECT_FALSE(w.hook.alive());
    EXPECT_EQ(w->pendingTimedCalls(), 0u);
    EXPECT_TRUE(w.callbacks("start").empty()) << "the new scene starts in the next frame";
    w.clear();
    w.frames(1);
    EXPECT_EQ(w.callbacks("start").size(), 10u);
}

// loadSceneNow refuses at once and returns false. loadScene only leaves a request, so its refusal
// is looked for after the next frame. The log count is cumulative, hence 1 and then 2.
TEST(CoreScenes, ASceneOutsideTheListIsRefusedWithALogLine) {
    SceneWorld w;
    EXPECT_FALSE(w->loadSceneNow(9));
    EXPECT_EQ(w->sceneName(), "Lifecycle");
    ASSERT_EQ(w.records("log").size(), 1u);
    w->loadScene(-1);
    w.frames(1);
    EXPECT_EQ(w->sceneName(), "Lifecycle");
    EXPECT_EQ(w.records("log").size(), 2u);
}

// Holding activation back separates loading from switching: progress stops at 0.9 and the old
// scene stays until the flag is set.
TEST(CoreScenes, BackgroundLoadingMovesOverFramesHoldsAtNinetyPercentAndSwitchesWhenAllowed) {
    SceneWorld w;
    auto load = w->loadSceneAsync("Templates");
    load->allowSceneActivation = false;
    // The value before the first frame is kept too, giving 13 values for 12 frames. The fifth from
    // the end is therefore the one after frame 8, and it must already be at 0.9.
    std::vector<float> progress{load->progress()};
    for (int i = 0; i < 12; ++i) {
        w.frames(1);
        progress.push_back(load->progress());
    }
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_GE(
        std::count_if(progress.begin(), progress.end(), [](float p) { return p > 0 && p < 0.9f; }),
        1)
        << "progress moves over frames";
    EXPECT_FLOAT_EQ(progress.back(), 0.9f);
    EXPECT_FLOAT_EQ(progress[progress.size() - 5], 0.9f) << "and holds there";
    EXPECT_FALSE(load->isDone());
    EXPECT_EQ(w->sceneName(), "Lifecycle");
    EXPECT_TRUE(w.records("scene").empty());

    uint64_t allowedIn = 0;
    // Permission is given in the frame step, so the late step of that frame still runs in
    // "Lifecycle" and the scene record carries the same frame number.
    w.hook->onUpdate = [&](Hook& h) {
        load->allowSceneActivation = true;
        allowedIn = h.time().frame;
        h.onUpdate = nullptr;
    };
    w.frames(1);
    EXPECT_EQ(w.framesOf("Hook", "late in Lifecycle").back(), allowedIn)
        << "switches at the end of that frame";
    EXPECT_EQ(w->sceneName(), "Templates");
    EXPECT_TRUE(load->isDone());
    EXPECT_FLOAT_EQ(load->progress(), 1.0f);
    auto scenes = w.records("scene");
    ASSERT_EQ(scenes.size(), 1u);
    EXPECT_EQ(scenes[0]["frame"], allowedIn);
}

TEST(CoreScenes, BackgroundLoadingThatIsAllowedFromTheStartFinishesOnItsOwn) {
    SceneWorld w;
    auto load = w->loadSceneAsync("Automation");
    int frames = 0;
    // The limit of 20 frames keeps a load that never finishes from hanging the test.
    while (!load->isDone() && frames < 20) {
        EXPECT_EQ(w->sceneName(), "Lifecycle");
        w.frames(1);
        ++frames;
    }
    EXPECT_TRUE(load->isDone());
    EXPECT_GT(frames, 1) << "the work is spread over frames";
    EXPECT_EQ(w->sceneName(), "Automation");
}

// An unknown name fails on the call itself. The broken scene fails during background work, even
// with activation held back, and stays below the 0.9 of a finished load. Each failure leaves one
// log line.
TEST(CoreScenes, BackgroundLoadingOfABrokenOrUnknownSceneFailsAndTheGameStays) {
    SceneWorld w;
    auto unknown = w->loadSceneAsync("Nowhere");
    EXPECT_TRUE(unknown->failed());
    auto broken = w->loadSceneAsync("Broken");
    broken->allowSceneActivation = false;
    w.frames(10);
    EXPECT_TRUE(broken->failed()) << "found out before activation is asked for";
    EXPECT_FALSE(broken->isDone());
    EXPECT_LT(broken->progress(), 0.9f);
    EXPECT_EQ(w->sceneName(), "Lifecycle");
    EXPECT_EQ(w.records("log").size(), 2u);
    EXPECT_FALSE(w->find("Ghost").alive());
}

}  // namespace
