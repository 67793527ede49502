// Tags the scripts compare, search for or set on scene objects.
#pragma once

#include <string_view>

namespace state::tags {

inline constexpr std::string_view Roadcar = "Roadcar";      // player's road car and chase car
inline constexpr std::string_view FlyingCar = "flyingcar";  // player's flying car
inline constexpr std::string_view Player = "Player";        // a player vehicle
inline constexpr std::string_view AiHeli = "aiheli";        // flying opponents, missile targets
inline constexpr std::string_view ThiefCar = "theif_car";   // thief cars of the chase
inline constexpr std::string_view DoNotDestroy = "donot_destroy";  // a busted thief car
inline constexpr std::string_view Missile = "missle";              // the player's missiles
inline constexpr std::string_view Checkpoint = "checkpoint";
inline constexpr std::string_view Coin = "coin";
inline constexpr std::string_view Water = "water";
inline constexpr std::string_view Fail = "fail";  // fail zones
inline constexpr std::string_view Land = "Land";  // ground that raises rotor dust

}  // namespace state::tags
