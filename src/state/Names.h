// Scene objects the scripts look up by name at run time.
#pragma once

#include <string_view>

namespace state::names {

inline constexpr std::string_view RoadCamera = "RoadCamera";  // the car kit's camera rig
inline constexpr std::string_view RoadCanvas = "RoadCanvas";  // the in-level HUD with Uicontrol
inline constexpr std::string_view StartMarker = "strpos";     // where the player's car starts
inline constexpr std::string_view FlyingCameraRig = "MultipurposeCameraRig";
inline constexpr std::string_view PickingZone = "Picking";   // helicopter passenger pick-up
inline constexpr std::string_view ParkingZone = "Parking1";  // helicopter parking zone

}  // namespace state::names

// Outbound addresses by their name in content/links.json.
namespace state::links {

inline constexpr std::string_view GameStorePage = "gameStorePage";  // the game's store page

}  // namespace state::links
