// Named input axes, keys, gamepads and pointers.
//
// Axes, each -1 to 1: "Horizontal" and "Vertical" (the driving joystick and keys), "Mouse X"
// and "Mouse Y" (the flying car's joystick). Several sources write them: on-screen joysticks
// and held keys each frame (their values add up, clamped to -1..1), gamepads (of the pad and
// the rest, the value further from 0 wins), and automation, whose held value wins over all
// until it is changed.
//
// Desktop key map (opposite keys cancel; two keys for one direction still give 1):
//
//   key                    axis         value
//   D, Right arrow         Horizontal   +1      steer right
//   A, Left arrow          Horizontal   -1      steer left
//   W, Up arrow            Vertical     +1      throttle
//   S, Down arrow          Vertical     -1      brake, then reverse
//   L                      Mouse X      +1      flying stick right
//   J                      Mouse X      -1      flying stick left
//   I                      Mouse Y      +1      flying stick up (as the on-screen stick pushed up)
//   K                      Mouse Y      -1      flying stick down
//
// The driving keys and the flying stick are kept apart so that one key never moves two
// controls at once (a flying car may read both the throttle and the stick). Other keys
// (Space for fire, Escape for pause, ...) reach the game through the on-screen widgets that
// name them (a button's or press-and-release widget's "key" field), so a key press is the
// same as a touch on that widget.
//
// Gamepads (any pad the window layer knows, in the common Xbox-like layout) drive the same
// axes and keys (readGamepad):
//
//   pad control            drives
//   left stick             Horizontal (x) and the flying stick, Mouse X and Mouse Y
//   right stick            the flying stick, Mouse X and Mouse Y
//   right / left trigger   Vertical + / - (throttle, brake); both pressed: the difference
//   D-pad                  the arrow keys
//   A                      Enter        B, right bumper   Space
//   X                      T            Y                 F
//   left bumper            G            Start, Back       Escape
//
// A stick inside kStickDeadZone of its centre reads 0 (a worn stick rests off centre); past
// it the value rises from 0 to 1 at the rim. A pad's button held counts as its key held: a
// widget that names the key is pressed as by the key itself. The pad's controls of one axis
// add up (opposites cancel, as keys do).
//
// Key, gamepad and pointer events arrive from the window between frames; they are applied in
// the frame's input step: a key pressed and released between two frames still counts as
// pressed for that one frame.
#pragma once

#include <array>
#include <cstdint>
#include <glm/glm.hpp>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

namespace axes {
inline constexpr std::string_view Horizontal = "Horizontal";
inline constexpr std::string_view Vertical = "Vertical";
inline constexpr std::string_view MouseX = "Mouse X";
inline constexpr std::string_view MouseY = "Mouse Y";
}  // namespace axes

// Engine-level keys; the window layer translates its own key codes into these.
// clang-format off
enum class Key : uint8_t {
    Unknown,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
    Space, Enter, Escape, Tab, Backspace,
    Left, Right, Up, Down,
    LeftShift, RightShift, LeftControl, RightControl, LeftAlt, RightAlt,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Count
};
// clang-format on

// "A".."Z", "0".."9", "Space", "Enter", "Escape", "Tab", "Backspace", "Left", "Right", "Up",
// "Down", "LeftShift", ..., "F1".."F12".
std::string_view keyName(Key key);
std::optional<Key> keyFromName(std::string_view name);

// ------------------------------------------------------------------ gamepads

// A gamepad's controls in the common Xbox-like layout (the order of the window layer's
// mapping database).
enum class PadButton : uint8_t {
    A,
    B,
    X,
    Y,
    LeftBumper,
    RightBumper,
    Back,
    Start,
    Guide,
    LeftThumb,
    RightThumb,
    DpadUp,
    DpadRight,
    DpadDown,
    DpadLeft,
    Count
};
enum class PadAxis : uint8_t { LeftX, LeftY, RightX, RightY, LeftTrigger, RightTrigger, Count };

// "A", "B", "X", "Y", "LB", "RB", "Back", "Start", "Guide", "LS", "RS", "Up", "Right",
// "Down", "Left"; axes "LeftX", "LeftY", "RightX", "RightY", "LT", "RT".
std::string_view padButtonName(PadButton button);
std::optional<PadButton> padButtonFromName(std::string_view name);
std::string_view padAxisName(PadAxis axis);
std::optional<PadAxis> padAxisFromName(std::string_view name);

// One gamepad as it reports itself: sticks -1..1 with y down (+1 pulled towards the
// player), triggers -1 (released) to 1 (pressed fully). A fresh state is a pad at rest.
struct GamepadState {
    std::array<float, static_cast<size_t>(PadAxis::Count)> axes{0, 0, 0, 0, -1, -1};
    std::array<bool, static_cast<size_t>(PadButton::Count)> buttons{};
    float axis(PadAxis a) const { return axes[static_cast<size_t>(a)]; }
    bool button(PadButton b) const { return buttons[static_cast<size_t>(b)]; }
    void setAxis(PadAxis a, float v) { axes[static_cast<size_t>(a)] = v; }
    void setButton(PadButton b, bool down) { buttons[static_cast<size_t>(b)] = down; }
};

inline constexpr float kStickDeadZone = 0.2f;

// What one pad drives: the four axes (each -1..1, 0 when untouched) and the keys its
// buttons hold.
struct GamepadReading {
    float horizontal = 0, vertical = 0, mouseX = 0, mouseY = 0;
    std::set<Key> keys;
    float axis(std::string_view name) const;  // by axis name; 0 for other names
};
GamepadReading readGamepad(const GamepadState& pad);

// Identifies one pointer: each touch has its own id (0 and up, from the window layer); the
// mouse is one more pointer.
using PointerId = int64_t;
inline constexpr PointerId kMousePointer = -1;

// One pointer as the UI saw it in this frame's input step. Positions are screen pixels,
// origin at the top left, y down.
struct PointerInfo {
    PointerId id = kMousePointer;
    glm::vec2 position{0};
    bool held = false;      // down now
    bool pressed = false;   // went down this frame
    bool released = false;  // went up this frame
    bool overUi = false;    // its press landed on a widget: not for the game to steer with
};

class Input {
  public:
    float axis(std::string_view name) const;
    // A value from a device or widget this frame; sources add up, clamped to -1..1.
    void feedAxis(std::string_view name, float value);
    // Automation's hold, kept until changed.
    void holdAxis(std::string_view name, float value);
    void releaseHold(std::string_view name);
    // Called at the start of every frame's input step: forgets last frame's fed values,
    // applies the key events that arrived since, and feeds the held keys' axes.
    void clearFed();

    // Keys, from the window layer (queued until the next input step).
    void keyDown(Key key);
    void keyUp(Key key);
    void releaseAllKeys();  // the window lost focus
    bool keyHeld(Key key) const;
    bool keyPressed(Key key) const;   // went down this frame
    bool keyReleased(Key key) const;  // went up this frame
    bool anyKeyChanged() const { return !keysPressed_.empty() || !keysReleased_.empty(); }

    // Gamepads: those the window reads before every frame (all of them, each time; an
    // empty list when none is connected or the window is not in front), and automation's
    // one pad, kept until changed. Applied in the next input step.
    void setGamepads(std::vector<GamepadState> pads) { pads_ = std::move(pads); }
    void setScriptedGamepad(std::optional<GamepadState> pad) { scriptedPad_ = std::move(pad); }
    const std::optional<GamepadState>& scriptedGamepad() const { return scriptedPad_; }

    // Pointers as of this frame's input step (written by the UI).
    const std::vector<PointerInfo>& pointers() const { return pointers_; }
    void setPointers(std::vector<PointerInfo> pointers) { pointers_ = std::move(pointers); }
    // The primary pointer: the mouse when it has been seen, else the first touch held (or
    // the last one seen). Its position and button state.
    const PointerInfo* primaryPointer() const;
    glm::vec2 pointerPosition() const;
    bool pointerHeld() const;

  private:
    GamepadReading readPads() const;
    std::map<std::string, float, std::less<>> fed_;
    std::map<std::string, float, std::less<>> held_;
    struct KeyEvent {
        Key key;
        bool down;
    };
    std::vector<KeyEvent> keyEvents_;
    std::set<Key> keysHeld_, keysPressed_, keysReleased_;
    std::vector<GamepadState> pads_;
    std::optional<GamepadState> scriptedPad_;
    GamepadReading padNow_;  // every pad together, as of the last input step
    std::vector<PointerInfo> pointers_;
};

}  // namespace engine
