// The pickups' decorations: the spinning coin, the spinning object and the checkpoint glow.
#include <gtest/gtest.h>

#include <cmath>

#include "pickups/checkpointPos.h"
#include "pickups/coinsrotation.h"
#include "scenery/autorotate.h"
#include "support/CityWorld.h"

namespace {

using citytest::CityWorld;

float yaw(engine::Object o) {
    return o.localEulerAngles().y;
}
// The turn from one yaw to another, within 0 to 360. fmod keeps the sign of its first argument, so
// 720 is added to make it positive: from 10 to 320 gives 1030, which leaves 310, the same as a
// turn of -50.
float turned(float from, float to) {
    return std::fmod(to - from + 720.0f, 360.0f);
}

TEST(DecorationsTest, CoinsSpinOnGameTimeAndAutorotateByTheTimeScaleEachFrame) {
    CityWorld city({{"Mode", 1}, {"Levels", 0}});
    city.frames(1);
    engine::Object coin = city.object("Coin A");     // coinsrotation
    engine::Object spinner = city.object("Coin B");  // autorotate
    float coin0 = yaw(coin), spinner0 = yaw(spinner);
    city.frames(30);
    EXPECT_NEAR(turned(coin0, yaw(coin)), 310.0f, 0.05f);  // -50 degrees in half a second
    // One degree a frame at a time scale of 1, so 30 frames give 30.
    EXPECT_NEAR(turned(spinner0, yaw(spinner)), 30.0f, 0.05f);

    // Frames still run while paused, so this shows that both spins depend on the time scale and
    // not on frames alone.
    city.world().setTimeScale(0);
    float coin1 = yaw(coin), spinner1 = yaw(spinner);
    city.frames(30);
    EXPECT_NEAR(turned(coin1, yaw(coin)), 0.0f, 1e-3f);
    EXPECT_NEAR(turned(spinner1, yaw(spinner)), 0.0f, 1e-3f);
}

TEST(DecorationsTest, EachCheckpointCarriesItsGlowAboveIt) {
    CityWorld city({{"Mode", 1}, {"Levels", 0}});
    city.frames(1);
    for (const char* name : {"Checkpoint A", "Checkpoint B", "Checkpoint C"}) {
        engine::Object marker = city.object(name);
        // Asserted first because child(0) needs a child to exist.
        ASSERT_EQ(marker.childCount(), 1) << name;
        engine::Object glow = marker.child(0);
        EXPECT_EQ(glow.name(), "Glow");
        EXPECT_NEAR(glm::distance(glow.position(), marker.position() + glm::vec3(0, 2, 0)), 0.0f,
                    1e-4f);
        EXPECT_TRUE(glow.activeInScene());
    }
}

}  // namespace
