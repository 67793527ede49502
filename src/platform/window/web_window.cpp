// The window in a browser: a WebGL 2 context on the page's canvas (#canvas), the canvas kept
// at its on-screen size times the device pixel ratio, every touch its own pointer, the mouse
// one more, keys by their physical position (`code`), and focus lost while the page is
// hidden or held in portrait. The browser composites after each frame: swapping and waiting
// are no-ops, and the page is never minimised (a hidden page simply gets no frames).
// Gamepads come from the browser's Gamepad API: those it lays out in its "standard" mapping.
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>
#include <emscripten/html5_webgl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window.h"

namespace engine {

namespace {

constexpr const char* kCanvas = "#canvas";
// Phones report pixel ratios of 3 and more; past 2 the extra pixels cost more frame time
// than they add sharpness.
constexpr double kMaxPixelRatio = 2.0;

Key keyFromCode(std::string_view code) {
    if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z')
        return static_cast<Key>(static_cast<int>(Key::A) + (code[3] - 'A'));
    if (code.size() == 6 && code.substr(0, 5) == "Digit" && code[5] >= '0' && code[5] <= '9')
        return static_cast<Key>(static_cast<int>(Key::Num0) + (code[5] - '0'));
    if (code.size() >= 2 && code[0] == 'F' && code.size() <= 3) {
        int n = 0;
        for (char c : code.substr(1)) {
            if (c < '0' || c > '9') return Key::Unknown;
            n = n * 10 + (c - '0');
        }
        if (n >= 1 && n <= 12) return static_cast<Key>(static_cast<int>(Key::F1) + (n - 1));
        return Key::Unknown;
    }
    struct Named {
        std::string_view code;
        Key key;
    };
    static constexpr Named kNamed[] = {
        {"Space", Key::Space},
        {"Enter", Key::Enter},
        {"NumpadEnter", Key::Enter},
        {"Escape", Key::Escape},
        {"Tab", Key::Tab},
        {"Backspace", Key::Backspace},
        {"ArrowLeft", Key::Left},
        {"ArrowRight", Key::Right},
        {"ArrowUp", Key::Up},
        {"ArrowDown", Key::Down},
        {"ShiftLeft", Key::LeftShift},
        {"ShiftRight", Key::RightShift},
        {"ControlLeft", Key::LeftControl},
        {"ControlRight", Key::RightControl},
        {"AltLeft", Key::LeftAlt},
        {"AltRight", Key::RightAlt},
    };
    for (const Named& n : kNamed)
        if (n.code == code) return n.key;
    return Key::Unknown;
}

}  // namespace

struct Window::Impl {
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = 0;
    WindowEvents events;
    glm::ivec2 size{0};     // the canvas's drawing buffer, device pixels
    glm::dvec2 cssSize{0};  // the canvas on the page, CSS pixels
    glm::vec2 cursor{0.0f};
    bool mouseDown = false;
    bool hidden = false;
    bool portrait = false;
    std::vector<std::string> padNames;  // per Gamepad API index; empty: none there
    std::vector<bool> padsUnknown;      // a pad in no standard mapping there, reported

    ~Impl() {
        for (const char* target : {kCanvas}) {
            emscripten_set_touchstart_callback(target, nullptr, true, nullptr);
            emscripten_set_touchmove_callback(target, nullptr, true, nullptr);
            emscripten_set_touchend_callback(target, nullptr, true, nullptr);
            emscripten_set_touchcancel_callback(target, nullptr, true, nullptr);
            emscripten_set_mousedown_callback(target, nullptr, true, nullptr);
            emscripten_set_mousemove_callback(target, nullptr, true, nullptr);
        }
        emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, true, nullptr);
        emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, true, nullptr);
        emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, true, nullptr);
        emscripten_set_visibilitychange_callback(nullptr, true, nullptr);
        if (context) emscripten_webgl_destroy_context(context);
    }

    bool focused() const { return !hidden && !portrait; }

    // Follows the canvas's size on the page and the device pixel ratio; reports focus
    // changes that turning the phone causes.
    void fitCanvas() {
        double w = 0, h = 0;
        emscripten_get_element_css_size(kCanvas, &w, &h);
        double ratio = std::clamp(emscripten_get_device_pixel_ratio(), 1.0, kMaxPixelRatio);
        glm::ivec2 want(static_cast<int>(std::lround(w * ratio)),
                        static_cast<int>(std::lround(h * ratio)));
        cssSize = {w, h};
        if (want != size && want.x > 0 && want.y > 0) {
            emscripten_set_canvas_element_size(kCanvas, want.x, want.y);
            size = want;
        }
        setPortrait(h > w);
    }

    void setPortrait(bool on) {
        if (on == portrait) return;
        bool was = focused();
        portrait = on;
        focusChanged(was);
    }
    void setHidden(bool on) {
        if (on == hidden) return;
        bool was = focused();
        hidden = on;
        focusChanged(was);
    }
    void focusChanged(bool was) {
        if (was == focused()) return;
        if (!focused() && mouseDown) button(false);
        if (events.focus) events.focus(focused());
    }

    // CSS pixels relative to the canvas into drawing-buffer pixels.
    glm::vec2 toPixels(double x, double y) const {
        if (cssSize.x <= 0 || cssSize.y <= 0) return {static_cast<float>(x), static_cast<float>(y)};
        return {static_cast<float>(x * size.x / cssSize.x),
                static_cast<float>(y * size.y / cssSize.y)};
    }

    void button(bool down) {
        if (down == mouseDown) return;
        mouseDown = down;
        auto& handler = down ? events.pointerDown : events.pointerUp;
        if (handler) handler(kMousePointer, cursor);
    }

    void touches(int type, const EmscriptenTouchEvent& e) {
        for (int i = 0; i < e.numTouches; ++i) {
            const EmscriptenTouchPoint& t = e.touches[i];
            if (!t.isChanged) continue;
            auto id = static_cast<PointerId>(std::max(t.identifier, 0L));
            glm::vec2 p = toPixels(static_cast<double>(t.targetX), static_cast<double>(t.targetY));
            const auto& handler = type == EMSCRIPTEN_EVENT_TOUCHSTART  ? events.pointerDown
                                  : type == EMSCRIPTEN_EVENT_TOUCHMOVE ? events.pointerMove
                                                                       : events.pointerUp;
            if (handler) handler(id, p);
        }
    }

    static Impl& of(void* data) { return *static_cast<Impl*>(data); }
};

Window::Window(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Window::~Window() = default;

std::unique_ptr<Window> Window::open(const WindowConfig& config, Failure& failure,
                                     std::string& message) {
    failure = Failure::None;
    auto impl = std::make_unique<Impl>();
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.majorVersion = 2;
    attributes.minorVersion = 0;
    attributes.alpha = EM_FALSE;
    attributes.depth = EM_TRUE;
    attributes.stencil = EM_FALSE;
    attributes.antialias = config.samples > 0 ? EM_TRUE : EM_FALSE;
    attributes.premultipliedAlpha = EM_FALSE;
    attributes.preserveDrawingBuffer = EM_FALSE;
    attributes.powerPreference = EM_WEBGL_POWER_PREFERENCE_HIGH_PERFORMANCE;
    impl->context = emscripten_webgl_create_context(kCanvas, &attributes);
    if (impl->context <= 0) {
        failure = Failure::NoOpenGl33;
        message = "this browser offers no WebGL 2";
        impl->context = 0;
        return nullptr;
    }
    emscripten_webgl_make_context_current(impl->context);
    impl->fitCanvas();
    EmscriptenVisibilityChangeEvent visibility{};
    if (emscripten_get_visibility_status(&visibility) == EMSCRIPTEN_RESULT_SUCCESS)
        impl->hidden = visibility.hidden != 0;

    void* self = impl.get();
    // Touches: each its own pointer. Taking the events keeps the browser from scrolling,
    // zooming, and sending the same touch again as mouse events.
    auto onTouch = [](int type, const EmscriptenTouchEvent* e, void* data) -> EM_BOOL {
        Impl::of(data).touches(type, *e);
        return EM_TRUE;
    };
    emscripten_set_touchstart_callback(kCanvas, self, true, onTouch);
    emscripten_set_touchmove_callback(kCanvas, self, true, onTouch);
    emscripten_set_touchend_callback(kCanvas, self, true, onTouch);
    emscripten_set_touchcancel_callback(kCanvas, self, true, onTouch);

    emscripten_set_mousedown_callback(
        kCanvas, self, true, [](int, const EmscriptenMouseEvent* e, void* data) -> EM_BOOL {
            auto& w = Impl::of(data);
            if (e->button != 0) return EM_FALSE;
            w.cursor = w.toPixels(static_cast<double>(e->targetX), static_cast<double>(e->targetY));
            w.button(true);
            return EM_TRUE;
        });
    emscripten_set_mousemove_callback(
        kCanvas, self, true, [](int, const EmscriptenMouseEvent* e, void* data) -> EM_BOOL {
            auto& w = Impl::of(data);
            w.cursor = w.toPixels(static_cast<double>(e->targetX), static_cast<double>(e->targetY));
            if (w.events.pointerMove) w.events.pointerMove(kMousePointer, w.cursor);
            return EM_FALSE;
        });
    // A release outside the canvas still ends the press.
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, self, true,
                                    [](int, const EmscriptenMouseEvent* e, void* data) -> EM_BOOL {
                                        if (e->button == 0) Impl::of(data).button(false);
                                        return EM_FALSE;
                                    });

    auto onKey = [](int type, const EmscriptenKeyboardEvent* e, void* data) -> EM_BOOL {
        auto& w = Impl::of(data);
        Key k = keyFromCode(e->code);
        if (k == Key::Unknown || e->repeat) return k != Key::Unknown;
        auto& handler = type == EMSCRIPTEN_EVENT_KEYDOWN ? w.events.keyDown : w.events.keyUp;
        if (handler) handler(k);
        return EM_TRUE;  // the game's key: no page scrolling on arrows or Space
    };
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, self, true, onKey);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, self, true, onKey);

    emscripten_set_visibilitychange_callback(
        self, true, [](int, const EmscriptenVisibilityChangeEvent* e, void* data) -> EM_BOOL {
            Impl::of(data).setHidden(e->hidden != 0);
            return EM_FALSE;
        });
    return std::unique_ptr<Window>(new Window(std::move(impl)));
}

void Window::setEvents(WindowEvents events) {
    impl_->events = std::move(events);
}
void Window::pollEvents() {
    // Events arrive through the callbacks between frames; the canvas may have been resized.
    impl_->fitCanvas();
}
void Window::readGamepads(std::vector<GamepadState>& pads) {
    pads.clear();
    auto& names = impl_->padNames;
    bool sampled = emscripten_sample_gamepad_data() == EMSCRIPTEN_RESULT_SUCCESS;
    int count = sampled ? std::max(emscripten_get_num_gamepads(), 0) : 0;
    if (names.size() < static_cast<size_t>(count)) {
        names.resize(static_cast<size_t>(count));
        impl_->padsUnknown.resize(static_cast<size_t>(count));
    }
    // The standard mapping's button order; its triggers are buttons 6 and 7 (0..1).
    static constexpr std::pair<PadButton, int> kButtons[] = {
        {PadButton::A, 0},           {PadButton::B, 1},          {PadButton::X, 2},
        {PadButton::Y, 3},           {PadButton::LeftBumper, 4}, {PadButton::RightBumper, 5},
        {PadButton::Back, 8},        {PadButton::Start, 9},      {PadButton::LeftThumb, 10},
        {PadButton::RightThumb, 11}, {PadButton::DpadUp, 12},    {PadButton::DpadDown, 13},
        {PadButton::DpadLeft, 14},   {PadButton::DpadRight, 15}, {PadButton::Guide, 16},
    };
    for (size_t i = 0; i < names.size(); ++i) {
        EmscriptenGamepadEvent e{};
        bool present =
            static_cast<int>(i) < count &&
            emscripten_get_gamepad_status(static_cast<int>(i), &e) == EMSCRIPTEN_RESULT_SUCCESS &&
            e.connected && std::strcmp(e.mapping, "standard") == 0 && e.numAxes >= 4 &&
            e.numButtons >= 16;
        if (present != !names[i].empty()) {
            std::string name = present ? std::string(e.id) : names[i];
            if (present && name.empty()) name = "gamepad";
            names[i] = present ? name : std::string();
            if (impl_->events.gamepad) impl_->events.gamepad(name, present);
        }
        if (!present) continue;
        GamepadState pad;
        for (int a = 0; a < 4; ++a)
            pad.axes[static_cast<size_t>(a)] = static_cast<float>(e.axis[a]);
        pad.setAxis(PadAxis::LeftTrigger, static_cast<float>(e.analogButton[6]) * 2.0f - 1.0f);
        pad.setAxis(PadAxis::RightTrigger, static_cast<float>(e.analogButton[7]) * 2.0f - 1.0f);
        for (const auto& [button, index] : kButtons)
            if (index < e.numButtons) pad.setButton(button, e.digitalButton[index] != 0);
        pads.push_back(pad);
    }
}

void Window::waitEvents(double) {}
void Window::swapBuffers() {}
bool Window::shouldClose() const {
    return false;  // a page is closed by the browser, with no word to the game
}
glm::ivec2 Window::framebufferSize() const {
    return impl_->size;
}
bool Window::minimised() const {
    return false;
}
bool Window::focused() const {
    return impl_->focused();
}

bool Window::fullscreen() const {
    EmscriptenFullscreenChangeEvent status;
    return emscripten_get_fullscreen_status(&status) == EMSCRIPTEN_RESULT_SUCCESS &&
           status.isFullscreen;
}

void Window::setFullscreen(bool on) {
    if (on == fullscreen()) return;
    // Browsers grant full screen only inside a user's gesture; a refusal changes nothing.
    if (on)
        emscripten_request_fullscreen(kCanvas, EM_TRUE);
    else
        emscripten_exit_fullscreen();
}

void Window::setIcon(int, const std::vector<uint8_t>&) {
    // The page's own icon stands for the game.
}

double Window::seconds() const {
    return emscripten_get_now() / 1000.0;
}

void* Window::getProcAddress(const char* name) {
    return emscripten_webgl_get_proc_address(name);
}

void Window::injectMouseButton(bool down) {
    impl_->button(down);
}
void Window::injectCursor(glm::vec2 windowPoint) {
    impl_->cursor = windowPoint;
    if (impl_->events.pointerMove) impl_->events.pointerMove(kMousePointer, windowPoint);
}

}  // namespace engine
