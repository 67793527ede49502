// Coin arithmetic shared by everything that pays or takes coins.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace state {

// The balance after `change`: a balance raised past the top of its integer stays at the top
// instead of wrapping negative (and one lowered past the bottom stays at the bottom).
inline int32_t addCoins(int32_t balance, int64_t change) {
    const int64_t sum = int64_t{balance} + change;
    return static_cast<int32_t>(std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

}  // namespace state
