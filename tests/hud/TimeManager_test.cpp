// The level clock: its tables, the 0M:SS display, running out, and standing still.
#include "hud/TimeManager.h"

#include <gtest/gtest.h>

#include <optional>

#include "support/CityWorld.h"

namespace {

using citytest::CityWorld;
using citytest::Keys;

// Steps until the time-over panel opens; the game time at that frame, or -1.
double runOut(CityWorld& city, double limit) {
    while (city.world().time().time < limit) {
        city.frames(1);
        if (city.active("TimeOverPanel")) return city.world().time().time;
    }
    return -1;
}

// Each minute boundary is crossed in the frame in which the seconds drop below 1, so every
// rollover (and the run-out itself) may come up to one frame after the whole second.
constexpr double kFrameSlack = 1.0 / 60 + 1e-6;

TEST(TimeManagerTest, EachTableEntryAllowsItsTimeAndCountsDownWithoutSecondZero) {
    struct Case {
        std::optional<int> levelno;
        const char* firstFrame;
        double allowed;   // game seconds
        int minutes;      // on the table
        double rollover;  // when the first minute rolls over
        const char* lastOfFirstMinute;
        const char* rolledOver;
        const char* next;
    };
    const Case cases[] = {
        {std::nullopt, "05:47", 337.0, 5, 47.0, "05:01", "04:59", "04:58"},
        {9, "03:19", 193.0, 3, 19.0, "03:01", "02:59", "02:58"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstFrame);
        Keys keys = {{"Mode", 1}};
        if (c.levelno) keys.push_back({"levelno", *c.levelno});
        CityWorld city(keys);
        city.frames(1);
        EXPECT_EQ(city.text("Clock"), c.firstFrame);
        while (city.text("Clock") != c.rolledOver && city.world().time().time < c.rollover + 1) {
            std::string before = city.text("Clock");
            city.frames(1);
            if (city.text("Clock") == c.rolledOver) {
                EXPECT_EQ(before, c.lastOfFirstMinute);
            }
        }
        EXPECT_NEAR(city.world().time().time, c.rollover, kFrameSlack);
        city.frames(1);
        EXPECT_EQ(city.text("Clock"), c.next);

        while (city.world().time().time < c.allowed - 0.9) city.frames(1);
        EXPECT_EQ(city.text("Clock"), "00:01");
        EXPECT_FALSE(city.active("TimeOverPanel"));
        double over = runOut(city, c.allowed + 1);
        EXPECT_GE(over, c.allowed);
        EXPECT_LE(over, c.allowed + (c.minutes + 1) * kFrameSlack);
        EXPECT_EQ(city.world().time().timeScale, 0.0);
        EXPECT_EQ(city.text("Clock"), "00:00");
        city.seconds(3);
        EXPECT_EQ(city.text("Clock"), "00:00");
        EXPECT_TRUE(city.hud().levelEnded());
    }
}

// The clock counts the game time that passed at any frame rate: 337 s for entry 0 at 60,
// 20 and 10 frames a second alike. The 58-second minutes (second 00 is never shown while
// time is left) make that 11 s less than the 5:48 the table names, at every frame rate;
// a slow frame only lets a minute's last second run up to one frame long.
TEST(TimeManagerTest, TheClockCountsTheGameTimeThatPassedAtLowFrameRates) {
    for (double dt : {1.0 / 60, 0.05, 0.1}) {
        SCOPED_TRACE(dt);
        CityWorld city({{"Mode", 1}});
        double over = -1;
        int frames = 0;
        while (city.world().time().time < 400 && over < 0) {
            city.world().frame(dt);
            ++frames;
            if (city.active("TimeOverPanel")) over = city.world().time().time;
            if (frames == static_cast<int>(112.5 / dt + 0.5)) {
                // The first minute rolls over at 47 s, the second 58 s later: 7.5 s into
                // the third.
                EXPECT_EQ(city.text("Clock"), "03:51");
            }
        }
        EXPECT_NEAR(city.world().time().time, frames * dt, 1e-6);
        EXPECT_GE(over, 337.0);
        EXPECT_LE(over, 337.0 + 6 * dt + 1e-6);
        EXPECT_EQ(city.text("Clock"), "00:00");
    }
}

TEST(TimeManagerTest, ALevelOutsideTheTablesIsOutOfTimeAtOnce) {
    for (int levelno : {10, -1, 12}) {
        SCOPED_TRACE(levelno);
        CityWorld city({{"Mode", 1}, {"levelno", levelno}});
        city.frames(1);
        EXPECT_TRUE(city.active("TimeOverPanel"));
        EXPECT_EQ(city.text("Clock"), "00:00");
    }
}

TEST(TimeManagerTest, PausingDoesNotShortenTheLevel) {
    CityWorld city({{"Mode", 1}, {"levelno", 9}});
    city.frames(1);
    city.seconds(100);
    std::string shown = city.text("Clock");
    city.world().setTimeScale(0);
    city.seconds(120);
    EXPECT_EQ(city.text("Clock"), shown);
    EXPECT_FALSE(city.active("TimeOverPanel"));
    city.world().setTimeScale(1);
    double over = runOut(city, 200);
    EXPECT_GE(over, 193.0);
    EXPECT_LE(over, 193.0 + 4 * kFrameSlack);
}

// The last checkpoint half a second before the clock runs out: the win is still a second
// away when time-over freezes the game, so the level ends out of time.
TEST(TimeManagerTest, AGoalMetJustBeforeTheEndLosesToTheClock) {
    CityWorld city({{"Mode", 1}, {"Levels", 0}, {"levelno", 9}});
    city.frames(1);
    city.run("place \"RoadCar 0\" at \"Checkpoint A\"");
    city.seconds(0.5);
    city.run("place \"RoadCar 0\" at \"Checkpoint B\"");
    city.seconds(0.5);
    while (city.world().time().time < 192.5) city.frames(1);
    city.run("place \"RoadCar 0\" at \"Checkpoint C\"");
    city.frames(3);
    ASSERT_EQ(city.hud().checkpoints, 3);
    EXPECT_GT(runOut(city, 194), 0);
    city.seconds(5);
    EXPECT_TRUE(city.active("TimeOverPanel"));
    EXPECT_FALSE(city.active("CompletePanel"));
    EXPECT_EQ(city.key("Levels"), 0);
    EXPECT_FALSE(city.world().prefs().hasKey("unlocklevelnoaero"));
}

}  // namespace
