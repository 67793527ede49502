/*
 * Pins the exact strings the key builders return for modes 1 to 3, and the empty string expected
 * for the modes tried outside that range.
 */
#include "state/Keys.h"

#include <gtest/gtest.h>

namespace {

TEST(SettingsKeys, OwnershipKeysAreBuiltFromModePrefixIndexAndLock) {
    struct Case {
        int mode, vehicle;
        const char* key;
    };
    // Index 12 shows a two-digit vehicle number is written whole; modes 0 and 4 sit just outside
    // the valid range.
    const Case cases[] = {
        {1, 0, "aero_vehicle0lock"},
        {2, 0, "heli_vehicle0lock"},
        {3, 3, "chase_vehicle3lock"},
        {1, 12, "aero_vehicle12lock"},
        {0, 1, ""},
        {4, 1, ""},
    };
    // EXPECT_EQ doesn't stop the loop, so the streamed mode/vehicle pair tells which rows failed.
    for (const auto& c : cases)
        EXPECT_EQ(state::keys::vehicleOwnershipKey(c.mode, c.vehicle), c.key)
            << c.mode << "/" << c.vehicle;
}

TEST(SettingsKeys, EachModeHasItsOwnVehicleAndUnlockKey) {
    EXPECT_EQ(state::keys::vehicleKey(1), "aero_cars");
    EXPECT_EQ(state::keys::vehicleKey(2), "heli_cars");
    EXPECT_EQ(state::keys::vehicleKey(3), "chase_cars");
    EXPECT_EQ(state::keys::unlockKey(1), "unlocklevelnoaero");
    EXPECT_EQ(state::keys::unlockKey(2), "unlocklevelnoheli");
    EXPECT_EQ(state::keys::unlockKey(3), "unlocklevelnochase");
    EXPECT_TRUE(state::keys::vehicleKey(0).empty());
    EXPECT_TRUE(state::keys::unlockKey(7).empty());
}

}  // namespace
