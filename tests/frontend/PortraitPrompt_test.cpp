// The turn-your-phone drawing's quarter turn over its 2.4 s cycle.
#include "frontend/PortraitPrompt.h"

#include <gtest/gtest.h>

namespace {

TEST(PortraitPromptTest, ThePhoneStaysUprightThenTurnsAQuarterAndHolds) {
    struct Case {
        double seconds;
        float degrees;
    };
    for (Case c : {Case{0.0, 0.0f}, Case{0.7, 0.0f}, Case{1.08, 45.0f}, Case{1.44, 90.0f},
                   Case{2.3, 90.0f}, Case{2.4, 0.0f}, Case{3.48, 45.0f}}) {
        SCOPED_TRACE(c.seconds);
        EXPECT_NEAR(game::PortraitPrompt::turnAt(c.seconds), c.degrees, 0.01f);
    }
    // Easing: a quarter of the way through the turn is less than a quarter of the angle.
    EXPECT_LT(game::PortraitPrompt::turnAt(0.72 + 0.18), 22.5f);
}

}  // namespace
