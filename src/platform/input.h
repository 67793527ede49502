// Named input axes, keys and pointers.
//
// Axes, each -1 to 1: "Horizontal" and "Vertical" (the driving joystick and keys), "Mouse X"
// and "Mouse Y" (the flying car's joystick). Several sources write them: on-screen joysticks
// and held keys each frame (their values add up, clamped to -1..1), and automation, whose
// held value wins until it is changed.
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
// Key and pointer events arrive from the window between frames; they are applied in the
// frame's input step: a key pressed and released between two frames still counts as
// pressed for that one frame.
#pragma once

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

    // Pointers as of this frame's input step (written by the UI).
    const std::vector<PointerInfo>& pointers() const { return pointers_; }
    void setPointers(std::vector<PointerInfo> pointers) { pointers_ = std::move(pointers); }
    // The primary pointer: the mouse when it has been seen, else the first touch held (or
    // the last one seen). Its position and button state.
    const PointerInfo* primaryPointer() const;
    glm::vec2 pointerPosition() const;
    bool pointerHeld() const;

  private:
    std::map<std::string, float, std::less<>> fed_;
    std::map<std::string, float, std::less<>> held_;
    struct KeyEvent {
        Key key;
        bool down;
    };
    std::vector<KeyEvent> keyEvents_;
    std::set<Key> keysHeld_, keysPressed_, keysReleased_;
    std::vector<PointerInfo> pointers_;
};

}  // namespace engine
