// Timed calls and routines: game time, real time, pauses, issue order and endings.
#include <gtest/gtest.h>

#include <functional>

#include "support/core_world.h"

namespace {

using coretest::Probe;
using coretest::TestWorld;
using engine::Object;
using Frames = std::vector<uint64_t>;
using Seq = std::vector<std::string>;

// A script whose start-up and frame step run what the test hands it.
class Timer : public Probe {
  public:
    // The strings are the names that invoke and cancelInvoke look up. Blink returns a Routine, so
    // calling it by name starts a routine instead of running to the end.
    static void describe(engine::ClassBuilder<Timer>& c) {
        c.base<Probe>()
            .op("Tick", &Timer::Tick)
            .op("Tock", &Timer::Tock)
            .op("Tack", &Timer::Tack)
            .op("Blink", &Timer::Blink);
    }
    std::function<void(Timer&)> onStart, onUpdate;
    void start() override {
        // Probe's start runs first, so its own behaviour is kept before the test's function is
        // called.
        Probe::start();
        if (onStart) onStart(*this);
    }
    void update() override {
        if (onUpdate) onUpdate(*this);
    }
    void Tick() { note("Tick"); }
    void Tock() { note("Tock"); }
    void Tack() { note("Tack"); }
    // Notes once as soon as it starts and once more per frame after that. The loop has no exit, so
    // the routine lasts until something else ends it.
    engine::Routine Blink() {
        for (;;) {
            note("blink");
            co_await engine::waitFrame();
        }
    }
};

struct TimerWorld : TestWorld {
    // The one frame run here gets start-up over with, and clear() removes its notes, so tests can
    // compare complete callback lists. Tests begin with the frame counter at 1.
    TimerWorld() : TestWorld([](engine::Registry& r) { r.declare<Timer>("Timer"); }) {
        load("Empty");
        object = world().createObject("T");
        timer = object.add<Timer>();
        timer->frames = false;
        frames(1);
        clear();
    }
    uint64_t frame() { return world().time().frame; }
    Object object;
    engine::Ref<Timer> timer;
};

enum class IssuedFrom { StartUp, FrameStep, BetweenFrames };

class CoreTimedCallAt60 : public testing::TestWithParam<IssuedFrom> {};

// 1.5 s at 60 frames a second is 90 frames after the frame it was issued in.
TEST_P(CoreTimedCallAt60, RunsNinetyFramesAfterItWasIssued) {
    // Covers three moments of issue, because the frame a call counts from differs. Between frames
    // it is the frame just finished, number 2 here, so Tick is due in frame 92. From start-up or
    // the frame step it is frame 3, so Tick is due in frame 93.
    TimerWorld w;
    uint64_t issued = 0;
    auto issue = [&](Timer& t) {
        // onUpdate runs again every frame, so the guard keeps the call from being issued more than
        // once. Zero can mean "not yet issued" because frames have already run by then.
        if (issued) return;
        issued = t.time().frame;
        t.invoke("Tick", 1.5);
    };
    w.frames(1);
    if (GetParam() == IssuedFrom::StartUp) {
        // An object created between frames starts in the next one, so the call is issued from that
        // start-up.
        w->createObject("Late").add<Timer>()->onStart = issue;
    } else if (GetParam() == IssuedFrom::FrameStep) {
        w.timer->onUpdate = issue;
    } else {
        issue(*w.timer);
    }
    w.frames(1);
    ASSERT_GT(issued, 0u);
    while (w.frame() < issued + 89) w.frames(1);
    EXPECT_TRUE(w.callbacks("Tick").empty()) << "ran early";
    // Two frames, not one: the call must run in the 90th frame and must not run again in the 91st.
    w.frames(2);
    Frames ran = w.framesOf(GetParam() == IssuedFrom::StartUp ? "Late" : "T", "Tick");
    EXPECT_EQ(ran, (Frames{issued + 90}));
}

INSTANTIATE_TEST_SUITE_P(Core, CoreTimedCallAt60,
                         testing::Values(IssuedFrom::StartUp, IssuedFrom::FrameStep,
                                         IssuedFrom::BetweenFrames));

// Delays of zero or less run at the next frame even with time stopped. The half second for Tock
// begins to elapse when the scale returns to 1: 1 + 200 paused frames and 30 running ones give f0
// + 231.
TEST(CoreTimedCall, PausedGameTimeHoldsPositiveDelaysButNotZeroDelays) {
    TimerWorld w;
    w->setTimeScale(0);
    uint64_t f0 = w.frame();
    w.timer->invoke("Tick", 0);
    w.timer->invoke("Tack", -1);
    w.timer->invoke("Tock", 0.5);
    w.frames(1);
    EXPECT_EQ(w.framesOf("T", "Tick"), (Frames{f0 + 1})) << "a delay of 0 runs at the next frame";
    EXPECT_EQ(w.framesOf("T", "Tack"), (Frames{f0 + 1}));
    w.frames(200);
    EXPECT_TRUE(w.framesOf("T", "Tock").empty()) << "a positive delay does not elapse while paused";
    EXPECT_EQ(w->pendingTimedCalls(), 1u);
    w->setTimeScale(1);
    w.frames(29);
    EXPECT_TRUE(w.framesOf("T", "Tock").empty());
    w.frames(1);
    EXPECT_EQ(w.framesOf("T", "Tock"), (Frames{f0 + 231}));
}

TEST(CoreTimedCall, DueCallsRunInTheOrderTheyWereIssued) {
    TimerWorld w;
    // All due in the next (0.1 s) frame, issued longest delay first.
    w.timer->invoke("Tick", 0.08);
    w.timer->invoke("Tock", 0.02);
    w.timer->invoke("Tack", 0);
    w.frames(1, 0.1);
    EXPECT_EQ(w.callbacks(), (Seq{"T.Tick", "T.Tock", "T.Tack"}));
    w.clear();
    // At 60 frames a second, 0.5 s and 0.49 s both fall due in the 30th frame.
    w.timer->invoke("Tock", 0.5);
    w.timer->invoke("Tick", 0.49);
    w.frames(30);
    EXPECT_EQ(w.callbacks(), (Seq{"T.Tock", "T.Tick"}));
}

// A delay of 0.1 s is 6 frames, so 10 frames leave room for each call to run. Deactivating the
// object or disabling the script leaves the call pending, while removing the object drops it.
TEST(CoreTimedCall, RunsOnAnInactiveObjectOrDisabledScriptButNotAfterRemoval) {
    TimerWorld w;
    w.timer->invoke("Tick", 0.1);
    w.object.setActive(false);
    Object other = w->createObject("U");
    auto u = other.add<Timer>();
    u->setEnabled(false);
    u->invoke("Tick", 0.1);
    Object gone = w->createObject("V");
    gone.add<Timer>()->invoke("Tick", 0.1);
    w->remove(gone);
    w.frames(10);
    EXPECT_EQ(w.framesOf("T", "Tick").size(), 1u);
    EXPECT_EQ(w.framesOf("U", "Tick").size(), 1u);
    EXPECT_TRUE(w.framesOf("V", "Tick").empty());
    EXPECT_EQ(w->pendingTimedCalls(), 0u);
}

TEST(CoreTimedCall, CancelDropsOneOperationOrAll) {
    TimerWorld w;
    w.timer->invoke("Tick", 0.1);
    w.timer->invoke("Tock", 0.1);
    w.timer->invoke("Tack", 0.1);
    w.timer->cancelInvoke("Tock");
    w.frames(10);
    EXPECT_EQ(w.callbacks(), (Seq{"T.Tick", "T.Tack"}));
    w.clear();
    w.timer->invoke("Tick", 0.1);
    w.timer->invoke("Tock", 0);
    // Without a name, every pending call of this script goes. That includes the one with a delay
    // of 0, which would not have run before the next frame.
    w.timer->cancelInvoke();
    w.frames(10);
    EXPECT_TRUE(w.callbacks().empty());
}

// The name is checked when the call is issued, not when it falls due. The error ends the rest of
// that update, so "after" is never noted, and it is reported under Timer.update.
TEST(CoreTimedCall, AnUnknownOperationIsAScriptErrorOfTheIssuer) {
    TimerWorld w;
    w.timer->onUpdate = [](Timer& t) {
        t.note("before");
        t.invoke("Nope", 1);
        t.note("after");
    };
    w.frames(1);
    EXPECT_EQ(w.callbacks(), (Seq{"T.before"}));
    EXPECT_EQ(w.errors(),
              (Seq{"script error in Timer.update on 'T': no operation 'Nope' to call later"}));
}

TEST(CoreTime, GameTimeIsScaledRealTimeIsNotAndEveryScaleChangeIsTraced) {
    TimerWorld w;
    // A reference to the world's live clock, so the starting values are copied on the next line
    // for later comparison.
    const engine::Time& t = w->time();
    double game = t.time, real = t.realtime;
    w->setTimeScale(0.5);
    // Setting the same scale again adds no trace record, which is why 0.5 appears once in the list
    // at the end.
    w->setTimeScale(0.5);
    w.frames(60);
    EXPECT_NEAR(t.time - game, 0.5, 1e-9);
    EXPECT_NEAR(t.realtime - real, 1.0, 1e-9);
    EXPECT_NEAR(t.deltaTime, 0.5 / 60, 1e-12);
    EXPECT_NEAR(t.unscaledDeltaTime, 1.0 / 60, 1e-12);
    w->setTimeScale(-3);  // freezes rather than runs backwards
    w.frames(1, 5.0);     // a long hitch counts as 0.1 s of real time
    // Sixty frames give 1.0 s of real time, and the 5 s hitch adds no more than 0.1 s. Game time
    // stays at 0.5 s, because the scale of -3 was taken as 0.
    EXPECT_NEAR(t.realtime - real, 1.1, 1e-9);
    EXPECT_NEAR(t.time - game, 0.5, 1e-9);
    std::vector<double> scales;
    for (const auto& r : w.records("timescale")) scales.push_back(r["value"]);
    EXPECT_EQ(scales, (std::vector<double>{0.5, 0.0}));
}

// ---------------------------------------------------------------- routines

// Notes "step N" after each wait; the wait is chosen by the test.
class Waiter : public Probe {
  public:
    static void describe(engine::ClassBuilder<Waiter>& c) { c.base<Probe>(); }
    // The same awaiter is awaited again on every pass, and each pass waits its full length anew.
    // Nothing is noted before the first wait.
    engine::Routine Run(engine::WaitAwaiter wait, int steps) {
        for (int i = 1; i <= steps; ++i) {
            co_await wait;
            note("step " + std::to_string(i));
        }
    }
    // The tests leave target unset, so using it after the wait raises a script error inside a
    // resumed step and "fails 1" is never reached.
    engine::Routine Fails() {
        note("fails 0");
        co_await engine::waitFrame();
        (void)target.name();
        note("fails 1");
    }
};

struct WaiterWorld : TestWorld {
    // Leaves the frame counter at 1 with the start-up notes cleared, so the first frame a test
    // runs is frame 2.
    WaiterWorld() : TestWorld([](engine::Registry& r) { r.declare<Waiter>("Waiter"); }) {
        load("Empty");
        object = world().createObject("W");
        waiter = object.add<Waiter>();
        waiter->frames = false;
        frames(1);
        clear();
    }
    Object object;
    engine::Ref<Waiter> waiter;
};

TEST(CoreRoutine, AFrameWaitResumesEveryFrameInStepFive) {
    WaiterWorld w;
    // Started after frame 1, the routine resumes in frames 2, 3 and 4, once per frame, and is
    // finished before the last two of the five frames.
    w.waiter->startRoutine(w.waiter->Run(engine::waitFrame(), 3));
    EXPECT_TRUE(w.callbacks().empty()) << "runs at once up to its first wait";
    w.frames(5);
    EXPECT_EQ(w.framesOf("W", "step 1"), (Frames{2}));
    EXPECT_EQ(w.framesOf("W", "step 3"), (Frames{4}));
    EXPECT_EQ(w->pendingRoutines(), 0u) << "a finished routine is gone";
}

// One case: which clock the half-second wait uses, the time scale during it, the frames to run,
// and whether the wait should be over by then.
struct RoutineWait {
    bool real;
    double timeScale;
    int frames;
    bool resumed;
};

class CoreRoutineWait : public testing::TestWithParam<RoutineWait> {};

TEST_P(CoreRoutineWait, GameSecondsFreezeWithTimeRealSecondsDoNot) {
    const auto& p = GetParam();
    WaiterWorld w;
    w->setTimeScale(0);
    // Setting the two clocks apart first means that a wait measured against the wrong clock would
    // show up as a wrong result.
    w.frames(60);  // game time now a second behind real time
    w->setTimeScale(p.timeScale);
    auto wait = p.real ? engine::waitRealSeconds(0.5) : engine::waitSeconds(0.5);
    w.waiter->startRoutine(w.waiter->Run(wait, 1));
    w.frames(p.frames);
    EXPECT_EQ(w.framesOf("W", "step 1").size(), p.resumed ? 1u : 0u);
}

// Half a second is 30 frames at scale 1. At scale 2 the game clock needs 15 frames, while the real
// one still needs 30 and is not done at 29. At scale 0 the game wait is not over even after 300
// frames.
INSTANTIATE_TEST_SUITE_P(
    Core, CoreRoutineWait,
    testing::Values(RoutineWait{false, 1, 29, false}, RoutineWait{false, 1, 30, true},
                    RoutineWait{false, 0, 300, false}, RoutineWait{false, 2, 15, true},
                    RoutineWait{true, 1, 29, false}, RoutineWait{true, 0, 30, true},
                    RoutineWait{true, 2, 29, false}));

// Both fall due in the sixth frame. The timed call runs first although it was issued second, so
// issue order does not carry over between timed calls and routines.
TEST(CoreRoutine, RunsAfterTheDueTimedCallsOfItsFrame) {
    WaiterWorld w;
    w.waiter->startRoutine(w.waiter->Run(engine::waitSeconds(0.1), 1));
    w.waiter->invoke("Ping", 0.1);  // issued after the routine's wait, due in the same frame
    w.frames(6);
    EXPECT_EQ(w.callbacks(), (Seq{"W.Ping", "W.step 1"}));
    EXPECT_EQ(w.framesOf("W", "Ping"), w.framesOf("W", "step 1"));
}

// Goes through four endings one after another in the same world, clearing the notes between them.
TEST(CoreRoutine, EndsWhenItsObjectIsDeactivatedOrRemovedOrItIsStopped) {
    WaiterWorld w;
    Object parent = w->createObject("P");
    w.object.setParent(parent);
    w.waiter->startRoutine(w.waiter->Run(engine::waitFrame(), 100));
    w.frames(2);
    parent.setActive(false);  // the routine's object leaves the scene with its parent
    // Switching back on at once does not save the routine: the deactivation has already ended it.
    parent.setActive(true);
    w.frames(3);
    EXPECT_EQ(w.callbacks(), (Seq{"W.step 1", "W.step 2", "W.onDisable", "W.onEnable"}));
    EXPECT_EQ(w->pendingRoutines(), 0u);

    w.clear();
    auto id = w.waiter->startRoutine(w.waiter->Run(engine::waitFrame(), 100));
    w.frames(1);
    w.waiter->stopRoutine(id);
    w.frames(2);
    EXPECT_EQ(w.callbacks(), (Seq{"W.step 1"}));

    w.clear();
    Object second = w->createObject("W2");
    auto other = second.add<Waiter>();
    other->frames = false;
    other->startRoutine(other->Run(engine::waitFrame(), 100));
    w->removeComponent(other.id());  // the routine belongs to its script
    // Checked without running a frame, because removing the component ends its routine straight
    // away. Removing the whole object, as below, lets the routine resume once more in that frame.
    EXPECT_EQ(w->pendingRoutines(), 0u);

    w.clear();
    w.waiter->startRoutine(w.waiter->Run(engine::waitFrame(), 100));
    w->remove(w.object);
    w.frames(3);
    EXPECT_EQ(w.callbacks(), (Seq{"W.step 1", "W.onDisable", "W.onDestroy"}))
        << "still resumed in the frame of its removal, not after";
    EXPECT_EQ(w->pendingRoutines(), 0u);
}

// The refused start gives back an id that tests false, and nothing is left pending.
TEST(CoreRoutine, ARoutineDoesNotStartOnAnInactiveObject) {
    WaiterWorld w;
    w.object.setActive(false);
    EXPECT_FALSE(static_cast<bool>(w.waiter->startRoutine(w.waiter->Run(engine::waitFrame(), 1))));
    w.frames(2);
    EXPECT_EQ(w->pendingRoutines(), 0u);
}

// Both routines belong to the same script, which shows that the failure does not reach the script
// or its other routines.
TEST(CoreRoutine, AScriptErrorEndsOnlyThatRoutine) {
    WaiterWorld w;
    w.waiter->startRoutine(w.waiter->Fails());
    w.waiter->startRoutine(w.waiter->Run(engine::waitFrame(), 3));
    w.frames(4);
    EXPECT_EQ(w.callbacks(), (Seq{"W.fails 0", "W.step 1", "W.step 2", "W.step 3"}));
    EXPECT_EQ(w.errors(),
              (Seq{"script error in Waiter.routine on 'W': missing reference 'target'"}));
}

// Counts how often the routine's locals are torn down, noting it in the trace.
struct Local {
    // The destructor writes through this pointer, so the script must still exist when the
    // routine's locals are destroyed.
    const Probe* owner;
    ~Local() { owner->note("locals gone"); }
};

class SelfHider : public Probe {
  public:
    static void describe(engine::ClassBuilder<SelfHider>& c) {
        c.base<Probe>().op("Hide", &SelfHider::Hide).op("HideAndFail", &SelfHider::HideAndFail);
    }
    // The local lives in the suspended routine, so "locals gone" is noted when the routine is
    // destroyed at its second wait, even though the body never reached its end.
    engine::Routine Hide() {
        Local local{this};
        co_await engine::waitFrame();
        object().setActive(false);
        note("rest of the step");
        co_await engine::waitFrame();
        note("next step");
    }
    engine::Routine HideAndFail() {
        Local local{this};
        co_await engine::waitFrame();
        object().setActive(false);
        (void)target.name();
        note("never");
    }
};

// The routine's own step deactivates its object: that step runs to its next wait, then the
// routine ends.
TEST(CoreRoutine, ARoutineThatDeactivatesItsOwnObjectFinishesThatStepThenEnds) {
    TestWorld w([](engine::Registry& r) { r.declare<SelfHider>("SelfHider"); });
    ASSERT_TRUE(w.load("Empty"));
    Object o = w->createObject("H");
    auto hider = o.add<SelfHider>();
    hider->frames = false;
    w.frames(1);
    w.clear();
    // The operation is started by name lookup, as a caller without the C++ type would do it. It
    // runs to its first wait inside callOperation, and the next frame carries out the hiding step.
    const auto* op = w->registry().find("SelfHider")->op("Hide");
    ASSERT_TRUE(w->callOperation(*hider, *op, {}));
    w.frames(3);
    EXPECT_EQ(w.callbacks(), (Seq{"H.onDisable", "H.rest of the step", "H.locals gone"}));
    EXPECT_EQ(w->pendingRoutines(), 0u);
    // Activating the object again must not bring the ended routine back.
    o.setActive(true);
    w.frames(2);
    EXPECT_EQ(w.callbacks("next step"), Seq{});
}

TEST(CoreRoutine, AFaultAfterDeactivatingItsOwnObjectIsStillReported) {
    TestWorld w([](engine::Registry& r) { r.declare<SelfHider>("SelfHider"); });
    ASSERT_TRUE(w.load("Empty"));
    auto hider = w->createObject("H").add<SelfHider>();
    hider->frames = false;
    w.frames(1);
    w.clear();
    // The step hides the object and then uses the unset target. The error ends it there, so the
    // locals are torn down, and the report must survive although the object is already inactive.
    hider->startRoutine(hider->HideAndFail());
    w.frames(2);
    EXPECT_EQ(w.callbacks(), (Seq{"H.onDisable", "H.locals gone"}));
    EXPECT_EQ(w.errors(),
              (Seq{"script error in SelfHider.routine on 'H': missing reference 'target'"}));
    EXPECT_EQ(w->pendingRoutines(), 0u);
}

// The timed call runs Blink up to its first wait in frame f0 + 1. The routine is not resumed a
// second time in that frame, so the notes fall one per frame.
TEST(CoreRoutine, ARoutineOperationStartsFromATimedCall) {
    TimerWorld w;
    uint64_t f0 = w.frame();
    w.timer->invoke("Blink", 0);
    w.frames(3);
    EXPECT_EQ(w.framesOf("T", "blink"), (Frames{f0 + 1, f0 + 2, f0 + 3}));
}

}  // namespace
