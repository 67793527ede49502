/*
 * Runs the game in a window, with an optional automation script between frames. runWindowed opens
 * a session, lets any script play first, then repeats step until the window closes or the game
 * quits. Each step takes in window events, feeds keys, pointers and pads to the world and its UI,
 * advances the world by real or fixed time, draws and swaps. A script's frames go through that
 * same step, so both kinds of play share one path and one set of state in Impl. Nothing but open
 * may be used before open has succeeded.
 */
#include "app/windowed.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <set>

#include "assets/Sprites.h"
#include "platform/files.h"
#include "platform/install.h"
#include "platform/profile.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "platform/window.h"
#include "state/Keys.h"

namespace app {

namespace {
constexpr int kIconSize = 64;

// The "graphics" setting, read when a scene starts: low draws no shadow map and the world
// at half the screen's resolution.
void applyGraphicsChoice(engine::World& world, engine::Renderer& renderer, int& readFor) {
    // The session starts readFor at -1, so the setting is read on the first frame; a change made
    // mid-scene waits until the scene index changes.
    if (world.sceneIndex() == readFor) return;
    readFor = world.sceneIndex();
    // Only 0 means low; any other stored value gives shadows and full scale.
    bool low = world.prefs().getInt(state::keys::Graphics, state::keys::GraphicsDefault) == 0;
    engine::RenderQuality q;
    q.shadows = !low;
    q.scale = low ? 0.5f : 1.0f;
    renderer.setQuality(q);
}
}  // namespace

struct WindowedSession::Impl {
    Impl(engine::World& w, WindowedOptions o, std::function<void()> f)
        : world(w), options(std::move(o)), onFocusLost(std::move(f)) {}

    // Held by reference, so the world must outlive the session.
    engine::World& world;
    WindowedOptions options;
    std::function<void()> onFocusLost;
    // The renderer goes before the window whose context it draws into.
    std::unique_ptr<engine::Window> window;
    std::unique_ptr<engine::Renderer> renderer;
    engine::UiSystem* ui = nullptr;  // owned by the world
    // Pointers whose press an ad took. Their moves and release are kept from the UI too, even if
    // the ad closes before the finger lifts.
    std::set<engine::PointerId> adPointers;
    double lastTime = 0;
    // Set by the focus callback and acted on in step, once event polling is over.
    bool focusLost = false;
    bool inScript = false;
    bool scriptQuit = false;
    std::optional<double> scriptFrameTime;  // a script's `dt`
    int qualityScene = -1;                  // the scene the graphics choice was last read for

    void hookEvents();
    bool draw();
};

WindowedSession::WindowedSession(engine::World& world, WindowedOptions options,
                                 std::function<void()> onFocusLost)
    : impl_(std::make_unique<Impl>(world, std::move(options), std::move(onFocusLost))) {}

// Defined here because Impl is incomplete in the header. The renderer is released while the window
// still exists.
WindowedSession::~WindowedSession() {
    if (impl_) impl_->renderer.reset();
}

engine::Window& WindowedSession::window() {
    return *impl_->window;
}
// The reference goes stale when recreateRenderer replaces the object.
engine::Renderer& WindowedSession::renderer() {
    return *impl_->renderer;
}
bool WindowedSession::scriptQuit() const {
    return impl_->scriptQuit;
}

// The order matters: the renderer loads its GL functions through the window, and the event
// callbacks need both the window and the UI. The clock is read last, so the time spent loading is
// not counted in the first frame.
bool WindowedSession::open(std::string& message) {
    auto& s = *impl_;
    engine::WindowConfig config;
    config.width = s.options.width;
    config.height = s.options.height;
    config.fullscreen = s.options.fullscreen;
    config.visible = s.options.visible;
    config.samples = s.options.samples;
    engine::Window::Failure failure{};
    s.window = engine::Window::open(config, failure, message);
    if (!s.window) return false;
    s.renderer = engine::Renderer::create(s.world, &engine::Window::getProcAddress, message);
    if (!s.renderer) return false;
    s.window->setIcon(kIconSize, engine::unpremultiplied(game::assets::appIcon(kIconSize)));
    s.ui = &engine::installUi(s.world);
    s.hookEvents();
    s.lastTime = s.window->seconds();
    return true;
}

void WindowedSession::Impl::hookEvents() {
    engine::WindowEvents events;
    events.pointerDown = [this](engine::PointerId id, glm::vec2 p) {
        // A full-screen ad takes the press before any widget sees it.
        if (engine::handleAdPointer(world, p, window->framebufferSize())) {
            adPointers.insert(id);
            return;
        }
        ui->pointerDown(id, p.x, p.y);
    };
    events.pointerMove = [this](engine::PointerId id, glm::vec2 p) {
        if (!adPointers.count(id)) ui->pointerMove(id, p.x, p.y);
    };
    events.pointerUp = [this](engine::PointerId id, glm::vec2 p) {
        // erase returns 1 for a pointer the ad held, which both forgets it and skips the UI: no
        // widget sees a release without its press.
        if (adPointers.erase(id)) return;
        ui->pointerUp(id, p.x, p.y);
    };
    events.keyDown = [this](engine::Key k) { world.input().keyDown(k); };
    events.keyUp = [this](engine::Key k) { world.input().keyUp(k); };
    events.focus = [this](bool focused) {
        // Getting focus back does not clear the flag, so a loss and return within one poll is
        // still handled.
        if (!focused) focusLost = true;
    };
    events.gamepad = [this](const std::string& name, bool connected) {
        world.log().line(
            fmt::format("gamepad {}: {}", connected ? "connected" : "disconnected", name));
    };
    events.unknownJoystick = [this](const std::string& name, const std::string& guid) {
        world.log().line(fmt::format("joystick without a gamepad mapping, not used: {}{}", name,
                                     guid.empty() ? "" : " (" + guid + ")"));
    };
    window->setEvents(std::move(events));
}

bool WindowedSession::step() {
    auto& s = *impl_;
    s.window->pollEvents();
    // Waiting in slices of at most 0.25 s keeps the thread idle yet still notices a close request
    // or a restored window.
    while (!s.window->shouldClose() &&
           (s.window->minimised() || s.window->framebufferSize().x <= 0)) {
        // Minimised: no frames, and no long frame when it comes back.
        s.window->waitEvents(0.25);
        s.lastTime = s.window->seconds();
    }
    if (s.window->shouldClose() || s.world.quitRequested()) return false;
    if (s.focusLost) {
        s.focusLost = false;
        // A key let go while another window has focus sends no release here, so it would otherwise
        // stay held.
        s.world.input().releaseAllKeys();
        s.ui->cancelPointers();
        // During a script just the callback is withheld; keys and pointers are dropped all the
        // same.
        if (s.options.pauseOnFocusLoss && !s.inScript && s.onFocusLost)
            s.world.guard(nullptr, "focus lost", [&] { s.onFocusLost(); });
    }
    // Pads drive the game only while its window is in front, as keys do.
    std::vector<engine::GamepadState> pads;
    s.window->readGamepads(pads);
    // The empty list is still passed on, so a stick held at the moment of switching away stops
    // counting.
    if (!s.window->focused()) pads.clear();
    s.world.input().setGamepads(std::move(pads));
    glm::ivec2 size = s.window->framebufferSize();
    s.ui->setScreenSize(size.x, size.y);
    double now = s.window->seconds();
    // A script's dt wins over the fixed frame time, which wins over the clock.
    double delta = s.scriptFrameTime              ? *s.scriptFrameTime
                   : s.options.fixedFrameTime > 0 ? s.options.fixedFrameTime
                                                  : now - s.lastTime;
    // Updated even when the clock was not used, so the first measured frame after a script's dt
    // covers its own time alone.
    s.lastTime = now;
    int steps = catchUpSteps(delta);
    // A delta of 0.25 s gives 3 steps of about 0.083 s each.
    for (int i = 0; i < steps; ++i) s.world.frame(delta / steps);
    // Comes after the world's frame, which may have changed scene, and before drawing, so a new
    // scene's first picture already has its quality.
    applyGraphicsChoice(s.world, *s.renderer, s.qualityScene);
    engine::FrameProfile* profile = engine::frameProfile(s.world);
    {
        // The block ends this timer before the swap's starts, so time blocked in the swap is not
        // counted as rendering.
        engine::ProfileTimer timer(profile, engine::ProfileSection::Render);
        s.renderer->drawFrame(size.x, size.y);
    }
    engine::ProfileTimer timer(profile, engine::ProfileSection::Swap);
    s.window->swapBuffers();
    return !s.world.quitRequested();
}

int catchUpSteps(double realDelta) {
    // The 1e-9 keeps rounding from adding a step when the delta is a whole multiple of
    // kLongestStep. A delta of 0 still gives 1 step; 1 s would need 10 and is held to 4.
    return std::clamp(static_cast<int>(std::ceil(realDelta / kLongestStep - 1e-9)), 1,
                      kMaxCatchUpSteps);
}

bool WindowedSession::recreateRenderer(std::string& message) {
    auto& s = *impl_;
    // Carried over by hand, since applyGraphicsChoice will not read the setting again until the
    // scene changes. After a failure there is no renderer, so the session must not step or shoot.
    engine::RenderQuality quality = s.renderer->quality();
    s.renderer.reset();
    // The old objects died with the lost context: deleting them left errors behind, which
    // the new renderer would take for its own.
    using GetError = unsigned (*)();
    // glGetError hands back one recorded error per call and 0 when none is left; the cap ends the
    // loop if a driver never reaches 0.
    if (auto getError = reinterpret_cast<GetError>(engine::Window::getProcAddress("glGetError")))
        for (int i = 0; i < 64 && getError() != 0; ++i) {
        }
    s.renderer = engine::Renderer::create(s.world, &engine::Window::getProcAddress, message);
    if (!s.renderer) return false;
    s.renderer->setQuality(quality);
    return true;
}

bool WindowedSession::Impl::draw() {
    // Neither advances the world nor swaps, so a picture shows the state the last frame left.
    glm::ivec2 size = window->framebufferSize();
    if (size.x <= 0 || size.y <= 0) return false;
    ui->setScreenSize(size.x, size.y);
    renderer->drawFrame(size.x, size.y);
    return true;
}

bool WindowedSession::shoot(const std::string& file, std::string& error) {
    // Asked before drawing; an empty answer means the file may be written.
    if (impl_->options.outputRefusal) {
        error = impl_->options.outputRefusal(file);
        if (!error.empty()) return false;
    }
    if (!impl_->draw()) {
        error = "the window has no size";
        return false;
    }
    return impl_->renderer->savePng(file, error);
}

int WindowedSession::runScript(std::ostream& errors) {
    auto& s = *impl_;
    engine::InFile in;
    if (!s.options.script.empty() && !in.open(s.options.script)) {
        errors << "cannot read the script " << s.options.script << '\n';
        return 2;
    }
    engine::AutomationHost host;
    host.advanceFrame = [this] { return step(); };
    host.advanceFrameBy = [this](double realDelta) {
        // Set for this one step, then cleared so that later plain frames go back to the usual
        // timing.
        impl_->scriptFrameTime = realDelta;
        bool going = step();
        impl_->scriptFrameTime.reset();
        return going;
    };
    host.screenshot = [this](const std::string& file, std::string& error) {
        return shoot(file, error);
    };
    // Calls the callback directly, because step withholds it while a script runs.
    host.focusLost = [this] {
        Impl& session = *impl_;
        if (session.onFocusLost)
            session.world.guard(nullptr, "focus lost", [&] { session.onFocusLost(); });
    };
    engine::AutomationRunner runner(s.world, host, s.options.script);
    engine::AutomationHooks hooks;
    // The caller's hooks replace the engine's entirely; they are not added to them.
    if (s.options.automationHooks)
        s.options.automationHooks(hooks);
    else
        hooks = engine::engineAutomationHooks(s.world);
    // A full-screen ad covers every widget: a scripted tap lands on it, as a finger's would,
    // and does nothing until the ad is closed.
    if (auto pointer = hooks.pointer) {
        // The wrapper holds its own copy of the original hook, since hooks.pointer is overwritten
        // with the wrapper itself.
        engine::World* w = &s.world;
        hooks.pointer = [w, pointer](const engine::RefTarget& t, bool down,
                                     bool up) -> std::optional<std::string> {
            if (w->ads().interstitialOpen() || w->ads().rewardedOpen()) {
                w->log().line("tap under a full-screen ad: nothing happens");
                return std::nullopt;
            }
            return pointer(t, down, up);
        };
    }
    runner.setHooks(std::move(hooks));
    if (s.options.lineObserver) runner.setLineObserver(s.options.lineObserver);
    if (s.options.prepareRunner) s.options.prepareRunner(runner);
    s.inScript = true;
    // With no script the file is not open, and control goes straight to afterScript with status 0.
    int status = in.isOpen() ? runner.run(in, errors) : 0;
    if (status == 0 && s.options.afterScript && !runner.quitRequested()) {
        // afterScript may issue commands outside run, so a bad one is caught here and reported
        // with the same status 2.
        try {
            s.options.afterScript(runner);
        } catch (const engine::AutomationRunner::BadLine& e) {
            errors << "autoplay: " << e.what() << '\n';
            status = 2;
        }
    }
    s.inScript = false;
    // Saved because the runner ends with this function, while runWindowed still has to know
    // whether to play on.
    s.scriptQuit = runner.quitRequested();
    return status;
}

int runWindowed(engine::World& world, const WindowedOptions& options,
                const std::function<void()>& onFocusLost) {
    try {
        WindowedSession session(world, options, onFocusLost);
        std::string message;
        if (!session.open(message)) {
            std::cerr << message << '\n';
            return 1;
        }
        std::string error;
        // afterScript alone is enough to come this way, even with no script file.
        if (!options.script.empty() || options.afterScript) {
            int status = session.runScript(std::cerr);
            if (status != 0) return status;
            if (!options.screenshot.empty() && !session.shoot(options.screenshot, error)) {
                std::cerr << "screenshot " << options.screenshot << " failed: " << error << '\n';
                return 1;
            }
            if (session.scriptQuit() || world.quitRequested()) return 0;
        }
        while (session.step()) {
        }
        // The window object outlives the close request, so the final state can still be drawn
        // here.
        if (options.script.empty() && !options.screenshot.empty() &&
            !session.shoot(options.screenshot, error)) {
            std::cerr << "screenshot " << options.screenshot << " failed: " << error << '\n';
            return 1;
        }
        world.commitSettings();
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "internal failure: " << e.what() << '\n';
        return 1;
    }
}

}  // namespace app
