// Every settings key the game reads or writes. Keys are case-sensitive and saved players'
// progress depends on them: never rename one.
#pragma once

#include <string>
#include <string_view>

namespace state::modes {
inline constexpr int RoadAndAir = 1;  // road car that converts into a flying car
inline constexpr int Helicopter = 2;
inline constexpr int Chase = 3;
}  // namespace state::modes

namespace state::keys {

inline constexpr std::string_view Mode = "Mode";           // 1 road and air, 2 helicopter, 3 chase
inline constexpr std::string_view Levels = "Levels";       // level being played, 0 to 19
inline constexpr std::string_view AeroCars = "aero_cars";  // vehicle chosen for mode 1
inline constexpr std::string_view HeliCars = "heli_cars";  // vehicle chosen for mode 2
inline constexpr std::string_view ChaseCars = "chase_cars";  // vehicle chosen for mode 3
inline constexpr std::string_view UnlockAero = "unlocklevelnoaero";
inline constexpr std::string_view UnlockHeli = "unlocklevelnoheli";
inline constexpr std::string_view UnlockChase = "unlocklevelnochase";
inline constexpr std::string_view HeliModeOpen = "helimodeopen";  // rewarded videos towards mode 2
inline constexpr std::string_view LevelsOpen = "LevelsOpen";  // selection opens on its level panel
inline constexpr std::string_view GameScore = "gamescore";    // the coin balance
inline constexpr std::string_view Control = "control";  // flying controls: 0 joystick, 1 buttons
inline constexpr std::string_view Music = "Music";      // 1 on (default), 0 off
inline constexpr std::string_view Sound = "As";         // state of the sound switch
inline constexpr std::string_view Like = "like";        // rated the game
inline constexpr std::string_view Facebook = "FB";
inline constexpr std::string_view Instagram = "INSTA";
inline constexpr std::string_view YouTube = "YOU_TUBE";
inline constexpr std::string_view FacebookPaid = "FB_OK";
inline constexpr std::string_view InstagramPaid = "INSTA_OK";
inline constexpr std::string_view YouTubePaid = "YOU_TUBE_OK";
inline constexpr std::string_view RescueLevel = "Rescuelevelno";  // read by the helicopter missions
inline constexpr std::string_view TimerLevel = "levelno";         // read by the level timer

inline constexpr int MusicDefault = 1;

// The mode's vehicle-choice key; empty for a mode outside 1 to 3.
inline std::string_view vehicleKey(int mode) {
    switch (mode) {
        case 1:
            return AeroCars;
        case 2:
            return HeliCars;
        case 3:
            return ChaseCars;
        default:
            return {};
    }
}

// The mode's unlock key (highest open level); empty for a mode outside 1 to 3.
inline std::string_view unlockKey(int mode) {
    switch (mode) {
        case 1:
            return UnlockAero;
        case 2:
            return UnlockHeli;
        case 3:
            return UnlockChase;
        default:
            return {};
    }
}

// Vehicle ownership: the mode's prefix, the index in decimal, then "lock"
// ("aero_vehicle0lock", "chase_vehicle3lock"); empty for a mode outside 1 to 3.
inline std::string vehicleOwnershipKey(int mode, int vehicle) {
    std::string_view prefix;
    switch (mode) {
        case 1:
            prefix = "aero_vehicle";
            break;
        case 2:
            prefix = "heli_vehicle";
            break;
        case 3:
            prefix = "chase_vehicle";
            break;
        default:
            return {};
    }
    return std::string(prefix) + std::to_string(vehicle) + "lock";
}

}  // namespace state::keys
