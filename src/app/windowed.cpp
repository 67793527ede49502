#include "app/windowed.h"

#include <fstream>
#include <iostream>
#include <set>

#include "assets/Sprites.h"
#include "platform/install.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "platform/window.h"

namespace app {

namespace {
constexpr int kIconSize = 64;
}

struct WindowedSession::Impl {
    Impl(engine::World& w, WindowedOptions o, std::function<void()> f)
        : world(w), options(std::move(o)), onFocusLost(std::move(f)) {}

    engine::World& world;
    WindowedOptions options;
    std::function<void()> onFocusLost;
    // The renderer goes before the window whose context it draws into.
    std::unique_ptr<engine::Window> window;
    std::unique_ptr<engine::Renderer> renderer;
    engine::UiSystem* ui = nullptr;  // owned by the world
    std::set<engine::PointerId> adPointers;
    double lastTime = 0;
    bool focusLost = false;
    bool inScript = false;
    bool scriptQuit = false;

    void hookEvents();
    bool draw();
};

WindowedSession::WindowedSession(engine::World& world, WindowedOptions options,
                                 std::function<void()> onFocusLost)
    : impl_(std::make_unique<Impl>(world, std::move(options), std::move(onFocusLost))) {}

WindowedSession::~WindowedSession() {
    if (impl_) impl_->renderer.reset();
}

engine::Window& WindowedSession::window() {
    return *impl_->window;
}
engine::Renderer& WindowedSession::renderer() {
    return *impl_->renderer;
}
bool WindowedSession::scriptQuit() const {
    return impl_->scriptQuit;
}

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
        if (adPointers.erase(id)) return;
        ui->pointerUp(id, p.x, p.y);
    };
    events.keyDown = [this](engine::Key k) { world.input().keyDown(k); };
    events.keyUp = [this](engine::Key k) { world.input().keyUp(k); };
    events.focus = [this](bool focused) {
        if (!focused) focusLost = true;
    };
    window->setEvents(std::move(events));
}

bool WindowedSession::step() {
    auto& s = *impl_;
    s.window->pollEvents();
    while (!s.window->shouldClose() &&
           (s.window->minimised() || s.window->framebufferSize().x <= 0)) {
        // Minimised: no frames, and no long frame when it comes back.
        s.window->waitEvents(0.25);
        s.lastTime = s.window->seconds();
    }
    if (s.window->shouldClose() || s.world.quitRequested()) return false;
    if (s.focusLost) {
        s.focusLost = false;
        s.world.input().releaseAllKeys();
        s.ui->cancelPointers();
        if (s.options.pauseOnFocusLoss && !s.inScript && s.onFocusLost)
            s.world.guard(nullptr, "focus lost", [&] { s.onFocusLost(); });
    }
    glm::ivec2 size = s.window->framebufferSize();
    s.ui->setScreenSize(size.x, size.y);
    double now = s.window->seconds();
    double delta = s.options.fixedFrameTime > 0 ? s.options.fixedFrameTime : now - s.lastTime;
    s.lastTime = now;
    s.world.frame(delta);  // capped at 0.1 s by the world
    s.renderer->drawFrame(size.x, size.y);
    s.window->swapBuffers();
    return !s.world.quitRequested();
}

bool WindowedSession::Impl::draw() {
    glm::ivec2 size = window->framebufferSize();
    if (size.x <= 0 || size.y <= 0) return false;
    ui->setScreenSize(size.x, size.y);
    renderer->drawFrame(size.x, size.y);
    return true;
}

bool WindowedSession::shoot(const std::string& file, std::string& error) {
    if (!impl_->draw()) {
        error = "the window has no size";
        return false;
    }
    return impl_->renderer->savePng(file, error);
}

int WindowedSession::runScript(std::ostream& errors) {
    auto& s = *impl_;
    std::ifstream in(s.options.script);
    if (!in) {
        errors << "cannot read the script " << s.options.script << '\n';
        return 2;
    }
    engine::AutomationHost host;
    host.advanceFrame = [this] { return step(); };
    host.screenshot = [this](const std::string& file, std::string& error) {
        return shoot(file, error);
    };
    engine::AutomationRunner runner(s.world, host, s.options.script);
    engine::AutomationHooks hooks;
    if (s.options.automationHooks)
        s.options.automationHooks(hooks);
    else
        hooks = engine::engineAutomationHooks(s.world);
    runner.setHooks(std::move(hooks));
    s.inScript = true;
    int status = runner.run(in, errors);
    s.inScript = false;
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
        if (!options.script.empty()) {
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
