// The scene list and the moves between scenes.
#pragma once

#include <string_view>

namespace state::scenes {

inline constexpr int MainMenu = 0;
inline constexpr int Selection = 1;
inline constexpr int Garage = 2;
inline constexpr int City = 3;  // the gameplay scene, loaded by name
inline constexpr std::string_view CityName = "City";

}  // namespace state::scenes
