// Diagnostic lines the scripts write to the log. They reach the trace as `log` events, and
// automation scripts, tests and tools match them letter for letter: they are part of the
// automation contract, so change one only together with everything that reads it. Lines that
// carry a value (a tag, a name, a count) are built from these where they have a fixed part.
#pragma once

#include <string_view>

namespace state::log {

// Level set-up and conversions.
inline constexpr std::string_view IsOk = "Is Ok";     // the flying car took over
inline constexpr std::string_view IsOk2 = "Is Ok 2";  // back on the road
inline constexpr std::string_view LowRider = "1";     // the helicopter rises from a low car
inline constexpr std::string_view TallVehicle = "2";  // ... from a tall one
// The chase's cut scene: one line each time the next criminal portrait is scheduled.
inline constexpr std::string_view PortraitFirst = "first";
inline constexpr std::string_view PortraitSecond = "second";
inline constexpr std::string_view PortraitThird = "third";
inline constexpr std::string_view PortraitFourth = "fourth";
inline constexpr std::string_view PortraitFifth = "fifth";
// Level ends.
inline constexpr std::string_view RateUsTrue = "True";  // the rate-us panel was shown once
inline constexpr std::string_view RateUsFalse = "False";
inline constexpr std::string_view DiveIn = "Dive In code .....!!!!";
inline constexpr std::string_view Mode3Completed = "Mode 3 Completed";
// Pickups and missions.
inline constexpr std::string_view Checkpoint = "checkpoint";
inline constexpr std::string_view TotalCheckpoint = "Total checkpoint";  // + the count so far
inline constexpr std::string_view IsCollide = "IsCollide";
inline constexpr std::string_view Parking = "parking";

}  // namespace state::log
