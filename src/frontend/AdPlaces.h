// The advertisement requests the front end makes: banner positions, the banner type and the
// networks it names.
#pragma once

#include <string>

namespace game::ads {

inline constexpr int kBannerTopLeft = 3;
inline constexpr int kBannerRectangle = 4;  // medium rectangle in the top-left corner
inline constexpr int kBannerType = 0;       // standard banner
inline constexpr int kAdMob = 0;
inline constexpr int kAppLovin = 6;

// The diagnostic line both rewarded-video callbacks write.
inline std::string rewardedClosedLine(bool completed, const std::string& advertiser) {
    return "Closed rewarded from: " + advertiser + " -> Completed " +
           (completed ? "True" : "False");
}

}  // namespace game::ads
