// The first chase level played in a window from the briefing to the bust, the chase car
// driven by input axes through real physics.
#include <gtest/gtest.h>

#include "windowed/ChasePlay.h"
#include "windowed/support.h"

namespace {

TEST(WindowedChase, LevelZeroIsWonByDrivingIntoTheThiefCar) {
    REQUIRE_DISPLAY();
    chasetest::WindowedPlay play;
    play.level = 0;
    play.drawEvery = 10;
    std::string error;
    autoplay::LevelReport r = chasetest::playInWindow(play, error);
    ASSERT_TRUE(error.empty()) << error;
    EXPECT_TRUE(r.won) << r.ending;
    EXPECT_EQ(r.reached, 1);
    EXPECT_GE(r.actions, 1);
}

}  // namespace
