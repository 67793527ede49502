// What a gamepad drives: its sticks and triggers as the named axes, its buttons as keys.
#include <algorithm>
#include <array>
#include <cmath>

#include "platform/input.h"

namespace engine {

namespace {

constexpr std::array<std::string_view, static_cast<size_t>(PadButton::Count)> kButtonNames = {
    "A",     "B",  "X",  "Y",  "LB",    "RB",   "Back", "Start",
    "Guide", "LS", "RS", "Up", "Right", "Down", "Left"};
static_assert(kButtonNames.back() == "Left", "a name for every button");

constexpr std::array<std::string_view, static_cast<size_t>(PadAxis::Count)> kAxisNames = {
    "LeftX", "LeftY", "RightX", "RightY", "LT", "RT"};

// The key each button holds: confirm, handbrake and fire, lift, convert, take off, pause,
// and the D-pad as the arrow keys (steering and pedals).
struct ButtonKey {
    PadButton button;
    Key key;
};
constexpr ButtonKey kButtonKeys[] = {
    {PadButton::A, Key::Enter},
    {PadButton::B, Key::Space},
    {PadButton::RightBumper, Key::Space},
    {PadButton::X, Key::T},
    {PadButton::Y, Key::F},
    {PadButton::LeftBumper, Key::G},
    {PadButton::Start, Key::Escape},
    {PadButton::Back, Key::Escape},
    {PadButton::DpadUp, Key::Up},
    {PadButton::DpadDown, Key::Down},
    {PadButton::DpadLeft, Key::Left},
    {PadButton::DpadRight, Key::Right},
};

// A trigger resting a hair off its stop is not a pedal pressed.
constexpr float kTriggerDeadZone = 0.05f;

// A stick with y turned up, 0 inside the dead zone and rising from there to 1 at the rim,
// keeping its direction (a round dead zone: a stick pushed along one axis gives no trace of
// the other).
glm::vec2 stick(float x, float y) {
    glm::vec2 v(x, -y);
    float m = std::sqrt(v.x * v.x + v.y * v.y);
    if (!(m > kStickDeadZone)) return glm::vec2(0.0f);  // NaN reads as no input too
    float scaled = std::min(1.0f, (m - kStickDeadZone) / (1.0f - kStickDeadZone));
    return glm::clamp(v * (scaled / m), glm::vec2(-1.0f), glm::vec2(1.0f));
}

// -1 (released) .. 1 (full) as 0..1.
float trigger(float raw) {
    float t = (raw + 1.0f) * 0.5f;
    if (!(t > kTriggerDeadZone)) return 0.0f;
    return std::min(1.0f, (t - kTriggerDeadZone) / (1.0f - kTriggerDeadZone));
}

template <size_t N>
std::optional<size_t> indexOf(const std::array<std::string_view, N>& names, std::string_view name) {
    for (size_t i = 0; i < N; ++i)
        if (names[i] == name) return i;
    return std::nullopt;
}

}  // namespace

std::string_view padButtonName(PadButton button) {
    auto i = static_cast<size_t>(button);
    return i < kButtonNames.size() ? kButtonNames[i] : "";
}

std::optional<PadButton> padButtonFromName(std::string_view name) {
    if (auto i = indexOf(kButtonNames, name)) return static_cast<PadButton>(*i);
    return std::nullopt;
}

std::string_view padAxisName(PadAxis axis) {
    auto i = static_cast<size_t>(axis);
    return i < kAxisNames.size() ? kAxisNames[i] : "";
}

std::optional<PadAxis> padAxisFromName(std::string_view name) {
    if (auto i = indexOf(kAxisNames, name)) return static_cast<PadAxis>(*i);
    return std::nullopt;
}

float GamepadReading::axis(std::string_view name) const {
    if (name == axes::Horizontal) return horizontal;
    if (name == axes::Vertical) return vertical;
    if (name == axes::MouseX) return mouseX;
    if (name == axes::MouseY) return mouseY;
    return 0.0f;
}

GamepadReading readGamepad(const GamepadState& pad) {
    GamepadReading r;
    glm::vec2 left = stick(pad.axis(PadAxis::LeftX), pad.axis(PadAxis::LeftY));
    glm::vec2 right = stick(pad.axis(PadAxis::RightX), pad.axis(PadAxis::RightY));
    r.horizontal = left.x;
    r.mouseX = std::clamp(left.x + right.x, -1.0f, 1.0f);
    r.mouseY = std::clamp(left.y + right.y, -1.0f, 1.0f);
    r.vertical = trigger(pad.axis(PadAxis::RightTrigger)) - trigger(pad.axis(PadAxis::LeftTrigger));
    for (const ButtonKey& bk : kButtonKeys)
        if (pad.button(bk.button)) r.keys.insert(bk.key);
    return r;
}

}  // namespace engine
