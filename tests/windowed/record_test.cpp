// A windowed session played with synthetic X input (the XTest extension: the events reach
// the game through the X server, GLFW and the window's input path, as a player's would),
// recorded, then replayed headless: the same scene, keys and player position at the end.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <thread>

#include "app/GameScripts.h"
#include "app/windowed.h"
#include "assets/GameAssets.h"
#include "hud/Uicontrol.h"
#include "level/GameControl.h"
#include "platform/automation.h"
#include "platform/install.h"
#include "platform/kits/flight.h"
#include "platform/kits/heli.h"
#include "platform/recorder.h"
#include "platform/render.h"
#include "platform/store.h"
#include "platform/ui.h"
#include "platform/window.h"
#include "platform/world.h"
#include "state/Scenes.h"
#include "support/GameStatics.h"
#include "windowed/support.h"

namespace {

// The few Xlib and XTest calls the test makes, loaded at run time so that the build needs
// neither's development files.
class XInput {
  public:
    // Any failure here, whether a missing library, a missing function or no display, leaves
    // display_ null, and the test then skips instead of failing.
    XInput() {
        x11_ = dlopen("libX11.so.6", RTLD_NOW);
        xtst_ = dlopen("libXtst.so.6", RTLD_NOW);
        if (!x11_ || !xtst_) return;
        open_ = reinterpret_cast<OpenDisplay>(dlsym(x11_, "XOpenDisplay"));
        close_ = reinterpret_cast<CloseDisplay>(dlsym(x11_, "XCloseDisplay"));
        sync_ = reinterpret_cast<Sync>(dlsym(x11_, "XSync"));
        keycode_ = reinterpret_cast<KeysymToKeycode>(dlsym(x11_, "XKeysymToKeycode"));
        key_ = reinterpret_cast<FakeKey>(dlsym(xtst_, "XTestFakeKeyEvent"));
        button_ = reinterpret_cast<FakeButton>(dlsym(xtst_, "XTestFakeButtonEvent"));
        motion_ = reinterpret_cast<FakeMotion>(dlsym(xtst_, "XTestFakeMotionEvent"));
        // The display is opened only once every function is found. A non-null display_ therefore
        // vouches for all the pointers, and the methods below call them unchecked: test ready()
        // first. The null name means the display in the DISPLAY variable.
        if (open_ && close_ && sync_ && keycode_ && key_ && button_ && motion_)
            display_ = open_(nullptr);
    }
    ~XInput() {
        // The display is closed before the libraries are unloaded, since close_ points into
        // libX11. XTest goes before libX11, which it depends on.
        if (display_) close_(display_);
        if (xtst_) dlclose(xtst_);
        if (x11_) dlclose(x11_);
    }
    bool ready() const { return display_ != nullptr; }

    // Keysyms: https://www.x.org/releases/current/doc/xproto/x11protocol.html (Appendix A).
    static constexpr unsigned long kW = 0x77, kF = 0x66, kEscape = 0xff1b, kReturn = 0xff0d;

    // The server wants a keycode, so the keysym is translated through the current keyboard
    // mapping. XSync waits until the server has handled the event; the game still needs a frame to
    // pick it up.
    void key(unsigned long keysym, bool down) {
        key_(display_, keycode_(display_, keysym), down, 0);
        sync_(display_, 0);
    }
    void moveTo(int x, int y) {
        // Screen -1 means the one the pointer is on, and x and y count from that screen's corner,
        // not from the window's.
        motion_(display_, -1, x, y, 0);
        sync_(display_, 0);
    }
    void mouse(bool down) {
        // Button 1 is the left one.
        button_(display_, 1, down, 0);
        sync_(display_, 0);
    }

  private:
    using Display = void;
    using OpenDisplay = Display* (*)(const char*);
    using CloseDisplay = int (*)(Display*);
    using Sync = int (*)(Display*, int);
    using KeysymToKeycode = unsigned char (*)(Display*, unsigned long);
    using FakeKey = int (*)(Display*, unsigned int, int, unsigned long);
    using FakeButton = int (*)(Display*, unsigned int, int, unsigned long);
    using FakeMotion = int (*)(Display*, int, int, int, unsigned long);
    void* x11_ = nullptr;
    void* xtst_ = nullptr;
    Display* display_ = nullptr;
    OpenDisplay open_ = nullptr;
    CloseDisplay close_ = nullptr;
    Sync sync_ = nullptr;
    KeysymToKeycode keycode_ = nullptr;
    FakeKey key_ = nullptr;
    FakeButton button_ = nullptr;
    FakeMotion motion_ = nullptr;
};

// What the comparison looks at when a run ends.
struct EndState {
    // Holds plain values rather than handles, so the two ends can still be compared after both
    // worlds are gone.
    int scene = -1;
    engine::SettingsStore::Values keys;
    glm::vec3 player{0};
};

EndState endState(engine::World& world) {
    EndState s;
    s.scene = world.sceneIndex();
    s.keys = world.prefs().store().all();
    s.player = world.find("Roadcar0").position();
    return s;
}

std::unique_ptr<engine::World> gameWorld(bool headless) {
    engine::WorldConfig cfg;
    cfg.contentDir = PURSUIT_CONTENT_DIR;
    // Both runs need the same seed for their random draws to agree, and recorder.begin() is given
    // the same number.
    cfg.seed = 3;
    cfg.headless = headless;
    auto world = std::make_unique<engine::World>(cfg);
    game::registerAssets(world->assets());
    engine::installEngine(*world, true);  // silent either way
    game::registerAll(world->registry());
    return world;
}

TEST(WindowedRecord, SyntheticMouseAndKeysReplayHeadlessToTheSameEnd) {
    REQUIRE_DISPLAY();
    XInput x;
    if (!x.ready()) GTEST_SKIP() << "no XTest on this display";

    std::ostringstream recording;
    EndState played;
    {
        auto world = gameWorld(false);
        for (const auto& [key, value] : {std::pair{"Mode", 1}, {"Levels", 0}, {"aero_cars", 0}})
            world->prefs().setInt(key, value);
        engine::Recorder& recorder = engine::installRecorder(*world, recording);
        recorder.begin(3, state::scenes::City);
        ASSERT_TRUE(world->loadSceneNow(state::scenes::City));
        app::WindowedOptions options;
        options.width = 640;
        options.height = 360;
        options.pauseOnFocusLoss = false;
        options.samples = 0;
        app::WindowedSession session(*world, options, nullptr);
        std::string message;
        ASSERT_TRUE(session.open(message)) << message;
        auto frames = [&](int n) {
            for (int i = 0; i < n; ++i) ASSERT_TRUE(session.step());
        };
        // Real frame times: sleep a little so they are not all alike. The wait is counted in
        // the game's own real time, which a slow frame advances by at most its step, so a
        // busy machine plays as much of the level as an idle one.
        auto seconds = [&](double s) {
            const double end = world->time().realtime + s;
            while (world->time().realtime < end) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                ASSERT_TRUE(session.step());
            }
        };
        frames(5);
        // The window sits at the screen's corner (no window manager under Xvfb).
        auto* ui = world->subsystem<engine::UiSystem>();
        auto rect = ui->rectOf(world->find("FlyingButton"));
        ASSERT_TRUE(rect.has_value());
        glm::vec2 c = rect->centre();
        x.moveTo(static_cast<int>(c.x), static_cast<int>(c.y));
        frames(2);
        x.mouse(true);
        frames(2);
        x.mouse(false);
        seconds(1.8);
        ASSERT_TRUE(world->find("FlyingCar0").activeInScene()) << recording.str();
        x.key(XInput::kF, true);  // the road button's key
        frames(2);
        x.key(XInput::kF, false);
        seconds(2.3);
        x.key(XInput::kW, true);
        seconds(2.0);
        x.key(XInput::kEscape, true);
        frames(1);
        x.key(XInput::kEscape, false);
        frames(10);
        EXPECT_EQ(world->time().timeScale, 0.0);
        // The pause shows an interstitial: closed with the mouse on its close button.
        ASSERT_TRUE(world->ads().interstitialOpen());
        auto close = engine::adCloseButton(world->ads(), session.window().framebufferSize());
        ASSERT_TRUE(close.has_value());
        x.moveTo(static_cast<int>(close->centre().x), static_cast<int>(close->centre().y));
        frames(2);
        x.mouse(true);
        frames(2);
        x.mouse(false);
        frames(2);
        EXPECT_FALSE(world->ads().interstitialOpen());
        x.key(XInput::kReturn, true);
        frames(1);
        x.key(XInput::kReturn, false);
        seconds(1.0);
        x.key(XInput::kW, false);
        seconds(0.5);
        recorder.finish();
        played = endState(*world);
        EXPECT_GT(glm::length(played.player - glm::vec3(0)), 0.0f);
    }
    testsupport::forgetGameStatics();

    const std::string script = recording.str();
    for (const char* line : {"tap FlyingButton\n", "tap RoadButton\n", "axis Vertical 1\n",
                             "tap PauseButton\n", "tap Resume\n", "axis Vertical 0\n"})
        EXPECT_NE(script.find(line), std::string::npos) << line << script;

    EndState replayed;
    {
        auto world = gameWorld(true);
        ASSERT_TRUE(world->loadSceneNow(0));  // as every run begins
        engine::AutomationHost host;
        host.advanceFrame = [&] {
            world->frame(1.0 / 60.0);
            return true;
        };
        host.advanceFrameBy = [&](double dt) {
            world->frame(dt);
            return true;
        };
        engine::AutomationRunner runner(*world, host, "recording");
        runner.setHooks(engine::engineAutomationHooks(*world));
        std::istringstream in(script);
        std::ostringstream errors;
        ASSERT_EQ(runner.run(in, errors), 0) << errors.str() << script;
        replayed = endState(*world);
    }
    testsupport::forgetGameStatics();

    EXPECT_EQ(replayed.scene, played.scene);
    EXPECT_EQ(replayed.keys, played.keys);
    EXPECT_EQ(replayed.player, played.player) << script;
}

}  // namespace
