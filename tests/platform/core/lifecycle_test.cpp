// Creation, enable, start-up, disable and removal callbacks, and the order of one frame.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/store.h"
#include "support/core_world.h"

namespace {

using coretest::Probe;
using coretest::TestWorld;
using engine::Object;
using Seq = std::vector<std::string>;

// Pins down when a world calls its scripts: on load, activation, switching off and removal, and
// through the steps of one frame. Probe scripts note their callbacks in the trace, and the fixture
// gives them back in order as strings such as A.start, or as the frame numbers on which they ran.
// A test builds or loads a scene, steps frames, and often clears the record between stages so that
// a comparison covers one stage alone. Later tests cover game time, fixed physics steps and script
// errors, which end one callback and leave the frame running.
TEST(CoreLifecycle, SceneLoadCreatesAndEnablesInFileOrderAndStartsBeforeTheFirstFrameStep) {
    TestWorld w;
    ASSERT_TRUE(w.load("Lifecycle"));
    // Disabled B is created but not enabled; D and E sit under an inactive object.
    EXPECT_EQ(w.callbacks(), (Seq{"A.awake", "A.onEnable", "B.awake", "C.awake", "C.onEnable",
                                  "F.awake", "F.onEnable"}));
    w.clear();
    w.frames(1);  // 1/60 s: no physics step yet
    EXPECT_EQ(w.callbacks(), (Seq{"A.start", "C.start", "F.start", "A.update", "C.update",
                                  "F.update", "A.lateUpdate", "C.lateUpdate", "F.lateUpdate"}));
    w.clear();
    w.frames(1);
    EXPECT_TRUE(w.callbacks("start").empty()) << "start-up runs once";
}

TEST(CoreLifecycle, ActivatingLaterCreatesAndEnablesInsideTheCallAndReactivatingOnlyEnables) {
    TestWorld w;
    ASSERT_TRUE(w.load("Lifecycle"));
    w.frames(2);
    Object sleeper = w.object("Sleeper");
    w.clear();

    // The calls happen inside setActive, before any frame runs, and D is both created and enabled
    // before E is created.
    sleeper.setActive(true);
    EXPECT_EQ(w.callbacks(), (Seq{"D.awake", "D.onEnable", "E.awake", "E.onEnable"}));
    w.clear();
    w.frames(1);
    Seq frame = w.callbacks();
    ASSERT_GE(frame.size(), 2u);
    EXPECT_EQ(Seq(frame.begin(), frame.begin() + 2), (Seq{"D.start", "E.start"}))
        << "start-ups come before every other step of the frame";
    // D and E were created last, so they run after the scripts that were already going.
    EXPECT_EQ(w.callbacks("update"),
              (Seq{"A.update", "C.update", "F.update", "D.update", "E.update"}));
    w.clear();

    sleeper.setActive(false);
    EXPECT_EQ(w.callbacks(), (Seq{"D.onDisable", "E.onDisable"}));
    w.frames(1);
    EXPECT_TRUE(w.framesOf("D", "update").empty());
    w.clear();

    sleeper.setActive(true);
    EXPECT_EQ(w.callbacks(), (Seq{"D.onEnable", "E.onEnable"})) << "no second creation";
    w.frames(1);
    EXPECT_TRUE(w.callbacks("start").empty()) << "no second start-up";
    EXPECT_EQ(w.framesOf("D", "update").size(), 1u);
}

TEST(CoreLifecycle, ADisabledScriptIsCreatedButEnabledAndStartedOnlyOnceSwitchedOn) {
    TestWorld w;
    ASSERT_TRUE(w.load("Lifecycle"));
    w.frames(3);
    auto b = w.probe("B");
    EXPECT_EQ(w.framesOf("B", "awake").size(), 1u);
    for (const char* cb : {"onEnable", "start", "update"})
        EXPECT_TRUE(w.framesOf("B", cb).empty()) << cb;
    EXPECT_FALSE(b->live());
    w.clear();

    b->setEnabled(true);
    EXPECT_EQ(w.callbacks(), (Seq{"B.onEnable"}));
    EXPECT_TRUE(b->live());
    w.frames(1);
    // Three frames have passed, so the next is number 4, and start and update both fall in it.
    EXPECT_EQ(w.framesOf("B", "start"), (std::vector<uint64_t>{4}));
    EXPECT_EQ(w.framesOf("B", "update"), (std::vector<uint64_t>{4}));
    w.clear();

    b->setEnabled(false);
    EXPECT_EQ(w.callbacks(), (Seq{"B.onDisable"}));
    w.frames(1);
    EXPECT_TRUE(w.framesOf("B", "update").empty());
}

// The scripts on a removed tree still run that frame's steps; handles read missing only
// once the frame has ended.
TEST(CoreLifecycle, RemovalHappensAtTheEndOfTheFrameThenHandlesReadMissing) {
    TestWorld w;
    ASSERT_TRUE(w.load("Lifecycle"));
    w.frames(1);
    Object root = w.object("Root");
    Object child = w.object("Child");
    auto a = w.probe("A");
    auto c = w.probe("C");
    w.clear();

    // Called between frames, so the whole of the next frame still runs before the tree goes.
    w->remove(root);
    EXPECT_TRUE(root.alive()) << "removal waits for the end of the frame";
    EXPECT_TRUE(c.alive());
    w.frames(1);
    Seq seen = w.callbacks();
    // Both still ran their frame and late steps, then went away in order: disabled first.
    auto at = [&](const std::string& s) {
        // Gives the position of the first match, or seen.size() when there is none, so a missing
        // callback counts as later than all others.
        return std::find(seen.begin(), seen.end(), s) - seen.begin();
    };
    for (const char* who : {"A", "C"}) {
        std::string n(who);
        ASSERT_LT(at(n + ".lateUpdate"), at(n + ".onDisable")) << who;
        ASSERT_LT(at(n + ".onDisable"), at(n + ".onDestroy")) << who;
        // The check above would also pass if onDestroy were missing, since its position would then
        // be seen.size(); this one makes sure it was called.
        EXPECT_LT(at(n + ".onDestroy"), static_cast<long>(seen.size())) << who;
    }
    EXPECT_LT(at("B.onDestroy"), static_cast<long>(seen.size()))
        << "a created, disabled script is told too";
    EXPECT_EQ(at("B.onDisable"), static_cast<long>(seen.size())) << "B was never enabled";

    EXPECT_FALSE(root.alive());
    EXPECT_FALSE(child.alive());
    EXPECT_FALSE(a.alive());
    EXPECT_EQ(c.get(), nullptr);
    // Asking alive() or get() of a stale handle is allowed; reading through it throws a
    // ScriptError.
    EXPECT_THROW((void)root.name(), engine::ScriptError);
    EXPECT_THROW((void)c->label, engine::ScriptError);
    EXPECT_TRUE(w.object("Last").alive());
}

struct DelayedRemoval {
    double timeScale;
    int frames;
    bool alive;
};

class CoreDelayedRemoval : public testing::TestWithParam<DelayedRemoval> {};

TEST_P(CoreDelayedRemoval, ElapsesInGameTimeOnly) {
    const auto& p = GetParam();
    TestWorld w;
    ASSERT_TRUE(w.load("Lifecycle"));
    w.frames(3);
    Object last = w.object("Last");
    w->setTimeScale(p.timeScale);
    // The delay counts game time: at scale 0.5 a frame adds 1/120 s, so 59 frames come to 0.492 s
    // and 60 to 0.5 s. At scale 0 it never falls due.
    w->remove(last, 0.5);
    w.frames(p.frames);
    EXPECT_EQ(last.alive(), p.alive);
}

INSTANTIATE_TEST_SUITE_P(Core, CoreDelayedRemoval,
                         testing::Values(DelayedRemoval{1.0, 29, true},  // 0.483 s
                                         DelayedRemoval{1.0, 30, false},
                                         DelayedRemoval{0.5, 59, true},
                                         DelayedRemoval{0.5, 60, false},
                                         DelayedRemoval{0.0, 600, true}));

TEST(CoreLifecycle, ADelayedRemovalHeldByAPauseGoesOnWhenTimeRuns) {
    TestWorld w;
    ASSERT_TRUE(w.load("Lifecycle"));
    Object last = w.object("Last");
    w->setTimeScale(0);
    w->remove(last, 0.5);
    w.frames(100);
    w->setTimeScale(1);
    // The 100 paused frames add nothing, so the full 0.5 s is still to run: 29 frames bring it to
    // 0.483 s and the 30th ends it.
    w.frames(29);
    EXPECT_TRUE(last.alive());
    w.frames(1);
    EXPECT_FALSE(last.alive());
}

// Records every step of the frame it can see into the trace as "cb" records of "sys".
class StepRecorder : public engine::Subsystem {
  public:
    explicit StepRecorder(engine::World& w) : world_(w) {}
    void input() override { note("input"); }
    void physicsStep(double) override { note("physicsStep"); }
    void afterLateUpdate() override { note("afterLateUpdate"); }
    void endOfFrame() override { note("endOfFrame"); }

  private:
    void note(const char* step) { world_.trace().emit("cb", {{"who", "sys"}, {"cb", step}}); }
    engine::World& world_;
};

// In its start-up it wakes another object (whose script must start in the same step),
// issues a timed call and starts a routine; in its frame step it writes a setting and
// asks for its victim's removal.
class Conductor : public Probe {
  public:
    static void describe(engine::ClassBuilder<Conductor>& c) {
        // invoke asks for Timed by name, so the operation is declared here under that same string.
        c.base<Probe>().op("Timed", &Conductor::Timed);
    }
    void start() override {
        note("start");
        target.setActive(true);
        // A delay of 0 does not mean at once: Timed runs in the next frame, after the update step.
        invoke("Timed", 0);
        startRoutine(Loop());
    }
    void update() override {
        note("update");
        world().prefs().setInt("frames", static_cast<int32_t>(time().frame));
        // Asked for during update, the removal waits for the end of frame 2, so lateUpdate still
        // finds the victim alive.
        if (time().frame == 2) world().remove(items[0]);
    }
    void lateUpdate() override {
        note(items[0].alive() ? "lateUpdate victim alive" : "lateUpdate victim gone");
    }
    void Timed() { note("timed"); }
    engine::Routine Loop() {
        for (;;) {
            // Waiting before the first note keeps the routine silent in the frame that starts it;
            // without a wait the loop would never give control back.
            co_await engine::waitFrame();
            note("routine");
        }
    }
};

TEST(CoreLifecycle, OneFrameRunsItsStepsInOrder) {
    coretest::TempDir save;
    TestWorld w([](engine::Registry& r) { r.declare<Conductor>("Conductor"); }, save.path());
    ASSERT_TRUE(w.load("Empty"));
    w->addSubsystem(std::make_unique<StepRecorder>(w.world()));
    Object late = w->createObject("Late");
    // Switched off before its script is added, so that awake has to wait for Conductor's start.
    late.setActive(false);
    auto lateProbe = late.add<Probe>();
    // Stops this probe from noting its per-frame steps, which would crowd the order under test.
    lateProbe->frames = false;
    Object victim = w->createObject("Victim");
    victim.add<Probe>()->frames = false;
    auto conductor = w->createObject("Conductor").add<Conductor>();
    conductor->target = late;
    conductor->items.push_back(victim);
    w.clear();

    w.frames(1, 0.04);  // two physics steps
    EXPECT_EQ(w.callbacks(),
              (Seq{"Victim.start", "Conductor.start", "Late.awake", "Late.onEnable", "Late.start",
                   "sys.input", "Conductor.fixedUpdate", "sys.physicsStep", "Conductor.fixedUpdate",
                   "sys.physicsStep", "Conductor.update", "Conductor.lateUpdate victim alive",
                   "sys.afterLateUpdate", "sys.endOfFrame"}));
    w.clear();

    // In the second frame no start-ups are left, while the timed call and the routine begun in
    // frame 1 now run between update and lateUpdate. The removal comes after afterLateUpdate and
    // before endOfFrame.
    w.frames(1, 0.04);
    EXPECT_EQ(w.callbacks(),
              (Seq{"sys.input", "Conductor.fixedUpdate", "sys.physicsStep", "Conductor.fixedUpdate",
                   "sys.physicsStep", "Conductor.update", "Conductor.timed", "Conductor.routine",
                   "Conductor.lateUpdate victim alive", "sys.afterLateUpdate", "Victim.onDisable",
                   "Victim.onDestroy", "sys.endOfFrame"}));
    EXPECT_FALSE(victim.alive());
    // The frame's setting write reached the disk at its end.
    auto disk = engine::SettingsStore::open(save.path(), {});
    // The store is opened while the world is still alive, so the value cannot come from a save at
    // shutdown. Frame 1 wrote 1 and frame 2 wrote 2; the later one must be there.
    EXPECT_EQ(disk->find("frames"), std::optional<int32_t>(2));
}

struct PhysicsSteps {
    double realDelta;
    double timeScale;
    int frames;
    int steps;
};

class CorePhysicsSteps : public testing::TestWithParam<PhysicsSteps> {};

TEST_P(CorePhysicsSteps, FollowGameTimeInFixedStepsOfAtMostFiveAFrame) {
    const auto& p = GetParam();
    TestWorld w;
    ASSERT_TRUE(w.load("Empty"));
    w->createObject("Body").add<Probe>();
    w->setTimeScale(p.timeScale);
    w.frames(p.frames, p.realDelta);
    EXPECT_EQ(static_cast<int>(w.framesOf("Body", "fixedUpdate").size()), p.steps);
    EXPECT_EQ(static_cast<int>(w.framesOf("Body", "update").size()), p.frames)
        << "frame steps run whatever the time scale";
}

// Steps are 0.02 s of game time. 60 frames of 1/60 s make 1 s and 50 steps; 0.1 s at scale 3 makes
// 0.3 s, enough for 15, but only 5 run. Two frames of 0.1 s at scale 0.5 make 0.1 s, so 5 in all.
INSTANTIATE_TEST_SUITE_P(Core, CorePhysicsSteps,
                         testing::Values(PhysicsSteps{1.0 / 60, 1, 6, 5},  // 0.1 s of game time
                                         PhysicsSteps{1.0 / 60, 1, 60, 50},
                                         PhysicsSteps{0.1, 1, 1, 5},
                                         PhysicsSteps{0.5, 1, 1, 5},  // real time capped at 0.1 s
                                         PhysicsSteps{0.1, 3, 1, 5},  // at most five a frame
                                         PhysicsSteps{0.1, 0.5, 2, 5},
                                         PhysicsSteps{1.0 / 60, 0, 60, 0}));

// A script error ends only the callback that raised it.
class Faulty : public Probe {
  public:
    static void describe(engine::ClassBuilder<Faulty>& c) { c.base<Probe>(); }
    void update() override {
        note("before");
        // count selects the fault: 0 uses an empty object reference, 1 reads past the end of
        // items, 2 follows an empty script reference. The note after them is reached only when
        // none of these throws.
        if (count == 0) (void)target.position();
        if (count == 1) (void)items[3];
        if (count == 2) (void)peer->label;
        note("after");
    }
};

struct Fault {
    int kind;
    const char* text;
};

class CoreScriptError : public testing::TestWithParam<Fault> {};

TEST_P(CoreScriptError, EndsOnlyItsCallbackWithOneLineNamingScriptCallbackAndField) {
    TestWorld w([](engine::Registry& r) { r.declare<Faulty>("Faulty"); });
    ASSERT_TRUE(w.load("Empty"));
    Object bad = w->createObject("Bad");
    auto faulty = bad.add<Faulty>();
    faulty->count = GetParam().kind;
    faulty->items.push_back(bad);
    w->createObject("Good").add<Probe>();
    w.frames(2);
    EXPECT_EQ(w.framesOf("Bad", "before").size(), 2u) << "steps before the fault stay done";
    EXPECT_TRUE(w.framesOf("Bad", "after").empty());
    EXPECT_EQ(w.framesOf("Good", "update").size(), 2u) << "the frame carries on";
    EXPECT_EQ(w.framesOf("Bad", "lateUpdate").size(), 2u);
    ASSERT_EQ(w.errors().size(), 2u) << "one line per fault";
    EXPECT_EQ(w.errors()[0],
              std::string("script error in Faulty.update on 'Bad': ") + GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Core, CoreScriptError,
                         testing::Values(Fault{0, "missing reference 'target'"},
                                         Fault{1, "index 3 outside 'items' (1 entries)"},
                                         Fault{2, "missing reference 'peer'"}));

// A fault that repeats every frame is a trace record every time, but game.log has its line
// once and then its count, so ten minutes of it cannot fill the disk.
TEST(CoreScriptErrorLog, ARepeatedLineIsWrittenOnceWithItsCount) {
    coretest::TempDir save;
    const std::string line = "script error in Faulty.update on 'Bad': missing reference 'target'";
    {
        // The world lives in an inner scope because the closing total is written when it goes; the
        // log must be read after that.
        TestWorld w([](engine::Registry& r) { r.declare<Faulty>("Faulty"); }, save.path());
        ASSERT_TRUE(w.load("Empty"));
        Object bad = w->createObject("Bad");
        bad.add<Faulty>()->count = 0;
        Object other = w->createObject("Other");
        w.frames(150);
        other.add<Faulty>()->count = 1;
        other.get<Faulty>()->items.push_back(other);
        w.frames(100);
        // Bad fails in all 250 frames and Other in the last 100, which makes 350.
        EXPECT_EQ(w.errors().size(), 350u) << "every fault is in the trace";
    }
    std::ifstream in(save.path() / "game.log");
    std::vector<std::string> errors;
    for (std::string l; std::getline(in, l);)
        if (l.rfind("script error", 0) == 0) errors.push_back(l);
    // A repeated line is written at its 1st, 10th and 100th time, and a closing total follows only
    // where the count has moved on since. Bad ends at 250, so it gets one; Other ends on exactly
    // 100, already written, so it does not.
    EXPECT_EQ(errors, (Seq{line, line + " (10 times so far)", line + " (100 times so far)",
                           "script error in Faulty.update on 'Other': index 3 outside 'items' "
                           "(1 entries)",
                           "script error in Faulty.update on 'Other': index 3 outside 'items' "
                           "(1 entries) (10 times so far)",
                           "script error in Faulty.update on 'Other': index 3 outside 'items' "
                           "(1 entries) (100 times so far)",
                           line + " (250 times in all)"}));
}

TEST(CoreLifecycle, AFaultInAnOperationCallEndsThatCallOnly) {
    TestWorld w;
    ASSERT_TRUE(w.load("Lifecycle"));
    auto f = w.probe("F");
    const auto* info = w->registry().find("Probe");
    // F holds its target as a handle; the frame below completes the removal, which leaves that
    // handle missing when UseTarget runs.
    w->remove(f->target);  // Child
    w.frames(1);
    w.clear();
    // The return value tells whether the call ran to its end. F.before was noted ahead of the
    // fault and stays; the next call on the same script works as usual.
    EXPECT_FALSE(w->callOperation(*f, *info->op("UseTarget"), {}));
    EXPECT_TRUE(w->callOperation(*f, *info->op("Ping"), {}));
    EXPECT_EQ(w.callbacks(), (Seq{"F.before", "F.Ping"}));
    EXPECT_EQ(w.errors(),
              (Seq{"script error in Probe.UseTarget on 'Last': missing reference 'target'"}));
}

}  // namespace
