// Operations called later by name (timed calls), with the delays the game uses.
#pragma once

#include <string_view>

namespace state::invokes {

inline constexpr std::string_view FlyingActive = "FlyingActive";
// Timed calls find the operation by this text, not by the constant's name, and the case differs:
// "flyconvert", not "FlyConvert". Change it only together with the operation's declared name.
inline constexpr std::string_view FlyConvert = "flyconvert";
inline constexpr std::string_view RoadConvert = "Roadconvert";
inline constexpr std::string_view Fade = "Fade";
inline constexpr std::string_view FadeOff = "Fadeoff";
inline constexpr std::string_view InvokeNxt = "InvokeNxt";
inline constexpr std::string_view InvokeNxt1 = "InvokeNxt1";
inline constexpr std::string_view InvokeNxt2 = "InvokeNxt2";
inline constexpr std::string_view InvokeNxt3 = "InvokeNxt3";
inline constexpr std::string_view SplashOff = "SplashOff";
inline constexpr std::string_view GameComplete = "GameComplete";
inline constexpr std::string_view CheckOff = "CheckOff";
inline constexpr std::string_view ParticlesOff = "Particles_off";
inline constexpr std::string_view HitFalse = "Hit_false";

namespace delay {
inline constexpr double FlyingActive = 1.5;
// Equal to FlyingActive's delay, so two such calls issued together fall due together and run in
// the order issued.
inline constexpr double FlyConvert = 1.5;
inline constexpr double RoadConvert = 2.0;
inline constexpr double Fade = 1.5;
// One operation, FadeOff, has three delays, picked by what went before: 3.0, 2.5 or 5.0.
inline constexpr double FadeOffAfterFlying = 3.0;
inline constexpr double FadeOffAfterRoad = 2.5;
inline constexpr double FadeOffAfterObjective = 5.0;
// Due at once, yet a timed call still waits for the frame's timed-call step, after every script's
// update.
inline constexpr double CutScenePortrait = 0.0;
inline constexpr double SplashOff = 1.9;
inline constexpr double GameCompletePickup = 1.0;
inline constexpr double GameCompleteChase = 4.0;
inline constexpr double CheckOff = 1.5;
inline constexpr double ParticlesOff = 0.6;
inline constexpr double HitFalse = 1.0;
}  // namespace delay

}  // namespace state::invokes
