/*
 * Turns queued key events, gamepad states and widget values into axis values and per-frame key
 * states. Key calls only queue and pad setters only store; clearFed applies both at the start of
 * the input step. It also empties the fed sums, so widgets must feed their axes after it, not
 * before. Reading an axis then weighs three sources: an automation hold, the fed sum and the
 * combined pads. Pointers bypass all this and are stored as the UI hands them over.
 */
#include "platform/input.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace engine {

namespace {

// Indexed by the enum's value, so the names must stand in the order of Key.
constexpr std::array<std::string_view, static_cast<size_t>(Key::Count)> kKeyNames = {
    "Unknown", "A",         "B",          "C",           "D",
    "E",       "F",         "G",          "H",           "I",
    "J",       "K",         "L",          "M",           "N",
    "O",       "P",         "Q",          "R",           "S",
    "T",       "U",         "V",          "W",           "X",
    "Y",       "Z",         "0",          "1",           "2",
    "3",       "4",         "5",          "6",           "7",
    "8",       "9",         "Space",      "Enter",       "Escape",
    "Tab",     "Backspace", "Left",       "Right",       "Up",
    "Down",    "LeftShift", "RightShift", "LeftControl", "RightControl",
    "LeftAlt", "RightAlt",  "F1",         "F2",          "F3",
    "F4",      "F5",        "F6",         "F7",          "F8",
    "F9",      "F10",       "F11",        "F12"};
// With a name too few the last element would be an empty view and this fails; the order of the
// names is not checked.
static_assert(kKeyNames.back() == "F12", "a name for every key");

// One direction of one axis, and the keys that push it.
struct KeyAxis {
    std::string_view axis;
    float value;
    // Either key is enough; b is Unknown where a direction has one key.
    Key a, b;
};

constexpr std::array<KeyAxis, 8> kKeyAxes = {{
    {axes::Horizontal, +1, Key::D, Key::Right},
    {axes::Horizontal, -1, Key::A, Key::Left},
    {axes::Vertical, +1, Key::W, Key::Up},
    {axes::Vertical, -1, Key::S, Key::Down},
    {axes::MouseX, +1, Key::L, Key::Unknown},
    {axes::MouseX, -1, Key::J, Key::Unknown},
    {axes::MouseY, +1, Key::I, Key::Unknown},
    {axes::MouseY, -1, Key::K, Key::Unknown},
}};

}  // namespace

std::string_view keyName(Key key) {
    auto i = static_cast<size_t>(key);
    return i < kKeyNames.size() ? kKeyNames[i] : "Unknown";
}

std::optional<Key> keyFromName(std::string_view name) {
    // Starts past Unknown, so that the text "Unknown" gives no key.
    for (size_t i = 1; i < kKeyNames.size(); ++i)
        if (kKeyNames[i] == name) return static_cast<Key>(i);
    return std::nullopt;
}

float Input::axis(std::string_view name) const {
    // A hold of 0 counts too: it pins the axis at rest whatever the devices say.
    if (auto it = held_.find(name); it != held_.end()) return it->second;
    float fed = 0.0f;
    // Clamped on reading, not while adding, so the order of feeding does not matter: 1, 1 and -1
    // give 1, where clamping at each step would give 0.
    if (auto it = fed_.find(name); it != fed_.end()) fed = std::clamp(it->second, -1.0f, 1.0f);
    float pad = padNow_.axis(name);
    // With 0.3 fed and a pad at -0.8 the result is -0.8; on a tie the fed value stays.
    return std::abs(pad) > std::abs(fed) ? pad : fed;
}

void Input::feedAxis(std::string_view name, float value) {
    auto it = fed_.find(name);
    if (it == fed_.end()) it = fed_.emplace(std::string(name), 0.0f).first;
    it->second += value;
}

void Input::holdAxis(std::string_view name, float value) {
    auto v = std::clamp(value, -1.0f, 1.0f);
    auto it = held_.find(name);
    if (it == held_.end())
        held_.emplace(std::string(name), v);
    else
        it->second = v;
}

void Input::releaseHold(std::string_view name) {
    if (auto it = held_.find(name); it != held_.end()) held_.erase(it);
}

// Every connected pad together: on each axis the value furthest from 0, every key held.
GamepadReading Input::readPads() const {
    GamepadReading all;
    auto widest = [](float& into, float v) {
        if (std::abs(v) > std::abs(into)) into = v;
    };
    auto add = [&](const GamepadState& pad) {
        GamepadReading r = readGamepad(pad);
        widest(all.horizontal, r.horizontal);
        widest(all.vertical, r.vertical);
        widest(all.mouseX, r.mouseX);
        widest(all.mouseY, r.mouseY);
        all.keys.insert(r.keys.begin(), r.keys.end());
    };
    for (const GamepadState& pad : pads_) add(pad);
    if (scriptedPad_) add(*scriptedPad_);
    return all;
}

void Input::clearFed() {
    fed_.clear();
    keysPressed_.clear();
    keysReleased_.clear();
    // Both earlier states are saved before the events and new pad readings overwrite them; the
    // press and release tests below compare against them.
    const std::set<Key> padBefore = std::move(padNow_.keys);
    const std::set<Key> keyboardBefore = keysHeld_;
    // A key that went down and up since the last frame still counts as held for this one,
    // so a quick tap moves the car a little instead of being lost.
    std::set<Key> tapped;
    for (const KeyEvent& e : keyEvents_) {
        if (e.down) {
            // A repeated down for a key already held is no new press, and an up for a key not held
            // is ignored.
            if (keysHeld_.insert(e.key).second) keysPressed_.insert(e.key);
        } else if (keysHeld_.erase(e.key)) {
            keysReleased_.insert(e.key);
            if (keysPressed_.count(e.key)) tapped.insert(e.key);
        }
    }
    keyEvents_.clear();
    // A pad's button is its key held: the key goes down when neither the keyboard nor a pad
    // held it, and up when neither holds it any more.
    padNow_ = readPads();
    const std::set<Key>& padKeys = padNow_.keys;
    // The keyboard alone found these changes; a pad can cancel them. While a pad's A holds Enter,
    // pressing and letting go of the keyboard's Enter reports neither a press nor a release.
    std::erase_if(keysPressed_, [&](Key k) { return padBefore.count(k) > 0; });
    std::erase_if(keysReleased_, [&](Key k) { return padKeys.count(k) > 0; });
    // Compared with the keyboard as it was before the events, so a pad taking over a key in the
    // step the keyboard drops it is not a new press.
    for (Key k : padKeys)
        if (!padBefore.count(k) && !keyboardBefore.count(k)) keysPressed_.insert(k);
    for (Key k : padBefore)
        if (!padKeys.count(k) && !keysHeld_.count(k)) keysReleased_.insert(k);
    auto active = [&](Key k) {
        return k != Key::Unknown && (keysHeld_.count(k) || tapped.count(k) || padKeys.count(k));
    };
    // Each direction is fed once however many of its keys are down: D with Right gives 1, D with A
    // gives 1 - 1 = 0. D-pad keys enter the fed sum here, while sticks and triggers stay in
    // padNow_.
    for (const KeyAxis& ka : kKeyAxes)
        if (active(ka.a) || active(ka.b)) feedAxis(ka.axis, ka.value);
}

void Input::keyDown(Key key) {
    if (key != Key::Unknown && key != Key::Count) keyEvents_.push_back({key, true});
}

void Input::keyUp(Key key) {
    if (key != Key::Unknown && key != Key::Count) keyEvents_.push_back({key, false});
}

void Input::releaseAllKeys() {
    // Releases take the queue like real ones, so keyReleased reports them in the next input step.
    // Keys held by a pad are not touched.
    for (Key k : keysHeld_) keyEvents_.push_back({k, false});
}

bool Input::keyHeld(Key key) const {
    // A key tapped between two frames is not held here, though keyPressed reports it and its axis
    // is fed.
    return keysHeld_.count(key) > 0 || padNow_.keys.count(key) > 0;
}
bool Input::keyPressed(Key key) const {
    return keysPressed_.count(key) > 0;
}
bool Input::keyReleased(Key key) const {
    return keysReleased_.count(key) > 0;
}

const PointerInfo* Input::primaryPointer() const {
    const PointerInfo* firstHeld = nullptr;
    for (const PointerInfo& p : pointers_) {
        // The mouse wins at once, even with its button up and a touch held. The returned pointer
        // is into pointers_, so it is good only until the next setPointers.
        if (p.id == kMousePointer) return &p;
        if (!firstHeld && p.held) firstHeld = &p;
    }
    if (firstHeld) return firstHeld;
    return pointers_.empty() ? nullptr : &pointers_.back();
}

glm::vec2 Input::pointerPosition() const {
    const PointerInfo* p = primaryPointer();
    return p ? p->position : glm::vec2(0.0f);
}

bool Input::pointerHeld() const {
    const PointerInfo* p = primaryPointer();
    return p && p->held;
}

}  // namespace engine
