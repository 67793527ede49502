// Gamepads through the real input path: synthetic pad states handed to the world's input
// as the window hands them over each frame, read back as axes and keys, and a road car that
// drives, steers, brakes and pulls its handbrake from a pad.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <sstream>
#include <vector>

#include "platform/automation.h"
#include "platform/input.h"
#include "platform/install.h"
#include "platform/kits.h"
#include "platform/kits/car.h"
#include "platform/physics.h"
#include "platform/recorder.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace {

using namespace engine;

// The value a stick reads along one axis pushed `x` from the centre, past the dead zone.
float beyondDeadZone(float x) {
    // Rescales what is left past the dead zone, so its edge reads 0 and a full push still reads 1.
    // It expects a distance beyond the dead zone; callers put the minus sign in front for a push
    // to the left.
    return (x - kStickDeadZone) / (1.0f - kStickDeadZone);
}
// A trigger pressed to `share` of its travel (0..1) as the pad reports it (-1..1).
float triggerAt(float share) {
    // A share of 0 gives -1 (released), 0.5 gives 0 and 1 gives 1, so a reported 0 means half
    // pressed, not at rest.
    return share * 2.0f - 1.0f;
}

WorldConfig padConfig() {
    WorldConfig c;
    c.contentDir = PURSUIT_FIXTURES_DIR "/input";
    return c;
}
// The kits, physics and UI a road car and its widgets need.
void equip(World& world) {
    // Used for the fixture's world and for the replay world alike, so both run the same
    // components. Keeping the trace in memory is what lets errors() read the records back.
    registerKitComponents(world.registry());
    installPhysics(world);
    installUi(world);
    world.trace().keepInMemory(true);
}
// Runs a whole automation script at a fixed 60 frames a second and returns the runner's status, 0
// on success. The text in errors is replaced on each call, not appended to.
int runScript(World& world, const std::string& text, std::string& errors,
              const AutomationRunner::LineObserver& observer = {}) {
    AutomationHost host;
    // The comma runs the frame first and then makes true the lambda's result, whatever the frame
    // itself gives.
    host.advanceFrame = [&] { return world.frame(1.0 / 60.0), true; };
    host.advanceFrameBy = [&](double dt) { return world.frame(dt), true; };
    AutomationRunner runner(world, host, "pad");
    runner.setHooks(engineAutomationHooks(world));
    if (observer) runner.setLineObserver(observer);
    std::istringstream in(text);
    std::ostringstream err;
    int status = runner.run(in, err);
    errors = err.str();
    return status;
}

// Each test gets its own world, equipped but without a scene. The car, the road controls and the
// widgets exist only after load(), so a test calls that before using car(), controls() or
// heading().
struct PadWorld : ::testing::Test {
    PadWorld() : world(padConfig()) { equip(world); }
    void load() { ASSERT_TRUE(world.loadSceneNow(world.content().indexOf("Pad"))); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) world.frame(1.0 / 60.0);
    }
    // Turns seconds into 60 Hz frames, 1.5 becoming 90. Rounding keeps a product that lands just
    // under a whole number from losing a frame.
    void seconds(float s) { frames(static_cast<int>(std::lround(s * 60.0f))); }
    // Replaces the whole list of pads. The state then stays in force over the following frames
    // until another list is handed over, so one call can hold a trigger for seconds.
    void pad(const GamepadState& state) { world.input().setGamepads({state}); }
    void noPad() { world.input().setGamepads({}); }
    // Looked up afresh on each call, so it finds the current car even after a test has loaded the
    // scene a second time.
    CarController& car() { return *world.find("Car").get<CarController>(); }
    CarControls& controls() { return *world.find("RoadControl").get<CarControls>(); }
    // Degrees from +Z towards +X: facing +Z gives 0 and facing +X gives 90. The result lies within
    // -180 to 180, so two headings can be subtracted only while the car does not turn past the
    // back.
    float heading() {
        glm::vec3 f = world.find("Car").forward();
        return glm::degrees(std::atan2(f.x, f.z));
    }
    std::vector<std::string> errors() {
        std::vector<std::string> out;
        for (const auto& r : world.trace().records())
            if (r["ev"] == "error") out.push_back(r["text"]);
        return out;
    }

    World world;
};

// The expected readings of Horizontal, Vertical, MouseX and MouseY, in that order. They default to
// 0, so an empty pair of braces in a case demands that all four are at rest.
struct Axes {
    float h = 0, v = 0, mx = 0, my = 0;
};

struct PadCase {
    const char* what;
    GamepadState pad;
    std::vector<Key> keyboard;  // held on the keyboard as well
    Axes want;
    std::vector<Key> keys;  // held after the frame
};

// Builds a pad state from only the axes and buttons that matter. Whatever is not named keeps the
// default of GamepadState, which the "at rest" case checks reads as nothing.
GamepadState with(std::initializer_list<std::pair<PadAxis, float>> axes,
                  std::initializer_list<PadButton> buttons = {}) {
    GamepadState s;
    for (auto [a, v] : axes) s.setAxis(a, v);
    for (PadButton b : buttons) s.setButton(b, true);
    return s;
}

TEST_F(PadWorld, PadStatesDriveTheAxesAndKeysThroughTheInputStep) {
    load();
    const float diagonal = 0.6f;  // on both axes: 0.85 from the centre
    // The dead zone applies to the stick's distance from the centre, not to each axis alone. At
    // 0.6 on both axes the length is about 0.849; that is rescaled and then shared out again by
    // direction, 0.707 to each axis.
    const float length = std::sqrt(2.0f) * diagonal;
    const float alongEach = diagonal / length * beyondDeadZone(length);
    // Half travel comes to 0.45 / 0.95, about 0.474. With the right trigger full and the left one
    // at half, Vertical is therefore expected at about 0.526.
    const float halfTrigger = (0.5f - 0.05f) / 0.95f;  // past the trigger's own dead zone
    // The left stick's X feeds both Horizontal and MouseX, while its Y feeds MouseY alone. Pads
    // report stick down as positive and MouseY counts up as positive, hence the flipped signs. In
    // the dead zone case, 0.15 and 0.1 make a length of about 0.18.
    const PadCase cases[] = {
        {"at rest", {}, {}, {}, {}},
        {"left stick right", with({{PadAxis::LeftX, 1}}), {}, {1, 0, 1, 0}, {}},
        {"left stick partly left",
         with({{PadAxis::LeftX, -0.6f}}),
         {},
         {-beyondDeadZone(0.6f), 0, -beyondDeadZone(0.6f), 0},
         {}},
        {"inside the dead zone",
         with({{PadAxis::LeftX, 0.15f}, {PadAxis::LeftY, 0.1f}}),
         {},
         {},
         {}},
        {"left stick up flies, not throttles", with({{PadAxis::LeftY, -1}}), {}, {0, 0, 0, 1}, {}},
        {"right stick diagonal flies only",
         with({{PadAxis::RightX, diagonal}, {PadAxis::RightY, diagonal}}),
         {},
         {0, 0, alongEach, -alongEach},
         {}},
        {"sticks opposed cancel on the flying stick",
         with({{PadAxis::LeftX, 1}, {PadAxis::RightX, -1}}),
         {},
         {1, 0, 0, 0},
         {}},
        {"right trigger full", with({{PadAxis::RightTrigger, 1}}), {}, {0, 1, 0, 0}, {}},
        {"right trigger half",
         with({{PadAxis::RightTrigger, triggerAt(0.5f)}}),
         {},
         {0, halfTrigger, 0, 0},
         {}},
        {"left trigger full", with({{PadAxis::LeftTrigger, 1}}), {}, {0, -1, 0, 0}, {}},
        {"both triggers: the difference",
         with({{PadAxis::RightTrigger, 1}, {PadAxis::LeftTrigger, triggerAt(0.5f)}}),
         {},
         {0, 1 - halfTrigger, 0, 0},
         {}},
        {"A", with({}, {PadButton::A}), {}, {}, {Key::Enter}},
        {"B", with({}, {PadButton::B}), {}, {}, {Key::Space}},
        {"right bumper", with({}, {PadButton::RightBumper}), {}, {}, {Key::Space}},
        {"X", with({}, {PadButton::X}), {}, {}, {Key::T}},
        {"Y", with({}, {PadButton::Y}), {}, {}, {Key::F}},
        {"left bumper", with({}, {PadButton::LeftBumper}), {}, {}, {Key::G}},
        {"Start", with({}, {PadButton::Start}), {}, {}, {Key::Escape}},
        {"Back", with({}, {PadButton::Back}), {}, {}, {Key::Escape}},
        {"D-pad up", with({}, {PadButton::DpadUp}), {}, {0, 1, 0, 0}, {Key::Up}},
        {"D-pad down", with({}, {PadButton::DpadDown}), {}, {0, -1, 0, 0}, {Key::Down}},
        {"D-pad left", with({}, {PadButton::DpadLeft}), {}, {-1, 0, 0, 0}, {Key::Left}},
        {"D-pad right", with({}, {PadButton::DpadRight}), {}, {1, 0, 0, 0}, {Key::Right}},
        {"Guide and the stick buttons hold nothing",
         with({}, {PadButton::Guide, PadButton::LeftThumb, PadButton::RightThumb}),
         {},
         {},
         {}},
        {"key and pad: the key's full steer wins",
         with({{PadAxis::LeftX, -0.6f}}),
         {Key::D},
         {1, 0, -beyondDeadZone(0.6f), 0},
         {Key::D}},
        {"key throttle and pad flying stick together",
         with({{PadAxis::RightY, 1}}),
         {Key::W},
         {0, 1, 0, -1},
         {Key::W}},
        {"pad pedals and key flying stick together",
         with({{PadAxis::LeftTrigger, 1}, {PadAxis::RightTrigger, triggerAt(0.5f)}}),
         {Key::L},
         {0, halfTrigger - 1, 1, 0},
         {Key::L}},
    };
    // Each of these is checked both ways in each case, so a button that also pressed a second key
    // from this list would fail.
    const Key every[] = {Key::Enter,  Key::Space, Key::T,    Key::F,    Key::G,
                         Key::Escape, Key::Up,    Key::Down, Key::Left, Key::Right};
    // All cases share one world, so each has to leave the input empty. A key still held from the
    // case before would not count as newly pressed in the next.
    for (const PadCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Keys and pad are both set before the frame, so the same input step sees them and has to
        // combine them.
        for (Key k : c.keyboard) world.input().keyDown(k);
        pad(c.pad);
        frames(1);
        const Input& in = world.input();
        EXPECT_NEAR(in.axis(axes::Horizontal), c.want.h, 1e-5f);
        EXPECT_NEAR(in.axis(axes::Vertical), c.want.v, 1e-5f);
        EXPECT_NEAR(in.axis(axes::MouseX), c.want.mx, 1e-5f);
        EXPECT_NEAR(in.axis(axes::MouseY), c.want.my, 1e-5f);
        for (Key k : every) {
            bool want = std::find(c.keys.begin(), c.keys.end(), k) != c.keys.end();
            EXPECT_EQ(in.keyHeld(k), want) << keyName(k);
            if (want) {
                EXPECT_TRUE(in.keyPressed(k)) << keyName(k) << " went down this frame";
            }
        }
        // Let go of everything: the next frame reads nothing and lets the keys up.
        world.input().releaseAllKeys();
        noPad();
        frames(1);
        // Compared exactly: once everything is let go the axes drop to zero within one frame, with
        // no gradual return.
        EXPECT_EQ(in.axis(axes::Horizontal), 0.0f);
        EXPECT_EQ(in.axis(axes::Vertical), 0.0f);
        EXPECT_EQ(in.axis(axes::MouseY), 0.0f);
        for (Key k : c.keys) {
            EXPECT_FALSE(in.keyHeld(k)) << keyName(k);
            EXPECT_TRUE(in.keyReleased(k)) << keyName(k);
        }
        // One more empty frame lets the release pass before the next case, which may press the
        // same key again, as Start and Back both do with Escape.
        frames(1);
    }
    EXPECT_TRUE(errors().empty());
}

TEST_F(PadWorld, AutomationsHoldWinsOverThePadAndSeveralPadsCombine) {
    load();
    // The resting pad comes first, so reading only the first pad, or letting a later zero
    // overwrite, cannot go unnoticed in one order: the moving pad has to win from second place.
    GamepadState resting, steering = with({{PadAxis::LeftX, 1}});
    world.input().setGamepads({resting, steering});
    frames(1);
    EXPECT_EQ(world.input().axis(axes::Horizontal), 1.0f) << "the pad that moves counts";
    // The held 0.1 is smaller than the pad's 1, so the hold must replace the pad's value; adding
    // the two or taking the larger would fail.
    world.input().holdAxis(axes::Horizontal, 0.1f);
    frames(1);
    EXPECT_EQ(world.input().axis(axes::Horizontal), 0.1f);
    world.input().releaseHold(axes::Horizontal);
    // A second pad, plugged in later, is read from the frame it appears in.
    world.input().setGamepads({steering, with({{PadAxis::LeftX, -1}}, {PadButton::Y})});
    frames(1);
    EXPECT_TRUE(world.input().keyPressed(Key::F));
    // The two sticks pull fully in opposite directions. Only the size is checked, which rules out
    // their cancelling to 0 but leaves open which pad wins the tie.
    EXPECT_EQ(std::abs(world.input().axis(axes::Horizontal)), 1.0f);
}

// One continuous drive: each stage starts from the speed and heading the stage before it left, so
// changing a duration shifts the stages after it.
TEST_F(PadWorld, ThePadDrivesSteersBrakesAndReversesTheCar) {
    load();
    seconds(0.5f);  // settle on the springs
    pad(with({{PadAxis::RightTrigger, 1}}));
    seconds(3);
    EXPECT_FLOAT_EQ(car().throttleInput(), 1.0f);
    EXPECT_GT(car().forwardSpeed(), 8.0f) << "full right trigger is full throttle";
    float straight = heading();
    EXPECT_NEAR(straight, 0.0f, 2.0f);

    // A light throttle, 0.3 of the travel, keeps the car rolling through the turn. Heading grows
    // towards +X, so a right turn makes the difference positive.
    pad(with({{PadAxis::RightTrigger, triggerAt(0.3f)}, {PadAxis::LeftX, 1}}));
    seconds(1.5f);
    EXPECT_GT(car().steerInput(), 0.9f);
    EXPECT_GT(heading() - straight, 30.0f) << "left stick right turns the car right";

    pad(with({{PadAxis::LeftTrigger, 1}}));
    // Handing over a pad state moves nothing until a frame runs, so this is still the speed before
    // braking.
    float from = car().forwardSpeed();
    seconds(0.5f);
    EXPECT_LT(car().forwardSpeed(), from - 3.0f) << "the left trigger brakes";
    // The trigger stays pressed throughout: the car first comes to a stop and then, under the same
    // input, starts backwards.
    seconds(5);
    EXPECT_TRUE(car().reversing());
    EXPECT_LT(car().forwardSpeed(), -2.0f) << "held at a standstill, it reverses";

    noPad();
    seconds(4);
    EXPECT_NEAR(car().forwardSpeed(), 0.0f, 0.3f);
    EXPECT_TRUE(errors().empty());
}

TEST_F(PadWorld, PadButtonsPressTheWidgetsThatNameTheirKeys) {
    load();
    seconds(0.5f);
    // B holds the handbrake widget (Space) down; it stays down while the keyboard's Space
    // still holds it after the pad lets go.
    pad(with({}, {PadButton::B}));
    frames(2);
    EXPECT_TRUE(controls().handbrake());
    // The key goes down while the pad still holds Space. In the other order Space would come up in
    // between, and the test would no longer show two holders sharing one key.
    world.input().keyDown(Key::Space);
    frames(1);
    noPad();
    frames(2);
    EXPECT_TRUE(controls().handbrake()) << "the keyboard still holds Space";
    world.input().keyUp(Key::Space);
    frames(2);
    EXPECT_FALSE(controls().handbrake());

    // Y clicks the convert button (F), Start the pause button (Escape).
    EXPECT_TRUE(world.find("RoadFlag").activeSelf());
    pad(with({}, {PadButton::Y}));
    frames(2);
    noPad();
    frames(2);
    EXPECT_FALSE(world.find("RoadFlag").activeSelf());
    // The pause panel must still be closed here, which shows that Y did not reach it and that the
    // change below comes from Start.
    EXPECT_FALSE(world.find("PausePanel").activeSelf());
    pad(with({}, {PadButton::Start}));
    frames(1);
    noPad();
    frames(1);
    EXPECT_TRUE(world.find("PausePanel").activeSelf());
    EXPECT_TRUE(errors().empty());
}

TEST_F(PadWorld, TheHandbrakeFromThePadSlowsTheCarFasterThanCoasting) {
    // Measures the speed lost in one second after the same run-up. Loading the scene again gives
    // both runs the same start.
    auto slowdown = [&](bool handbrake) {
        load();
        seconds(0.5f);
        pad(with({{PadAxis::RightTrigger, 1}}));
        seconds(3);
        float from = car().forwardSpeed();
        // Either state also lets go of the throttle, so the two runs differ in the handbrake
        // alone.
        pad(handbrake ? with({}, {PadButton::RightBumper}) : GamepadState{});
        seconds(1);
        noPad();
        return from - car().forwardSpeed();
    };
    float coasting = slowdown(false);
    float braked = slowdown(true);
    EXPECT_GT(braked, coasting + 2.0f) << "coasting lost " << coasting << " m/s";
}

TEST_F(PadWorld, ScriptsDriveTheirOwnPad) {
    load();
    seconds(0.5f);
    // Frames go through the fixture's own 1/60 step. The second callback, for steps of a chosen
    // length, stays empty because this script waits only in whole frames.
    AutomationRunner runner(world, AutomationHost{[this] { return frames(1), true; }, {}}, "pad");
    std::istringstream script(
        "pad RT 1\n"
        "pad LeftX 0.6   # steer right, partly\n"
        "pad button B down\n"
        "wait 2\n");
    std::ostringstream errs;
    ASSERT_EQ(runner.run(script, errs), 0) << errs.str();
    EXPECT_FLOAT_EQ(world.input().axis(axes::Vertical), 1.0f);
    EXPECT_NEAR(world.input().axis(axes::Horizontal), beyondDeadZone(0.6f), 1e-5f);
    EXPECT_TRUE(controls().handbrake());
    runner.runLine("pad button B up");
    // Released is -1; a 0 here would leave the trigger half pressed.
    runner.runLine("pad RT -1");
    runner.runLine("pad LeftX 0");
    // Single lines run without advancing the world, so the changes above show up only after these
    // frames.
    frames(2);
    EXPECT_FALSE(controls().handbrake());
    EXPECT_EQ(world.input().axis(axes::Vertical), 0.0f);
    EXPECT_EQ(world.input().axis(axes::Horizontal), 0.0f);

    // A missing part, an unknown axis or button, a value that is not a number and a button state
    // other than up or down must each be refused with BadLine.
    for (const char* bad : {"pad", "pad RT", "pad Trigger 1", "pad RT fast", "pad button Z down",
                            "pad button A sideways", "pad button A"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(runner.runLine(bad), AutomationRunner::BadLine);
    }
}

TEST_F(PadWorld, ARecordedPadSessionReplaysAsTheAxesAndWidgetPressesItCaused) {
    std::ostringstream recording;
    Recorder& recorder = installRecorder(world, recording);
    // Recording begins before the scene is loaded. The replay world never calls load() itself, so
    // the recording has to bring the scene with it.
    recorder.begin(1, 0);
    load();
    std::string errs;
    ASSERT_EQ(runScript(world,
                        "wait 30\n"
                        "pad RT 1\n"
                        "pad LeftX 0.6\n"
                        "wait 90\n"
                        "pad button B down\n"
                        "wait 20\n"
                        "pad button B up\n"
                        "pad RT -1\n"
                        "wait 30\n",
                        errs, recorder.lineObserver()),
              0)
        << errs;
    recorder.finish();
    const std::string text = recording.str();
    // The leading newline limits the search to lines that start with the command. The pad must
    // appear only as the axis values and widget presses it led to.
    EXPECT_EQ(text.find("\npad "), std::string::npos) << "written as what the pad moved";
    EXPECT_NE(text.find("axis Vertical 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("press Handbrake\n"), std::string::npos) << text;
    EXPECT_NE(text.find("release Handbrake\n"), std::string::npos) << text;
    const glm::vec3 end = world.find("Car").position();
    // Without this, a car that never moved would pass the comparison of positions below.
    EXPECT_GT(glm::length(end), 10.0f) << "the car went somewhere";

    // A separate world with the same content and components, and no pad at all: the recorded text
    // alone has to drive the car.
    World replay(padConfig());
    equip(replay);
    ASSERT_EQ(runScript(replay, text, errs), 0) << errs;
    const glm::vec3 again = replay.find("Car").position();
    // Both runs step at 1/60 of a second, so the end points should agree to within a centimetre on
    // the ground plane.
    EXPECT_NEAR(again.x, end.x, 0.01f);
    EXPECT_NEAR(again.z, end.z, 0.01f);
}

// Looping up to Count takes in names added to either enum later. Each name must lead back to the
// value it came from, so two values cannot share one.
TEST(PadNames, ButtonAndAxisNamesRoundTrip) {
    for (int i = 0; i < static_cast<int>(PadButton::Count); ++i) {
        auto b = static_cast<PadButton>(i);
        EXPECT_EQ(padButtonFromName(padButtonName(b)), b) << padButtonName(b);
    }
    for (int i = 0; i < static_cast<int>(PadAxis::Count); ++i) {
        auto a = static_cast<PadAxis>(i);
        EXPECT_EQ(padAxisFromName(padAxisName(a)), a) << padAxisName(a);
    }
    // Unknown and empty names give an empty optional, not some default button or axis.
    EXPECT_FALSE(padButtonFromName("Z").has_value());
    EXPECT_FALSE(padAxisFromName("").has_value());
}

}  // namespace
