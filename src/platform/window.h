// The game's window: an OpenGL 3.3 core context, mouse and keys turned into engine
// pointers and keys, fullscreen on F11, and the focus and minimise states the frame loop
// needs. GLFW 3.3 delivers no touches on the desktop, so the mouse is the one pointer
// (kMousePointer). Gamepads are read, not sent: readGamepads gives the state of every pad
// connected now (one plugged in while the game runs is there from the next read).
#pragma once

#include <functional>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

#include "platform/input.h"

namespace engine {

struct WindowConfig {
    int width = 1280;
    int height = 720;
    bool fullscreen = false;
    std::string title = "Skyline Pursuit";
    bool visible = true;
    int samples = 0;  // multisampling of the window's frame (0: none)
};

// What the window reports between frames. Pointer positions are framebuffer pixels,
// origin at the top left, y down (the UI's screen coordinates).
struct WindowEvents {
    std::function<void(PointerId, glm::vec2)> pointerDown;
    std::function<void(PointerId, glm::vec2)> pointerMove;
    std::function<void(PointerId, glm::vec2)> pointerUp;
    std::function<void(Key)> keyDown;
    std::function<void(Key)> keyUp;
    std::function<void(bool focused)> focus;
    // A gamepad came or went (reported by readGamepads); its name as the pad gives it.
    std::function<void(const std::string& name, bool connected)> gamepad;
    // A joystick the mapping database does not know (so it drives nothing), once per plug-in;
    // its GUID where the platform gives one (the key of a mapping line), else empty.
    std::function<void(const std::string& name, const std::string& guid)> unknownJoystick;
};

class Window {
  public:
    enum class Failure { None, NoDisplay, NoOpenGl33 };

    // The window with its context current, or nullptr with the reason and a message.
    static std::unique_ptr<Window> open(const WindowConfig& config, Failure& failure,
                                        std::string& message);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    void setEvents(WindowEvents events);
    // Handles what arrived; waits for events instead (up to `timeout` seconds) when asked.
    void pollEvents();
    void waitEvents(double timeout);
    void swapBuffers();
    // The state of every connected gamepad (those the mapping database knows), in the
    // order of their slots.
    void readGamepads(std::vector<GamepadState>& pads);

    bool shouldClose() const;
    glm::ivec2 framebufferSize() const;
    bool minimised() const;
    bool focused() const;
    bool fullscreen() const;
    void setFullscreen(bool on);
    void setIcon(int size, const std::vector<uint8_t>& rgba);
    double seconds() const;  // a monotonic clock

    // Entry points of the current context, for the renderer.
    static void* getProcAddress(const char* name);

    // Feeds the same handlers as real input (tests drive the window's own mouse path).
    void injectMouseButton(bool down);
    void injectCursor(glm::vec2 windowPoint);

    struct Impl;

  private:
    explicit Window(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The engine key for a GLFW key code (Key::Unknown for keys the game has no name for).
Key keyFromGlfw(int glfwKey);

}  // namespace engine
