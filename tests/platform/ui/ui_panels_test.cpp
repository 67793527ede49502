// What a panel or a full-screen ad over the HUD takes, and what a finger held through a
// moment of hidden HUD gets back: the Panels fixture, a rate panel whose Rate button sits over
// the HUD's Next button (Enter), a stick and a hold button in a group the test hides.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/ui.h"

namespace {

using namespace engine;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class Calls : public Script {
  public:
    std::vector<std::string> calls;
    void Hit() { calls.emplace_back("Hit"); }
    void Over() { calls.emplace_back("Over"); }
    void HoldDown() { calls.emplace_back("HoldDown"); }
    void HoldUp() { calls.emplace_back("HoldUp"); }
    void FireDown() { calls.emplace_back("FireDown"); }
    void FireUp() { calls.emplace_back("FireUp"); }
    static void describe(ClassBuilder<Calls>& c) {
        c.op("Hit", &Calls::Hit)
            .op("Over", &Calls::Over)
            .op("HoldDown", &Calls::HoldDown)
            .op("HoldUp", &Calls::HoldUp)
            .op("FireDown", &Calls::FireDown)
            .op("FireUp", &Calls::FireUp);
    }
};

constexpr double kFrame = 1.0 / 60;

class Panels : public ::testing::Test {
  protected:
    void SetUp() override { open(false); }

    // `windowed`: as a window's world is (the ad simulator's overlays are drawn over all).
    void open(bool windowed) {
        WorldConfig c;
        c.contentDir = PURSUIT_FIXTURES_DIR "/ui";
        c.headless = !windowed;
        world = std::make_unique<World>(c);
        world->trace().keepInMemory(true);
        ui = &installUi(*world);
        world->registry().declare<Calls>("Recorder");
        ASSERT_TRUE(world->loadSceneNow(world->content().indexOf("Panels")));
        AutomationHooks hooks;
        addUiAutomationHooks(*world, hooks);
        AutomationHost host;
        host.advanceFrame = [this] {
            world->frame(kFrame);
            return true;
        };
        runner = std::make_unique<AutomationRunner>(*world, host, "panels.auto");
        runner->setHooks(hooks);
        frame();
    }

    std::vector<std::string>& calls() { return world->find("Game").get<Calls>()->calls; }
    glm::vec2 centre(const char* name) { return ui->rectOf(world->find(name)).value().centre(); }
    void tap(glm::vec2 p, PointerId id = 1) {
        ui->pointerDown(id, p.x, p.y);
        ui->pointerUp(id, p.x, p.y);
    }
    void frame(int n = 1) {
        for (int i = 0; i < n; ++i) world->frame(kFrame);
    }
    void run(const char* lines) {
        std::string all = lines;
        for (size_t at = 0; at < all.size();) {
            size_t end = all.find('\n', at);
            runner->runLine(all.substr(at, end - at));
            at = end == std::string::npos ? all.size() : end + 1;
        }
    }
    void showRatePanel() {
        world->find("RatePanel").setActive(true);
        frame();
    }

    std::unique_ptr<World> world;
    UiSystem* ui = nullptr;
    std::unique_ptr<AutomationRunner> runner;
};

// ---------------------------------------------------------------- what a panel takes

struct KeyCase {
    const char* what;
    bool pad;  // the pad's A, else the Enter key
};

class PanelsKey : public Panels, public ::testing::WithParamInterface<KeyCase> {
  protected:
    void press() {
        if (GetParam().pad) {
            GamepadState pad;
            pad.setButton(PadButton::A, true);
            world->input().setScriptedGamepad(pad);
            frame();
            world->input().setScriptedGamepad(GamepadState{});
            frame();
        } else {
            world->input().keyDown(Key::Enter);
            frame();
            world->input().keyUp(Key::Enter);
            frame();
        }
    }
};

TEST_P(PanelsKey, PressesTheButtonNamingItOnlyWhileNothingCoversIt) {
    press();
    EXPECT_THAT(calls(), ElementsAre("Hit")) << "the open HUD takes the key";
    calls().clear();
    showRatePanel();
    press();
    EXPECT_THAT(calls(), IsEmpty()) << "the rate panel covers Next";
    world->find("RatePanel").setActive(false);
    frame();
    press();
    EXPECT_THAT(calls(), ElementsAre("Hit"));
}

TEST_P(PanelsKey, UnderAWindowsFullScreenAdReachesNoWidget) {
    open(true);
    for (bool rewarded : {false, true}) {
        SCOPED_TRACE(rewarded ? "rewarded video" : "interstitial");
        if (rewarded)
            world->ads().showRewarded({});
        else
            world->ads().showInterstitial(0);
        press();
        tap(centre("NextButton"));
        frame();
        EXPECT_THAT(calls(), IsEmpty());
        if (rewarded)
            world->ads().closeRewarded(false);
        else
            world->ads().closeInterstitial();
        frame();
    }
    press();
    EXPECT_THAT(calls(), ElementsAre("Hit"));
}

INSTANTIATE_TEST_SUITE_P(Ui, PanelsKey,
                         ::testing::Values(KeyCase{"enter", false}, KeyCase{"pad_a", true}),
                         [](const auto& test) { return std::string(test.param.what); });

// A double tap on Rate: the first closes the panel, the second must not fall through to the
// Next button that was under it, whether it comes in the same frame or a few frames later.
TEST_F(Panels, TheSecondTapOfADoubleTapThatClosedAPanelReachesNothingUnderIt) {
    for (int framesBetween : {0, 3, 20}) {
        SCOPED_TRACE(fmt::format("{} frames between the taps", framesBetween));
        calls().clear();
        showRatePanel();
        glm::vec2 at = centre("RateButton");
        tap(at, 1);
        if (framesBetween > 0) frame(framesBetween);
        tap(at + glm::vec2(6, -4), 2);
        frame();
        EXPECT_THAT(calls(), ElementsAre("Over"));
        EXPECT_FALSE(world->find("RatePanel").activeSelf());
        frame(30);  // 0.5 s on: a tap there now is a tap of its own
    }
    tap(centre("NextButton"), 3);
    frame();
    EXPECT_THAT(calls(), ElementsAre("Over", "Hit"));
}

// ---------------------------------------------------------------- a held finger

TEST_F(Panels, AFingerHeldWhileTheHudHidesDrivesItsWidgetsAgainOnceItIsBack) {
    run("press StickPad\npress HoldButton\nwait 1");
    float pushed = world->input().axis(axes::Horizontal);
    EXPECT_GT(pushed, 0.5f) << "the pad sits right of the stick's centre";
    EXPECT_THAT(calls(), ElementsAre("HoldDown"));

    world->find("Controls").setActive(false);  // the HUD's moment away
    run("wait 2");
    EXPECT_EQ(world->input().axis(axes::Horizontal), 0.0f);
    EXPECT_THAT(calls(), ElementsAre("HoldDown", "HoldUp")) << "nothing sticks while hidden";

    world->find("Controls").setActive(true);
    run("wait 1");
    EXPECT_FLOAT_EQ(world->input().axis(axes::Horizontal), pushed);
    EXPECT_THAT(calls(), ElementsAre("HoldDown", "HoldUp", "HoldDown"));
    EXPECT_TRUE(world->find("HoldButton").get<PressRelease>()->held());

    run("release HoldButton\nrelease StickPad\nwait 1");
    EXPECT_THAT(calls(), ElementsAre("HoldDown", "HoldUp", "HoldDown", "HoldUp"));
    EXPECT_EQ(world->input().axis(axes::Horizontal), 0.0f);
}

TEST_F(Panels, AFingerHeldWhileItsWidgetHidesIsHandedToTheOneInItsPlace) {
    glm::vec2 at = centre("HoldButton");
    ui->pointerDown(1, at.x, at.y);
    frame();
    world->find("Controls").setActive(false);
    world->find("SwapHold").setActive(true);
    frame();
    EXPECT_THAT(calls(), ElementsAre("HoldDown", "HoldUp", "FireDown"));
    ui->pointerUp(1, at.x, at.y);
    frame();
    EXPECT_THAT(calls(), ElementsAre("HoldDown", "HoldUp", "FireDown", "FireUp"));
}

// A finger that pressed a button keeps no claim on it: a tap needs a fresh press.
TEST_F(Panels, AHeldFingerTakesNoButtonThatComesBackUnderIt) {
    glm::vec2 at = centre("NextButton");
    ui->pointerDown(1, at.x, at.y);
    frame();
    world->find("NextButton").setActive(false);
    frame();
    world->find("NextButton").setActive(true);
    frame();
    ui->pointerUp(1, at.x, at.y);
    frame();
    EXPECT_THAT(calls(), IsEmpty());
}

}  // namespace
