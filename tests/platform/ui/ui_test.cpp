// Widgets, layout and the pointer path, driven through a World on a small HUD fixture.
#include "platform/ui.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "platform/render.h"
#include "platform/ui/layout.h"

namespace {

using namespace engine;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Records every operation a widget calls on it.
class Recorder : public Script {
  public:
    // Holds the calls in the order they were made, without frame numbers. Tests that care about
    // timing check it between frames instead.
    std::vector<std::string> calls;
    void Hit() { calls.push_back("Hit"); }
    void Take(int32_t n) { calls.push_back(fmt::format("Take {}", n)); }
    void Say(const std::string& s) { calls.push_back("Say " + s); }
    void SetValue(float v) { calls.push_back(fmt::format("SetValue {}", v)); }
    // Adds no entry, so a binding that throws is missing from calls and is found in the trace's
    // error records.
    void Boom() { throw ScriptError("boom"); }
    void Over() { calls.push_back("Over"); }
    void Behind() { calls.push_back("Behind"); }
    void Covered() { calls.push_back("Covered"); }
    void FireDown() { calls.push_back("FireDown"); }
    void FireUp() { calls.push_back("FireUp"); }
    void HoldDown() { calls.push_back("HoldDown"); }
    void HoldUp() { calls.push_back("HoldUp"); }

    static void describe(ClassBuilder<Recorder>& c) {
        // These strings are what a binding's "op" in the scene is matched against; the argument
        // type of each method decides which "arg" the binding may give.
        c.op("Hit", &Recorder::Hit)
            .op("Take", &Recorder::Take)
            .op("Say", &Recorder::Say)
            .op("SetValue", &Recorder::SetValue)
            .op("Boom", &Recorder::Boom)
            .op("Over", &Recorder::Over)
            .op("Behind", &Recorder::Behind)
            .op("Covered", &Recorder::Covered)
            .op("FireDown", &Recorder::FireDown)
            .op("FireUp", &Recorder::FireUp)
            .op("HoldDown", &Recorder::HoldDown)
            .op("HoldUp", &Recorder::HoldUp);
    }
};

constexpr double kFrame = 1.0 / 60;

// Gives each test its own world with scene 0 loaded and one frame already run. Tests feed
// pointers, keys or script lines, run a frame, then look at the recorded calls, the axes or the
// layout.
class UiTest : public ::testing::Test {
  protected:
    // The order matters: the trace is kept from the start so a failed load can print its log, and
    // the Recorder type is declared before the load because bindings are checked against it then.
    void SetUp() override {
        world.trace().keepInMemory(true);
        world.assets().add(SpriteDef{.name = "knob"});
        ui = &installUi(world);
        world.registry().declare<Recorder>("Recorder");
        ASSERT_TRUE(world.loadSceneNow(0)) << texts("log");
        addUiAutomationHooks(world, hooks);
        runner.setHooks(hooks);
        world.frame(kFrame);
    }

    // Returns the live list, not a copy, so what it shows grows as later frames run.
    std::vector<std::string>& calls() { return world.find("Game").get<Recorder>()->calls; }
    Object find(const char* name) { return world.find(name); }
    // value() throws when the widget is not laid out, so a hidden or misplaced widget fails the
    // test rather than yielding a made-up point.
    glm::vec2 centre(const char* name) { return ui->rectOf(find(name)).value().centre(); }
    // Joins the text of the matching records, each followed by a newline, and gives an empty
    // string when there are none. A matching record must have a string "text".
    std::string texts(const char* ev) {
        std::string out;
        for (const auto& r : world.trace().records())
            if (r["ev"] == ev) out += r["text"].get<std::string>() + "\n";
        return out;
    }
    // Coordinates are screen pixels with y growing downwards. The id ties a down, its moves and
    // its up together as one finger.
    void down(PointerId id, glm::vec2 p) { ui->pointerDown(id, p.x, p.y); }
    void move(PointerId id, glm::vec2 p) { ui->pointerMove(id, p.x, p.y); }
    void up(PointerId id, glm::vec2 p) { ui->pointerUp(id, p.x, p.y); }
    void frame() { world.frame(kFrame); }
    float axis(std::string_view name) { return world.input().axis(name); }

    static WorldConfig config() {
        WorldConfig c;
        c.contentDir = PURSUIT_FIXTURES_DIR "/ui";
        return c;
    }

    // Declared before ui, hooks and runner, so it is built first and destroyed last; the runner
    // keeps using it, and its frame callback steps it.
    World world{config()};
    UiSystem* ui = nullptr;
    AutomationHooks hooks;
    // Each "wait 1" line steps the world by one kFrame through the first callback; the second is
    // left empty.
    AutomationRunner runner{world,
                            AutomationHost{[this] {
                                               world.frame(kFrame);
                                               return true;
                                           },
                                           {}},
                            "ui.script"};
};

TEST_F(UiTest, AnchoredWidgetsFollowTheScreenSize) {
    // FireButton: bottom-right corner, 40 in, 200 square. TopBar: stretched across the top,
    // 50 in from each side, 10 down, 80 high.
    struct Case {
        int w, h;
        float scale;
        UiRect fire, bar;
    };
    // In these cases the scale is the smaller of width / 1920 and height / 1080. At 1440x1080 that
    // is 0.75, so the 200 button becomes 150 and its 40 margin 30, which puts x at 1440 - 30 - 150
    // = 1260. The bar keeps 37.5 on each side, leaving 1365.
    const Case cases[] = {
        {1920, 1080, 1.0f, {1680, 840, 200, 200}, {50, 10, 1820, 80}},
        {2400, 1080, 1.0f, {2160, 840, 200, 200}, {50, 10, 2300, 80}},        // wide phone
        {1440, 1080, 0.75f, {1260, 900, 150, 150}, {37.5f, 7.5f, 1365, 60}},  // 4:3 tablet
        {960, 540, 0.5f, {840, 420, 100, 100}, {25, 5, 910, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{}x{}", c.w, c.h));
        ui->setScreenSize(c.w, c.h);
        EXPECT_FLOAT_EQ(ui->scale(), c.scale);
        for (auto [name, want] : {std::pair{"FireButton", c.fire}, std::pair{"TopBar", c.bar}}) {
            UiRect r = ui->rectOf(find(name)).value();
            EXPECT_NEAR(r.x, want.x, 1e-3) << name;
            EXPECT_NEAR(r.y, want.y, 1e-3) << name;
            EXPECT_NEAR(r.w, want.w, 1e-3) << name;
            EXPECT_NEAR(r.h, want.h, 1e-3) << name;
        }
    }
}

TEST_F(UiTest, LocalScaleShrinksASubtreeAboutItsPivot) {
    // The button is 300 x 120 centred on (960, 540). Halved about its centre it is 150 x 60, so
    // its corner moves to (960 - 75, 540 - 30) = (885, 510).
    find("PlayButton").setLocalScale({0.5f, 0.5f, 1.0f});
    UiRect play = ui->rectOf(find("PlayButton")).value();
    EXPECT_EQ(play, (UiRect{885, 510, 150, 60}));
    EXPECT_EQ(ui->rectOf(find("PlayLabel")).value(), play);  // the label covers its button
}

TEST_F(UiTest, DrawListIsBackToFrontWithoutHiddenWidgets) {
    std::vector<std::string> names;
    for (const DrawItem& d : ui->drawList()) names.push_back(d.object.name());
    // The overlay canvas comes first in the file but sorts in front; the covers are off or
    // inactive; the engine fill is empty at value 0.
    EXPECT_THAT(names, ElementsAre("Stick", "Knob", "OverStick", "FireButton", "Engine",
                                   "PlayButton", "PlayLabel", "LockedButton", "BehindButton",
                                   "Blocker", "HoldButton", "CoveredButton", "TopBar", "Toast"));

    // Half the 1920x1080 size gives scale 0.5, so the label's 24 font pixels below stand for a
    // size of 48 before scaling.
    ui->setScreenSize(960, 540);
    auto items = ui->drawList();
    // Captures items by reference, so after the list is fetched again further down the same lambda
    // searches the new one. A missing name records a failure and returns an empty item, letting
    // the remaining checks run.
    auto item = [&](const char* name) {
        for (const DrawItem& d : items)
            if (d.object.name() == name) return d;
        ADD_FAILURE() << name << " not drawn";
        return DrawItem{};
    };
    EXPECT_EQ(item("Knob").sprite, "knob");
    DrawItem label = item("PlayLabel");
    EXPECT_TRUE(label.isText);
    EXPECT_EQ(label.text, "Play\nNow");
    EXPECT_FLOAT_EQ(label.fontPixels, 24.0f);
    EXPECT_TRUE(label.bold);
    // A button that cannot be pressed is drawn in its disabled tint.
    EXPECT_EQ(item("LockedButton").colour, (glm::vec4{0.78f, 0.78f, 0.78f, 0.5f}));
    EXPECT_EQ(item("PlayButton").colour, (glm::vec4{1.0f, 0.75f, 0.1f, 1.0f}));

    // A turned image (a steering wheel) is drawn turned; its rect and touch area stay put.
    UiRect before = item("Knob").rect;
    // The list fetched earlier is a snapshot and does not see this turn, so it has to be fetched
    // again before the rotation is checked.
    find("Knob").setLocalEulerAngles({0, 0, -30});
    items = ui->drawList();
    EXPECT_NEAR(item("Knob").rotation, -30.0f, 1e-3f);
    EXPECT_EQ(item("Knob").rect, before);
    EXPECT_EQ(item("Stick").rotation, 0.0f);
}

TEST_F(UiTest, HitTestingTakesTheFrontMostLiveTouchableGraphic) {
    struct Case {
        glm::vec2 point;
        const char* hit;  // "" for none
    };
    const Case cases[] = {
        {{960, 540}, "PlayButton"},    // in front of it: a disabled image and an inactive one
        {{460, 340}, "Blocker"},       // a plain image in front of a button takes the press
        {{460, 430}, "BehindButton"},  // the part the blocker leaves free
        {{1560, 240}, "Toast"},        // a higher-sorted canvas, earlier in the file
        {{1560, 160}, "CoveredButton"},
        {{90, 690}, "OverStick"},  // a button drawn over the joystick
        {{240, 840}, "Stick"},     // the knob is not a touch target
        {{960, 50}, "TopBar"},
        {{960, 1060}, ""},
    };
    for (const Case& c : cases) {
        Object hit = ui->hitTest(c.point);
        // A miss returns an object that is not alive, which the table writes as an empty name.
        EXPECT_EQ(hit.alive() ? hit.name() : "", c.hit) << c.point.x << "," << c.point.y;
    }
    // The Button component stays enabled; losing its image is enough to stop it being hit, and
    // nothing touchable lies behind it at this point.
    find("PlayButton").get<Image>()->setEnabled(false);
    EXPECT_FALSE(ui->hitTest({960, 540}).alive());
    // Switching a canvas off takes its widgets out of hit testing, while Toast, on the other
    // canvas, can still be hit.
    find("Hud").get<Canvas>()->setEnabled(false);
    EXPECT_FALSE(ui->hitTest({90, 690}).alive());
    EXPECT_EQ(ui->hitTest({1560, 240}).name(), "Toast");
}

TEST_F(UiTest, TwoPointersDriveTheJoystickAndTheFireButtonTogether) {
    glm::vec2 stick = centre("Stick"), fire = centre("FireButton");
    // An offset of 100 over the radius of 200 gives 0.5 on the horizontal axis.
    down(1, stick + glm::vec2(100, 0));  // half way to the rim (radius 200)
    down(2, fire);
    frame();
    EXPECT_FLOAT_EQ(axis(axes::Horizontal), 0.5f);
    EXPECT_FLOAT_EQ(axis(axes::Vertical), 0.0f);
    EXPECT_THAT(calls(), ElementsAre("FireDown"));

    // The finger is 400 away but the knob stops at the rim, 200 above the centre, and the axis
    // stops at 1.
    move(1, stick + glm::vec2(0, -400));  // far above: full up, inside the circle
    // The third pointer goes down before the second lifts, so the button is never without a finger
    // and FireUp must not be called.
    down(3, fire);                        // a second finger on the fire button
    up(2, fire);
    frame();
    EXPECT_NEAR(axis(axes::Horizontal), 0.0f, 1e-6);
    EXPECT_FLOAT_EQ(axis(axes::Vertical), 1.0f);
    EXPECT_THAT(calls(), ElementsAre("FireDown"));  // still held by the second finger
    EXPECT_EQ(ui->rectOf(find("Knob")).value().centre(), stick + glm::vec2(0, -200));

    // The last finger to leave the button causes the release, and the joystick's pointer is not
    // affected by it.
    up(3, fire);
    frame();
    EXPECT_THAT(calls(), ElementsAre("FireDown", "FireUp"));
    EXPECT_FLOAT_EQ(axis(axes::Vertical), 1.0f);  // the stick is still held

    up(1, stick);
    frame();
    EXPECT_EQ(axis(axes::Horizontal), 0.0f);
    EXPECT_EQ(axis(axes::Vertical), 0.0f);
    // Releasing brings the knob back to the centre as well as zeroing both axes.
    EXPECT_EQ(ui->rectOf(find("Knob")).value().centre(), stick);
}

TEST_F(UiTest, ATapOnAButtonOverTheJoystickReachesOnlyTheButton) {
    down(7, centre("OverStick"));
    frame();
    // The button lies over the joystick, so this checks that the press was not also handed to the
    // widget behind.
    EXPECT_FALSE(find("Stick").get<Joystick>()->held());
    EXPECT_EQ(axis(axes::Horizontal), 0.0f);
    EXPECT_EQ(axis(axes::Vertical), 0.0f);
    up(7, centre("OverStick"));
    frame();
    EXPECT_THAT(calls(), ElementsAre("Over"));
}

TEST_F(UiTest, PointersReportWhetherTheUiTookThem) {
    down(1, centre("Blocker"));  // no handler, but a panel still takes the press
    down(2, {960, 1060});        // open screen: the game's to steer with
    ui->pointerMove(kMousePointer, 700, 20);
    frame();
    const auto& ps = world.input().pointers();
    // Asserted rather than expected because the lines below index into the list. The mouse counts
    // as a pointer even though it has only moved.
    ASSERT_EQ(ps.size(), 3u);
    // The mouse comes first in the list although its event arrived last.
    EXPECT_EQ(ps[0].id, kMousePointer);
    EXPECT_FALSE(ps[0].held);
    EXPECT_EQ(ps[1].id, 1);
    EXPECT_TRUE(ps[1].overUi && ps[1].held && ps[1].pressed);
    EXPECT_EQ(ps[2].id, 2);
    EXPECT_FALSE(ps[2].overUi);
    EXPECT_EQ(world.input().pointerPosition(), glm::vec2(700, 20));  // the mouse is primary
    // Two fingers are down, yet this is false, because it answers for the primary pointer, and the
    // mouse has no button pressed.
    EXPECT_FALSE(world.input().pointerHeld());
}

// Covers both halves of a broken tap: pressed on the button but released in the open, then pressed
// in the open but released on the button.
TEST_F(UiTest, ATapNeedsTheReleaseOnTheSameButton) {
    down(1, centre("PlayButton"));
    frame();
    EXPECT_TRUE(find("PlayButton").get<Button>()->held());
    // These four events go into a single frame, so the release of one finger and the press of
    // another must not be joined into a tap.
    move(1, {960, 1060});
    up(1, {960, 1060});
    down(2, {960, 1060});
    up(2, centre("PlayButton"));
    frame();
    EXPECT_TRUE(calls().empty());
    EXPECT_FALSE(find("PlayButton").get<Button>()->held());
}

TEST_F(UiTest, AutomationTapRunsTheBindingsInOrderInTheNextInputStep) {
    // The button has three bindings, Boom, Hit and Take with 3. Boom throws and records nothing,
    // so two calls are left.
    runner.runLine("tap PlayButton");
    EXPECT_TRUE(calls().empty());  // queued for the frame's input step
    runner.runLine("wait 1");
    // The first binding's script error ends only that call.
    EXPECT_THAT(calls(), ElementsAre("Hit", "Take 3"));
    EXPECT_THAT(texts("error"), HasSubstr("script error in Recorder.Boom on 'Game': boom"));
}

TEST_F(UiTest, AutomationRefusesWidgetsThatCannotBeTouched) {
    struct Case {
        const char* line;
        const char* error;
    };
    const Case cases[] = {
        {"tap LockedButton", "tap LockedButton: not interactable"},
        {"tap InactiveCover", "tap InactiveCover: hidden"},
        {"press DisabledCover", "press DisabledCover: not enabled"},
        {"release FireButton", "release FireButton: not pressed"},
    };
    for (const Case& c : cases) {
        // Cleared for each case so that the comparison below sees this case's error and none from
        // earlier ones.
        world.trace().clearRecords();
        runner.runLine(c.line);
        runner.runLine("wait 1");
        EXPECT_EQ(texts("error"), std::string(c.error) + "\n") << c.line;
    }
    EXPECT_TRUE(calls().empty());
    // A real finger on the locked button calls nothing either.
    down(1, centre("LockedButton"));
    // Press and release land on the same button, which would otherwise be a complete tap; only its
    // not being interactable keeps calls empty.
    up(1, centre("LockedButton"));
    frame();
    EXPECT_TRUE(calls().empty());
}

TEST_F(UiTest, AutomationPressAndReleaseGoThroughHitTesting) {
    // The press lasts over several frames until the matching release line, unlike a tap, which is
    // over in one step.
    runner.runLine("press FireButton");
    runner.runLine("wait 1");
    EXPECT_THAT(calls(), ElementsAre("FireDown"));
    EXPECT_TRUE(find("FireButton").get<PressRelease>()->held());
    runner.runLine("release FireButton");
    runner.runLine("wait 1");
    EXPECT_THAT(calls(), ElementsAre("FireDown", "FireUp"));
    // A tap lands on whatever is in front of the widget's centre.
    runner.runLine("tap BehindButton");
    runner.runLine("wait 1");
    // Blocker covers the centre of BehindButton and takes the tap, so "Behind" is not called and
    // the list is unchanged.
    EXPECT_THAT(calls(), ElementsAre("FireDown", "FireUp"));
}

TEST_F(UiTest, AHeldPressReleasesWhenItsWidgetIsHidden) {
    down(1, centre("HoldButton"));
    frame();
    // The finger is still down here. The next frame has to call HoldUp by itself, or the game
    // would think the button is held for as long as it stays hidden.
    find("HoldButton").setActive(false);
    frame();
    EXPECT_THAT(calls(), ElementsAre("HoldDown", "HoldUp"));
    // The finger lifts after the release was already made, so this must not call HoldUp a second
    // time.
    up(1, {960, 240});
    frame();
    EXPECT_THAT(calls(), ElementsAre("HoldDown", "HoldUp"));
}

TEST_F(UiTest, KeysPressTheWidgetsThatNameThem) {
    // Pressing a key acts on its widget like a finger: Space holds FireButton until the key goes
    // up.
    world.input().keyDown(Key::Space);
    frame();
    EXPECT_THAT(calls(), ElementsAre("FireDown"));
    world.input().keyUp(Key::Space);
    // Enter goes down and up with no frame between them, and the press must still be seen. Its
    // button has the same first binding that throws, so Hit and Take 3 are what is recorded.
    world.input().keyDown(Key::Enter);
    world.input().keyUp(Key::Enter);
    frame();
    EXPECT_THAT(calls(), ElementsAre("FireDown", "FireUp", "Hit", "Take 3"));
}

TEST_F(UiTest, DraggingTheSliderClampsToItsRange) {
    // Engine: 100 x 600 at x 1250..1350, y 400..1000, filling from the bottom, 0 to 10.
    glm::vec2 c = centre("Engine");
    // The centre is at y = 700, and (1000 - 700) / 600 of the range 0 to 10 is 5, the first value
    // reported.
    down(1, c);
    move(1, {c.x, 0});  // far above the top
    frame();
    // Once pressed, the slider follows its pointer outside its rect. Sideways distance does not
    // matter, and 70 below the bottom clamps to 0.
    move(1, {c.x + 400, 1070});  // off to the side and below the bottom
    up(1, {c.x + 400, 1070});
    frame();
    // The up repeats the last position, so the value does not change and four events make three
    // calls.
    EXPECT_THAT(calls(), ElementsAre("SetValue 5", "SetValue 10", "SetValue 0"));

    // Clamped to the range like a drag: 25 becomes 10.
    runner.runLine("slider Engine 25");
    runner.runLine("wait 1");
    EXPECT_THAT(calls().back(), "SetValue 10");
    EXPECT_EQ(find("Engine").get<Slider>()->value, 10.0f);
    // At the maximum the fill covers the whole track, so the two rects are equal.
    EXPECT_EQ(ui->rectOf(find("EngineFill")).value(), ui->rectOf(find("Engine")).value());
    runner.runLine("slider Engine 10");  // no change, no call
    runner.runLine("wait 1");
    // Three calls from the drag and one from "slider Engine 25"; setting 10 again adds none.
    EXPECT_EQ(calls().size(), 4u);
    find("Engine").get<Slider>()->wholeNumbers = true;
    // With whole numbers on, 3.6 is rounded to 4 before the call is made, not cut down to 3.
    runner.runLine("slider Engine 3.6");
    runner.runLine("wait 1");
    EXPECT_THAT(calls().back(), "SetValue 4");
}

TEST_F(UiTest, PrintShowsTextFillAndEnabledAndChainsOtherWhats) {
    AutomationHooks own;
    // Answers just for "body" and returns nullopt for the rest, which is how a hook says that a
    // request is not its own.
    own.print = [](const RefTarget&, std::string_view what) -> std::optional<nlohmann::json> {
        if (what == "body") return nlohmann::json("from physics");
        return std::nullopt;
    };
    // Must come after own.print is set: it wraps the hook already there, so that "body" still
    // reaches it while text, fill and enabled are answered by the UI.
    addUiAutomationHooks(world, own);
    // Replaces the hooks that SetUp gave the runner.
    runner.setHooks(own);
    find("Stick").get<Image>()->fillAmount = 0.25f;
    for (const char* line : {"print text PlayLabel", "print fill Stick",
                             "print enabled DisabledCover", "print body Game"})
        runner.runLine(line);
    std::vector<nlohmann::json> values;
    for (const auto& r : world.trace().records())
        if (r["ev"] == "print") values.push_back(r["value"]);
    EXPECT_THAT(values, ElementsAre("Play\nNow", 0.25, false, "from physics"));
    // Stick has no text to print. This is reported by throwing from runLine itself, not as an
    // error record in the trace.
    EXPECT_THROW(runner.runLine("print text Stick"), AutomationRunner::BadLine);
}

TEST_F(UiTest, BindingsAndJoysticksAreCheckedWhenTheSceneLoads) {
    struct Expected {
        const char* path;
        const char* message;
    };
    // Each path names the object, component, field and binding by index from 0, so inserting
    // anything in the fixture's scene 1 shifts the paths here.
    const Expected expected[] = {
        {"/objects/2/components/1/fields/onClick/1/op", "Recorder has no operation 'Nope'"},
        {"/objects/3/components/1/fields/onClick/0/arg",
         "Recorder.Take takes an integer, found string"},
        {"/objects/4/components/1/fields/onClick/0",
         "Recorder.Take takes an integer; give it as \"arg\""},
        {"/objects/5/components/1/fields/onClick/0/arg", "Recorder.Hit takes no argument"},
        {"/objects/6/components/1/fields/onClick/0/object", "no object with id or name 'Nobody'"},
        {"/objects/7/components/1/fields/onClick/0/script", "object 'Plain' has no Recorder"},
        {"/objects/8/components/0/fields/onChange/0/op", "Recorder.Say takes a string"},
        {"/objects/9/components/0", "a joystick needs both horizontalAxis and verticalAxis"},
        {"/objects/10/components/0/fields/fillMethod", "'diagonal' is not a fill method"},
    };
    auto problems = world.validateScene(1);
    std::string all;
    for (const auto& p : problems) all += p.text() + "\n";
    // The count catches problems that should not be reported; the loop below catches missing ones.
    // Matching by path leaves the order of the reports free.
    EXPECT_EQ(problems.size(), std::size(expected)) << all;
    for (const Expected& e : expected) {
        auto it = std::find_if(problems.begin(), problems.end(),
                               [&](const ContentProblem& p) { return p.path == e.path; });
        // Asserted because the message is read through this iterator.
        ASSERT_NE(it, problems.end()) << e.path << " not reported in:\n" << all;
        EXPECT_THAT(it->message, HasSubstr(e.message)) << e.path;
    }
    EXPECT_EQ(world.sceneIndex(), 0);  // the running scene is untouched
}

// Asking for one object's rect places only its path; it must still be where laying out the
// whole UI puts it (or absent where that leaves it out), in every state of the tree.
TEST_F(UiTest, OneObjectsRectIsWhereTheWholeLayoutPutsIt) {
    Object hud = find("Hud");
    // A group canvas inside the HUD, one switched off, a canvas under a plain object, an
    // object with no RectTransform deep down, and objects under no canvas at all.
    Object group = world.createObject("Group", hud);
    group.add<Canvas>();
    group.add<RectTransform>()->size = {300, 200};
    Object inGroup = world.createObject("InGroup", group);
    auto rt = inGroup.add<RectTransform>();
    rt->anchorMin = {0, 0};
    rt->anchorMax = {1, 0.5f};
    rt->position = {12, -7};
    // Has no RectTransform and an uneven scale, so both ways of finding a rect must carry the
    // scale through it to UnderPlain in the same way.
    Object plain = world.createObject("Plain", inGroup);
    plain.setLocalScale({0.5f, 2.0f, 1.0f});
    world.createObject("UnderPlain", plain).add<RectTransform>()->size = {40, 40};
    Object offGroup = world.createObject("OffGroup", hud);
    offGroup.add<Canvas>()->setEnabled(false);
    world.createObject("InOffGroup", offGroup).add<RectTransform>();
    Object holder = world.createObject("Holder");
    // Sits above a canvas rather than inside one, so the scale of 3 tests that both layouts treat
    // what lies over a canvas alike.
    holder.setLocalScale({3, 3, 3});
    Object second = world.createObject("SecondCanvas", holder);
    second.add<Canvas>()->sortOrder = 5;
    world.createObject("InSecond", second).add<RectTransform>()->anchorMin = {0.5f, 0.5f};
    world.createObject("Loose").add<RectTransform>();
    frame();

    // change is run on the tree left by the cases before it, so the order of the table matters and
    // a case has to undo what it does not want to keep.
    struct Case {
        const char* what;
        int w, h;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"as built", 1920, 1080, [] {}},
        {"wide screen", 2400, 1080, [] {}},
        {"portrait", 720, 1280, [] {}},
        {"slider moved", 1920, 1080, [&] { find("Engine").get<Slider>()->value = 0.3f; }},
        {"knob scaled", 1920, 1080,
         [&] {
             find("Knob").setLocalScale({2, 2, 1});
         }},
        {"group hidden", 1920, 1080, [&] { group.setActive(false); }},
        {"group off", 1920, 1080,
         [&] {
             // Undoes the case before, so that the canvas being off is the reason the group is
             // missing, not the object being inactive.
             group.setActive(true);
             group.get<Canvas>()->setEnabled(false);
         }},
        {"hud off", 1920, 1080, [&] { hud.get<Canvas>()->setEnabled(false); }},
        {"second moved under the hud", 1920, 1080,
         [&] {
             // The case before switched the HUD off. It is turned on again so that SecondCanvas is
             // laid out as part of it.
             hud.get<Canvas>()->setEnabled(true);
             second.setParent(hud, false);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui->setScreenSize(c.w, c.h);
        c.change();
        frame();
        ui->drawList();  // the whole layout places the widgets' parts
        // Gathered again for each case, since the changes switch canvases on and off and move one
        // under another.
        std::vector<ComponentId> canvases;
        for (Component* canvas : world.liveInstances(*world.registry().of<Canvas>()))
            canvases.push_back(canvas->id());
        ui::Layout whole = ui::layOut(world, {c.w, c.h}, canvases, {});
        int placed = 0;
        world.forEachObject([&](Object o) {
            std::optional<UiRect> one = ui->rectOf(o);
            const ui::Node* n = whole.find(o);
            // Inside the lambda a failed ASSERT returns from this one object's visit, and the walk
            // goes on to the next. It also keeps one and n from being read when just one of them
            // exists.
            ASSERT_EQ(one.has_value(), n != nullptr) << o.name();
            if (!n) return;
            ++placed;
            // Compared exactly, without a tolerance: placing a single path has to give the very
            // same numbers as placing everything.
            EXPECT_EQ(*one, n->rect) << o.name();
        });
        // Guards against a case in which nothing is laid out, where both sides would agree on
        // every object without testing a rect.
        EXPECT_GT(placed, 0);
    }
    // What the cases expect of the tree itself.
    EXPECT_FALSE(ui->rectOf(find("InOffGroup")).has_value());
    EXPECT_FALSE(ui->rectOf(find("Loose")).has_value());
    EXPECT_TRUE(ui->rectOf(find("InSecond")).has_value());  // now a group of the HUD
}

// A fit text breaks its long line at spaces to its box and keeps its size while the lines
// fit; a plain text runs past its box; "print layout" reports both as drawn.
TEST_F(UiTest, AFitTextBreaksItsLinesToItsBoxAndThePrintedLayoutShowsItsInk) {
    ui->setTextInk(uiFontInk());
    auto label = find("PlayLabel").get<Text>();
    label->text = "Chase the thieves through the harbour before they reach the bridge";
    auto drawn = [&] {
        for (const DrawItem& d : ui->drawList())
            if (d.object.name() == "PlayLabel") return d;
        ADD_FAILURE() << "PlayLabel not drawn";
        return DrawItem{};
    };
    auto printed = [&] {
        world.trace().clearRecords();
        runner.runLine("print layout");
        for (const auto& e : world.trace().records().back()["value"])
            if (e["name"] == "PlayLabel") return e;
        ADD_FAILURE() << "PlayLabel not in the layout";
        return nlohmann::json{};
    };
    struct Case {
        bool fit;
        bool insideItsBox;
    };
    for (Case c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.fit ? "fit" : "plain");
        label->fit = c.fit;
        DrawItem d = drawn();
        nlohmann::json e = printed();
        const auto& ink = e["ink"];
        const auto& rect = e["rect"];
        EXPECT_FALSE(e["tap"].get<bool>()) << "a label takes no taps";
        EXPECT_FALSE(e["ad"].get<bool>());
        bool inside = ink[0].get<float>() >= rect[0].get<float>() - 1 &&
                      ink[2].get<float>() <= rect[2].get<float>() + 1;
        EXPECT_EQ(inside, c.insideItsBox) << e.dump();
        if (c.fit) {
            EXPECT_GE(std::count(d.text.begin(), d.text.end(), '\n'), 2) << d.text;
            EXPECT_THAT(d.text, ::testing::StartsWith("Chase"));
        } else {
            EXPECT_EQ(d.text, label->text);
        }
    }
    // The button it sits on takes taps and is the panel it is inside.
    nlohmann::json e = printed();
    UiRect play = ui->rectOf(find("PlayButton")).value();
    EXPECT_NEAR(e["inside"][0].get<float>(), play.x, 0.1);
    EXPECT_NEAR(e["inside"][2].get<float>(), play.x + play.w, 0.1);
}

}  // namespace
