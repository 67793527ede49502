// Widgets driven by raw pointer events, as a window sends them, recorded and replayed by
// automation: the same calls in the same frames, the same axes each frame, the same slider.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "platform/automation.h"
#include "platform/recorder.h"
#include "platform/ui.h"

namespace {

using namespace engine;

// Notes each widget call and each frame's steering axes, with the frame number.
class Calls : public Script {
  public:
    // Compared whole between the recorded and the replayed run, so order, frame number and text
    // must all agree.
    std::vector<std::string> calls;
    // The frame number is part of the entry, so a call replayed one frame early or late makes a
    // different string.
    void note(std::string_view what) {
        calls.push_back(fmt::format("{} {}", world().time().frame, what));
    }
    void Hit() { note("Hit"); }
    void Take(int32_t n) { note(fmt::format("Take {}", n)); }
    void Say(const std::string& s) { note("Say " + s); }
    void SetValue(float v) { note(fmt::format("SetValue {}", v)); }
    // Leaves no entry in calls; the throw is seen through the trace's error records, which
    // outcome() collects.
    void Boom() { throw ScriptError("boom"); }
    void Over() { note("Over"); }
    void Behind() { note("Behind"); }
    void Covered() { note("Covered"); }
    void FireDown() { note("FireDown"); }
    void FireUp() { note("FireUp"); }
    void HoldDown() { note("HoldDown"); }
    void HoldUp() { note("HoldUp"); }
    void update() override {
        float h = world().input().axis(axes::Horizontal), v = world().input().axis(axes::Vertical);
        // Nine significant digits tell any two floats apart, so an axis that comes back from the
        // script slightly off fails the comparison. Frames with both axes at zero add nothing.
        if (h != 0 || v != 0) note(fmt::format("axes {:.9g} {:.9g}", h, v));
    }

    static void describe(ClassBuilder<Calls>& c) {
        c.op("Hit", &Calls::Hit)
            .op("Take", &Calls::Take)
            .op("Say", &Calls::Say)
            .op("SetValue", &Calls::SetValue)
            .op("Boom", &Calls::Boom)
            .op("Over", &Calls::Over)
            .op("Behind", &Calls::Behind)
            .op("Covered", &Calls::Covered)
            .op("FireDown", &Calls::FireDown)
            .op("FireUp", &Calls::FireUp)
            .op("HoldDown", &Calls::HoldDown)
            .op("HoldUp", &Calls::HoldUp);
    }
};

// Builds the same world for the recorded run and the replay. The scene is left unloaded so that
// the recorded run can install and begin its recorder first.
std::unique_ptr<World> controls() {
    WorldConfig c;
    c.contentDir = PURSUIT_FIXTURES_DIR "/ui";
    auto world = std::make_unique<World>(c);
    world->trace().keepInMemory(true);
    world->assets().add(SpriteDef{.name = "knob"});
    installUi(*world);
    // The fixture's bindings look their script up by this declared name, not by the C++ class
    // name.
    world->registry().declare<Calls>("Recorder");
    return world;
}

// Holds plain copies, because the recorded world is destroyed before the replay starts.
struct Outcome {
    std::vector<std::string> calls;
    std::vector<nlohmann::json> errors;
    float engine = 0;
};

Outcome outcome(World& world) {
    Outcome o;
    o.calls = world.find("Game").get<Calls>()->calls;
    for (auto r : world.trace().records())
        if (r["ev"] == "error") {
            // r is a copy, so the trace keeps its "t"; without it, records from the two runs
            // compare on their other fields.
            r.erase("t");
            o.errors.push_back(r);
        }
    o.engine = world.find("Engine").get<Slider>()->value;
    return o;
}

TEST(UiRecording, PointerDragsPressesAndTapsReplayFrameForFrame) {
    std::ostringstream recording;
    Outcome played;
    {
        auto world = controls();
        Recorder& recorder = installRecorder(*world, recording);
        recorder.begin(1, 0);
        ASSERT_TRUE(world->loadSceneNow(0));
        UiSystem& ui = *world->subsystem<UiSystem>();
        auto centre = [&](const char* name) { return ui.rectOf(world->find(name))->centre(); };
        auto frames = [&](int n) {
            for (int i = 0; i < n; ++i) world->frame(1.0 / 60);
        };
        frames(2);
        glm::vec2 stick = centre("Stick");
        // Screen y grows downwards, so the later move to y - 70 steers up and gives a positive
        // vertical axis.
        ui.pointerDown(1, stick.x + 40, stick.y);  // the stick, pushed right...
        frames(2);
        ui.pointerMove(1, stick.x + 10, stick.y - 70);  // ...then up and a little right
        glm::vec2 fire = centre("FireButton");
        ui.pointerDown(2, fire.x, fire.y);  // a second finger holds fire meanwhile
        frames(3);
        ui.pointerUp(1, stick.x, stick.y);
        frames(1);
        ui.pointerUp(2, fire.x + 500, fire.y);  // let go elsewhere: still the release
        frames(1);
        UiRect engine = *ui.rectOf(world->find("Engine"));
        // The slider fills from the bottom over 0 to 10, so 0.75 of the way down sets 2.5 and the
        // move to 0.2 sets 8.
        ui.pointerDown(3, engine.x + engine.w / 2, engine.y + engine.h * 0.75f);
        frames(1);
        ui.pointerMove(3, engine.x + engine.w / 2, engine.y + engine.h * 0.2f);
        frames(1);
        ui.pointerUp(3, engine.x + engine.w / 2, engine.y + engine.h * 0.2f);
        glm::vec2 play = centre("PlayButton");
        // No frame runs between down and up, so both reach the same input step, and the script is
        // expected to show a single tap.
        ui.pointerDown(4, play.x, play.y);
        ui.pointerUp(4, play.x, play.y);
        frames(2);
        recorder.finish();
        played = outcome(*world);
    }
    const std::string script = recording.str();
    // Entries without a newline are matched as prefixes because a value follows them. "axis
    // Vertical 0" shows that letting go of the stick was recorded too.
    for (const char* line : {"press FireButton\n", "release FireButton\n", "slider Engine ",
                             "tap PlayButton\n", "axis Horizontal ", "axis Vertical 0\n"})
        EXPECT_NE(script.find(line), std::string::npos) << line << script;
    // Keeps the later comparison of errors from passing on two empty lists.
    ASSERT_FALSE(played.errors.empty()) << "the play button's first binding throws";
    auto seen = [&](std::string_view what) {
        return std::count_if(played.calls.begin(), played.calls.end(), [&](const std::string& c) {
            return c.find(what) != std::string::npos;
        });
    };
    EXPECT_EQ(seen("FireDown"), 1);
    EXPECT_EQ(seen("FireUp"), 1);
    // The stick is held for two frames at the first offset and three at the second, five in all,
    // so the bound leaves one to spare.
    EXPECT_GE(seen("axes"), 4) << "the stick steered for the frames it was held";
    EXPECT_GT(played.engine, 0.0f);

    auto world = controls();
    ASSERT_TRUE(world->loadSceneNow(0));  // as every run begins
    AutomationHost host;
    // Steps by the same 1/60 as the recorded run, since the calls carry frame numbers.
    host.advanceFrame = [&] {
        world->frame(1.0 / 60);
        return true;
    };
    host.advanceFrameBy = [&](double dt) {
        world->frame(dt);
        return true;
    };
    AutomationRunner runner(*world, host, "recording");
    AutomationHooks hooks;
    addUiAutomationHooks(*world, hooks);
    runner.setHooks(hooks);
    std::istringstream in(script);
    std::ostringstream errors;
    ASSERT_EQ(runner.run(in, errors), 0) << errors.str() << script;
    Outcome replayed = outcome(*world);
    EXPECT_EQ(replayed.calls, played.calls) << script;
    EXPECT_EQ(replayed.errors, played.errors);
    // Compared exactly: the slider value must survive the trip through the script's text
    // unrounded.
    EXPECT_EQ(replayed.engine, played.engine);
}

}  // namespace
