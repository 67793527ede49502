// Named input axes, each -1 to 1: "Horizontal" and "Vertical" (the driving joystick and
// keys), "Mouse X" and "Mouse Y" (the flying car's joystick). Several sources write them:
// on-screen joysticks and keys each frame, and automation, whose held value wins until
// it is changed.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

namespace axes {
inline constexpr std::string_view Horizontal = "Horizontal";
inline constexpr std::string_view Vertical = "Vertical";
inline constexpr std::string_view MouseX = "Mouse X";
inline constexpr std::string_view MouseY = "Mouse Y";
}  // namespace axes

class Input {
public:
    float axis(std::string_view name) const;
    // A value from a device or widget this frame; sources add up, clamped to -1..1.
    void feedAxis(std::string_view name, float value);
    // Automation's hold, kept until changed.
    void holdAxis(std::string_view name, float value);
    void releaseHold(std::string_view name);
    // Called at the start of every frame's input step.
    void clearFed() { fed_.clear(); }

private:
    std::map<std::string, float, std::less<>> fed_;
    std::map<std::string, float, std::less<>> held_;
};

}  // namespace engine
