/*
 * Opens a desktop window with an OpenGL 3.3 core context through GLFW and turns its input into
 * engine events. GLFW's callbacks find the Impl through the window's user pointer, convert what
 * they get and call the WindowEvents handler if one is set; input reaches them as pollEvents or
 * waitEvents runs, so the frame loop has to keep calling one of these. Gamepads are asked instead:
 * readGamepads compares each slot with its last reading to report arrivals and departures.
 * Injected mouse input and setFullscreen go through the same Impl methods as real input.
 */
#include <fmt/format.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/window.h"

namespace engine {

namespace {

// GLFW's own account of the last failed call.
std::string glfwReason() {
    const char* description = nullptr;
    // Reading the error also clears it, and the description stays null when there was none. The
    // text is copied into the returned string because GLFW's own buffer lasts only until its next
    // error.
    glfwGetError(&description);
    return description ? description : "no reason given";
}

}  // namespace

Key keyFromGlfw(int k) {
    // Letters, digits and function keys are mapped by their distance from the first of the run, so
    // Key must keep each run unbroken and in the same order: GLFW_KEY_C is 2 past GLFW_KEY_A and
    // becomes Key::A + 2.
    if (k >= GLFW_KEY_A && k <= GLFW_KEY_Z)
        return static_cast<Key>(static_cast<int>(Key::A) + (k - GLFW_KEY_A));
    if (k >= GLFW_KEY_0 && k <= GLFW_KEY_9)
        return static_cast<Key>(static_cast<int>(Key::Num0) + (k - GLFW_KEY_0));
    if (k >= GLFW_KEY_F1 && k <= GLFW_KEY_F12)
        return static_cast<Key>(static_cast<int>(Key::F1) + (k - GLFW_KEY_F1));
    switch (k) {
        case GLFW_KEY_SPACE:
            return Key::Space;
        case GLFW_KEY_ENTER:
        case GLFW_KEY_KP_ENTER:
            return Key::Enter;
        case GLFW_KEY_ESCAPE:
            return Key::Escape;
        case GLFW_KEY_TAB:
            return Key::Tab;
        case GLFW_KEY_BACKSPACE:
            return Key::Backspace;
        case GLFW_KEY_LEFT:
            return Key::Left;
        case GLFW_KEY_RIGHT:
            return Key::Right;
        case GLFW_KEY_UP:
            return Key::Up;
        case GLFW_KEY_DOWN:
            return Key::Down;
        case GLFW_KEY_LEFT_SHIFT:
            return Key::LeftShift;
        case GLFW_KEY_RIGHT_SHIFT:
            return Key::RightShift;
        case GLFW_KEY_LEFT_CONTROL:
            return Key::LeftControl;
        case GLFW_KEY_RIGHT_CONTROL:
            return Key::RightControl;
        case GLFW_KEY_LEFT_ALT:
            return Key::LeftAlt;
        case GLFW_KEY_RIGHT_ALT:
            return Key::RightAlt;
        default:
            return Key::Unknown;
    }
}

// One joystick slot as last read: whether a gamepad sat in it, its name, and whether each
// trigger has been seen at rest yet.
struct PadSlot {
    bool present = false;
    bool unknownTold = false;  // a joystick with no gamepad mapping, reported once
    std::string name;
    std::array<bool, 2> triggerSeen{};
};

struct Window::Impl {
    GLFWwindow* window = nullptr;  // owned through glfwDestroyWindow in ~Impl
    WindowEvents events;
    std::array<PadSlot, GLFW_JOYSTICK_LAST + 1> pads;
    glm::vec2 cursor{0.0f};  // framebuffer pixels
    bool mouseDown = false;
    // Where leaving fullscreen puts the window back. The position here serves a window that was
    // opened fullscreen and so has no earlier place to return to.
    glm::ivec2 windowedPos{100, 100}, windowedSize{1280, 720};

    // The window goes before the library that made it. This also runs when open fails after
    // creating the Impl, and since glfwTerminate ends GLFW for the whole process, two Windows
    // cannot be alive at once.
    ~Impl() {
        if (window) glfwDestroyWindow(window);
        glfwTerminate();
    }

    // GLFW gives the cursor in window coordinates, which differ from pixels on scaled displays:
    // with a window 1280 wide and a framebuffer 2560 wide, x = 640 becomes 1280. A window of zero
    // size returns the point unscaled, which avoids dividing by zero.
    glm::vec2 toFramebuffer(glm::vec2 windowPoint) const {
        int ww = 1, wh = 1, fw = 1, fh = 1;
        glfwGetWindowSize(window, &ww, &wh);
        glfwGetFramebufferSize(window, &fw, &fh);
        if (ww <= 0 || wh <= 0) return windowPoint;
        return {windowPoint.x * static_cast<float>(fw) / static_cast<float>(ww),
                windowPoint.y * static_cast<float>(fh) / static_cast<float>(wh)};
    }

    void cursorMoved(glm::vec2 windowPoint) {
        cursor = toFramebuffer(windowPoint);
        if (events.pointerMove) events.pointerMove(kMousePointer, cursor);
    }
    void button(bool down) {
        // Drops a repeated state, so downs and ups alternate even when the focus callback has
        // already ended a press and the real release comes later.
        if (down == mouseDown) return;
        mouseDown = down;
        auto& handler = down ? events.pointerDown : events.pointerUp;
        if (handler) handler(kMousePointer, cursor);
    }
    void key(int glfwKey, int action);

    // Relies on open having stored the Impl's address. Moving the unique_ptr into the Window
    // leaves the Impl where it is on the heap, so the pointer holds.
    static Impl& of(GLFWwindow* w) { return *static_cast<Impl*>(glfwGetWindowUserPointer(w)); }
};

Window::Window(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defaulted here and not in the header, because destroying the unique_ptr needs the complete Impl.
Window::~Window() = default;

std::unique_ptr<Window> Window::open(const WindowConfig& config, Failure& failure,
                                     std::string& message) {
    failure = Failure::None;
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // An empty variable counts as unset. Checking first gives the answer at once, without going
    // through the retries below.
    if ((!display || !*display) && (!wayland || !*wayland)) {
        failure = Failure::NoDisplay;
        message = "no display found; run with --headless";
        return nullptr;
    }
    // An X server that is resetting after its last client left refuses connections for a
    // moment: try for up to two seconds before calling the display missing.
    bool ready = glfwInit();
    for (int attempt = 0; !ready && attempt < 40; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ready = glfwInit();
    }
    if (!ready) {
        failure = Failure::NoDisplay;
        message = "no display found; run with --headless";
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    glfwWindowHint(GLFW_DEPTH_BITS, 24);
    glfwWindowHint(GLFW_SAMPLES, std::max(config.samples, 0));
    glfwWindowHint(GLFW_RESIZABLE, GLFW_TRUE);
    glfwWindowHint(GLFW_VISIBLE, config.visible ? GLFW_TRUE : GLFW_FALSE);
    GLFWmonitor* monitor = config.fullscreen ? glfwGetPrimaryMonitor() : nullptr;
    // A fullscreen window takes the monitor's current mode instead, so the desktop resolution does
    // not change; with no primary monitor the window opens windowed at this size.
    int width = std::max(config.width, 64), height = std::max(config.height, 64);
    if (monitor) {
        if (const GLFWvidmode* mode = glfwGetVideoMode(monitor)) {
            width = mode->width;
            height = mode->height;
        }
    }
    // Kept apart from width and height, which may now hold the monitor's size: 1280x720 asked for
    // on a 1920x1080 screen still comes back as 1280x720 on F11.
    impl->windowedSize = {std::max(config.width, 64), std::max(config.height, 64)};
    impl->window = glfwCreateWindow(width, height, config.title.c_str(), monitor, nullptr);
    if (!impl->window && config.samples > 0) {
        // A display without multisampled frames still plays, with harder edges.
        glfwWindowHint(GLFW_SAMPLES, 0);
        // Hints stay set between calls, so this second try differs from the first in its sample
        // count alone.
        impl->window = glfwCreateWindow(width, height, config.title.c_str(), monitor, nullptr);
    }
    if (!impl->window) {
        failure = Failure::NoOpenGl33;
        // The reason is read before the return, which destroys impl and shuts GLFW down.
        message = fmt::format(
            "OpenGL 3.3 core is not available on this display ({}); run with --headless",
            glfwReason());
        return nullptr;
    }
    glfwMakeContextCurrent(impl->window);
    // Applies to the current context, so it must follow glfwMakeContextCurrent. One means each
    // swap waits for a screen refresh.
    glfwSwapInterval(1);
    // Has to be in place before a callback can run, as each one goes through Impl::of.
    glfwSetWindowUserPointer(impl->window, impl.get());
    glfwSetCursorPosCallback(impl->window, [](GLFWwindow* w, double x, double y) {
        Impl::of(w).cursorMoved({static_cast<float>(x), static_cast<float>(y)});
    });
    glfwSetMouseButtonCallback(impl->window, [](GLFWwindow* w, int button, int action, int) {
        if (button == GLFW_MOUSE_BUTTON_LEFT) Impl::of(w).button(action == GLFW_PRESS);
    });
    glfwSetKeyCallback(impl->window, [](GLFWwindow* w, int key, int, int action, int) {
        Impl::of(w).key(key, action);
    });
    glfwSetWindowFocusCallback(impl->window, [](GLFWwindow* w, int focused) {
        auto& self = Impl::of(w);
        // The release may go to another window once focus is lost, so the press is ended here,
        // before the handler hears of the focus change.
        if (!focused && self.mouseDown) self.button(false);
        if (self.events.focus) self.events.focus(focused == GLFW_TRUE);
    });
    return std::unique_ptr<Window>(new Window(std::move(impl)));
}

void Window::Impl::key(int glfwKey, int action) {
    // Held keys repeat in GLFW; dropping the repeats leaves one keyDown and one keyUp for each
    // press.
    if (action == GLFW_REPEAT) return;
    bool down = action == GLFW_PRESS;
    if (glfwKey == GLFW_KEY_F11) {
        // The window's own key: fullscreen on and off.
        if (down) {
            bool full = glfwGetWindowMonitor(window) != nullptr;
            if (full) {
                glfwSetWindowMonitor(window, nullptr, windowedPos.x, windowedPos.y, windowedSize.x,
                                     windowedSize.y, 0);
            } else {
                // Position and size are saved before the switch, since afterwards GLFW would
                // report the fullscreen ones.
                glfwGetWindowPos(window, &windowedPos.x, &windowedPos.y);
                glfwGetWindowSize(window, &windowedSize.x, &windowedSize.y);
                if (GLFWmonitor* m = glfwGetPrimaryMonitor())
                    if (const GLFWvidmode* mode = glfwGetVideoMode(m))
                        glfwSetWindowMonitor(window, m, 0, 0, mode->width, mode->height,
                                             mode->refreshRate);
            }
        }
        // Both press and release of F11 stop here, so the key handlers do not see it.
        return;
    }
    Key k = keyFromGlfw(glfwKey);
    if (k == Key::Unknown) return;
    auto& handler = down ? events.keyDown : events.keyUp;
    if (handler) handler(k);
}

void Window::setEvents(WindowEvents events) {
    // Replaces the whole set: a handler left empty in the new one is no longer called.
    impl_->events = std::move(events);
}
void Window::pollEvents() {
    glfwPollEvents();
}
void Window::readGamepads(std::vector<GamepadState>& pads) {
    pads.clear();
    for (int jid = GLFW_JOYSTICK_1; jid <= GLFW_JOYSTICK_LAST; ++jid) {
        // Joystick ids run from 0 to GLFW_JOYSTICK_LAST, so the id itself is the index into pads.
        PadSlot& slot = impl_->pads[static_cast<size_t>(jid)];
        GLFWgamepadstate raw{};
        // GLFW looks for newly plugged devices as it polls, so asking every slot every frame
        // finds a pad connected while the game runs.
        bool present = glfwJoystickIsGamepad(jid) == GLFW_TRUE && glfwGetGamepadState(jid, &raw);
        if (!present && glfwJoystickPresent(jid) == GLFW_TRUE) {
            if (!slot.unknownTold && impl_->events.unknownJoystick) {
                const char* name = glfwGetJoystickName(jid);
                const char* guid = glfwGetJoystickGUID(jid);
                impl_->events.unknownJoystick(name ? name : "joystick", guid ? guid : "");
            }
            slot.unknownTold = true;
        } else if (!present) {
            // An emptied slot, or one holding a known gamepad, clears the mark, so the next
            // unknown joystick there is reported again.
            slot.unknownTold = false;
        }
        if (present != slot.present) {
            if (present) {
                const char* name = glfwGetGamepadName(jid);
                // A fresh slot also forgets triggerSeen, so a newly connected pad has to show its
                // triggers at rest again.
                slot = PadSlot{true, false, name ? name : "gamepad", {}};
            } else {
                // The name stays in the slot because the disconnect report below needs it and GLFW
                // no longer has it.
                slot.present = false;
            }
            if (impl_->events.gamepad) impl_->events.gamepad(slot.name, present);
        }
        if (!present) continue;
        GamepadState pad;
        for (size_t a = 0; a < pad.axes.size(); ++a) pad.axes[a] = raw.axes[a];
        for (size_t b = 0; b < pad.buttons.size(); ++b)
            pad.buttons[b] = raw.buttons[b] == GLFW_PRESS;
        // A pad without a trigger reports it at 0 (half pressed) for ever: a trigger counts
        // only once it has been seen at rest.
        for (size_t t = 0; t < 2; ++t) {
            auto axis = t == 0 ? PadAxis::LeftTrigger : PadAxis::RightTrigger;
            // Triggers run from -1 at rest to 1 fully pressed. One stuck at 0 never passes this
            // test and is reported as -1; one that has once read -0.9 passes its real value from
            // then on.
            if (pad.axis(axis) < -0.5f) slot.triggerSeen[t] = true;
            if (!slot.triggerSeen[t]) pad.setAxis(axis, -1.0f);
        }
        pads.push_back(pad);
    }
}

void Window::waitEvents(double timeout) {
    glfwWaitEventsTimeout(timeout);
}
void Window::swapBuffers() {
    glfwSwapBuffers(impl_->window);
}
bool Window::shouldClose() const {
    return glfwWindowShouldClose(impl_->window);
}

glm::ivec2 Window::framebufferSize() const {
    glm::ivec2 s(0);
    glfwGetFramebufferSize(impl_->window, &s.x, &s.y);
    return s;
}

bool Window::minimised() const {
    return glfwGetWindowAttrib(impl_->window, GLFW_ICONIFIED) == GLFW_TRUE;
}
bool Window::focused() const {
    return glfwGetWindowAttrib(impl_->window, GLFW_FOCUSED) == GLFW_TRUE;
}
bool Window::fullscreen() const {
    return glfwGetWindowMonitor(impl_->window) != nullptr;
}

void Window::setFullscreen(bool on) {
    if (on == fullscreen()) return;
    // F11 toggles, so the check above is what makes this set a state instead of flipping it.
    impl_->key(GLFW_KEY_F11, GLFW_PRESS);
}

void Window::setIcon(int size, const std::vector<uint8_t>& rgba) {
    // Four bytes a pixel: a size of 32 needs 4096 bytes, and a shorter buffer leaves the icon as
    // it was.
    if (rgba.size() < static_cast<size_t>(size) * static_cast<size_t>(size) * 4) return;
    // GLFWimage wants a non-const pointer, but GLFW only reads the pixels and copies them before
    // the call returns.
    GLFWimage image{size, size, const_cast<unsigned char*>(rgba.data())};
    glfwSetWindowIcon(impl_->window, 1, &image);
}

double Window::seconds() const {
    return glfwGetTime();
}

void* Window::getProcAddress(const char* name) {
    // GLFW looks the name up in the calling thread's current context, so open must have succeeded
    // first.
    return reinterpret_cast<void*>(glfwGetProcAddress(name));
}

void Window::injectMouseButton(bool down) {
    // The press lands at the last cursor position, so call injectCursor first to choose the place;
    // repeating the same state does nothing.
    impl_->button(down);
}
void Window::injectCursor(glm::vec2 windowPoint) {
    impl_->cursorMoved(windowPoint);
}

}  // namespace engine
