// Windowed play: the window, the renderer and the real-time frame loop, with an optional
// automation script run between frames.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/automation.h"
#include "platform/world.h"

namespace engine {
class Window;
class Renderer;
}  // namespace engine

namespace app {

struct WindowedOptions {
    int width = 1280, height = 720;
    bool fullscreen = false;
    // Calls onFocusLost when the window loses focus during play (not while a script runs,
    // so automation stays repeatable).
    bool pauseOnFocusLoss = true;
    std::string script;      // run between frames, then play goes on unless it quit
    std::string screenshot;  // PNG of the frame after the script (or, with none, at the end)
    // Widget and body hooks for the script; empty: the engine's (engineAutomationHooks).
    std::function<void(engine::AutomationHooks&)> automationHooks;
    // Why a picture may not be written to a file (the store, the log, the script), or empty
    // when it may; `shot` and --screenshot ask it first.
    std::function<std::string(const std::string& file)> outputRefusal;
    // Told of every script line that ran (a session recorder keeps some).
    engine::AutomationRunner::LineObserver lineObserver;
    // Given the script's runner before the script runs (to add commands), and run with it
    // after the script: `--autoplay` plays the level on there.
    std::function<void(engine::AutomationRunner&)> prepareRunner;
    std::function<void(engine::AutomationRunner&)> afterScript;
    // Real seconds a frame advances: 0 measures real time; tests and benchmarks fix it.
    double fixedFrameTime = 0;
    bool visible = true;
    int samples = 4;  // multisampled edges
};

// One windowed run: the window and renderer over a world, the window's pointers and keys
// fed to the UI and input, the ad simulator's overlays taking presses first.
class WindowedSession {
  public:
    WindowedSession(engine::World& world, WindowedOptions options,
                    std::function<void()> onFocusLost);
    ~WindowedSession();
    WindowedSession(const WindowedSession&) = delete;
    WindowedSession& operator=(const WindowedSession&) = delete;

    // Opens the window and the renderer; false with one line saying why (no display, no
    // OpenGL 3.3, a shader the driver refuses).
    bool open(std::string& message);
    // One frame: events, the world's frame, drawing, the swap. False once the window is
    // closed or the game asked to quit.
    bool step();
    // Draws the current state again and writes it as a PNG.
    bool shoot(const std::string& file, std::string& error);
    // Runs options.script (if any) between frames, then options.afterScript: 0, or 2 after
    // FILE:LINE: message on `errors`.
    int runScript(std::ostream& errors);
    bool scriptQuit() const;

    // Makes the renderer anew in the window's current context, for a context that was lost
    // and given back (a browser's WebGL context on a phone short of memory): every GPU
    // object of the old one is gone with it. False with a message as open() gives.
    bool recreateRenderer(std::string& message);

    engine::Window& window();
    engine::Renderer& renderer();

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

// A frame of real time is played in steps of at most kLongestStep seconds (the longest the
// world takes in one step), up to kMaxCatchUpSteps a frame: game time keeps up with real time
// down to 2.5 frames a second, and only below that does the game run in slow motion.
constexpr double kLongestStep = 0.1;
constexpr int kMaxCatchUpSteps = 4;
int catchUpSteps(double realDelta);

// Runs until the window closes or the game quits. The world comes with its start scene
// loaded and its subsystems installed (audio included: installAudio(world, false)); this
// adds the UI if it is missing.
// Exit status: 0 normally, 1 with one line on standard error when there is no display or
// no OpenGL 3.3, 2 for a bad script line (FILE:LINE: message on standard error).
int runWindowed(engine::World& world, const WindowedOptions& options,
                const std::function<void()>& onFocusLost);

}  // namespace app
