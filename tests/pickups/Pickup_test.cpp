// Coins, checkpoints, the destroyed-car goal and water, collected by the player's car.
#include "pickups/Pickup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/CityWorld.h"

namespace {

using citytest::CityWorld;
using ::testing::IsEmpty;

// Steps frames until `done` holds and returns the game time since the call, or -1 after `limit`.
// Since `done` is first tested after a frame, success is greater than 0, which is how callers that
// don't care about the exact time check for it. The game clock must be running for the limit to be
// reached.
template <class F>
double stepUntil(CityWorld& city, double limit, F done) {
    double from = city.world().time().time;
    while (city.world().time().time - from < limit) {
        city.frames(1);
        if (done()) return city.world().time().time - from;
    }
    return -1;
}

// Looks the object up afresh and asks whether the handle is alive, so it can answer for one that
// has been destroyed.
bool present(CityWorld& city, const char* name) {
    return city.world().find(name).alive();
}

// Counts over the world's sound records so far, so a test expects the running total: 3 after three
// checkpoints, not 1 for the latest.
int oneShots(CityWorld& city, const char* clip) {
    int n = 0;
    for (const auto& r : city.records("sound")) n += r["op"] == "one_shot" && r["clip"] == clip;
    return n;
}

TEST(PickupTest, CheckpointsCountUpAndTheGoalWinsOneSecondAfterTheLastOne) {
    CityWorld city({{"Mode", 1}, {"Levels", 0}});  // level 0: a goal of 3 checkpoints
    city.frames(1);
    EXPECT_THAT(city.errors(), IsEmpty());
    EXPECT_EQ(city.text("CheckpointText"), "0");
    EXPECT_EQ(city.text("DestroyText"), "-");
    EXPECT_EQ(city.logCount("checkpoint"), 1);
    EXPECT_EQ(city.logCount("Total checkpoint3"), 1);
    auto& hud = city.hud();

    const char* markers[] = {"Checkpoint A", "Checkpoint B", "Checkpoint C"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(markers[i]);
        city.run(std::string("place \"RoadCar 0\" at \"") + markers[i] + "\"");
        EXPECT_GT(stepUntil(city, 0.5, [&] { return hud.checkpoints == i + 1; }), 0);
        EXPECT_EQ(city.text("CheckpointText"), std::to_string(i + 1));
        EXPECT_TRUE(city.active("CheckpointMessage"));
        city.frames(1);
        EXPECT_FALSE(present(city, markers[i]));
        // The last marker is left out: its message would take 1.5 s to go, while the win arrives
        // after 1 s and has to be timed from here.
        if (i < 2) {
            // Part of the message's 1.5 s has passed before this wait, including the single frame
            // stepped above. The accepted range is about 1.45 to 1.48 s.
            EXPECT_NEAR(stepUntil(city, 2, [&] { return !city.active("CheckpointMessage"); }),
                        1.5 - 2.0 / 60, 1.0 / 60 + 1e-6);
            EXPECT_FALSE(city.active("CompletePanel"));
        }
    }
    // One frame of the second was already used inside the loop, after the last checkpoint was
    // counted.
    EXPECT_NEAR(stepUntil(city, 2, [&] { return city.active("CompletePanel"); }), 1.0 - 1.0 / 60,
                1.0 / 60 + 1e-6);
    EXPECT_EQ(city.text("RewardCom"), "500");
    EXPECT_EQ(oneShots(city, "checkpoint"), 3);
    EXPECT_EQ(hud.coins, 0);
}

TEST(PickupTest, ACoinIsWorthTenAndOnlySparkles) {
    CityWorld city({{"Mode", 1}, {"Levels", 0}});
    city.frames(1);
    auto& hud = city.hud();
    city.run("place \"RoadCar 0\" at \"Coin A\"");
    EXPECT_GT(stepUntil(city, 0.5, [&] { return hud.coins == 1; }), 0);
    EXPECT_TRUE(city.active("Star 1"));
    EXPECT_TRUE(city.active("Star 2"));
    EXPECT_EQ(city.text("CheckpointText"), "0");
    EXPECT_EQ(hud.checkpoints, 0);
    EXPECT_NEAR(stepUntil(city, 1, [&] { return !city.active("Star 1"); }), 0.6, 1.0 / 60 + 1e-6);
    EXPECT_FALSE(city.active("Star 2"));
    EXPECT_FALSE(present(city, "Coin A"));

    city.run("place \"RoadCar 0\" at \"Coin B\"");
    EXPECT_GT(stepUntil(city, 0.5, [&] { return hud.coins == 2; }), 0);
    // The car stays where the coin was for a whole second, giving a repeated pickup time to show.
    city.seconds(1);
    EXPECT_EQ(hud.coins, 2);  // each coin counts once
    EXPECT_EQ(oneShots(city, "coin"), 2);
    city.run("call Uicontrol.Game_Complete_panel");
    // The 500 that the checkpoint test gets with no coins, plus 2 coins at 10 each.
    EXPECT_EQ(city.text("RewardCom"), "520");
    EXPECT_EQ(city.key("gamescore"), 520);
}

TEST(PickupTest, TheDestroyedCarGoalWinsOneSecondAfterItIsMet) {
    CityWorld city({{"Mode", 1}, {"Levels", 0}});  // level 0: a goal of 2 destroyed cars
    city.frames(1);
    auto& pickup = city.pickup("RoadCar 0");
    // The count is set by hand and CheckDestroy called directly, so no car has to be wrecked. One
    // of two is below the goal, and the -1 below is the wanted result: three seconds pass without
    // a win.
    game::Pickup::destroyCars.in(city.world()) = 1;
    pickup.CheckDestroy();
    EXPECT_EQ(city.text("DestroyText"), "1");
    EXPECT_EQ(stepUntil(city, 3, [&] { return city.active("CompletePanel"); }), -1);
    game::Pickup::destroyCars.in(city.world()) = 2;
    pickup.CheckDestroy();
    EXPECT_EQ(city.text("DestroyText"), "2");
    EXPECT_NEAR(stepUntil(city, 3, [&] { return city.active("CompletePanel"); }), 1.0,
                1.0 / 60 + 1e-6);
}

// The destroyed-target count belongs to its world: a second City starts from 0, and
// automation reads each world's own count by the field's name.
TEST(PickupTest, TheDestroyedCountIsEachWorldsOwn) {
    CityWorld city({{"Mode", 1}, {"Levels", 0}});
    city.frames(1);
    game::Pickup::destroyCars.in(city.world()) = 3;
    // The second world starts after the first holds 3. A shared count would be reset by that
    // start, and the first world would then print 0.
    CityWorld other({{"Mode", 1}, {"Levels", 0}});
    other.frames(1);
    EXPECT_EQ(game::Pickup::destroyCars.in(other.world()), 0);
    city.run("print field Pickup.destroyCars");
    other.run("print field Pickup.destroyCars");
    ASSERT_EQ(city.records("print").size(), 1u);
    ASSERT_EQ(other.records("print").size(), 1u);
    EXPECT_EQ(city.records("print")[0]["value"], 3);
    EXPECT_EQ(other.records("print")[0]["value"], 0);
}

TEST(PickupTest, DrivingIntoWaterFailsTheLevel) {
    CityWorld city({{"Mode", 1}});
    city.frames(1);
    city.seconds(2);  // resting on the ground is no fail
    EXPECT_FALSE(city.active("FailPanel"));
    EXPECT_EQ(city.logCount("IsCollide"), 0);
    city.run("place \"RoadCar 0\" at 200 2 0");
    // The wait returns in the frame where the panel appears. That matters because failing also
    // sets the time scale to 0, after which the game clock no longer moves.
    EXPECT_GT(stepUntil(city, 2, [&] { return city.active("FailPanel"); }), 0);
    EXPECT_EQ(city.logCount("IsCollide"), 1);
    EXPECT_EQ(city.world().time().timeScale, 0.0);
}

}  // namespace

namespace {

// The flying car's body and wings are two colliders: both meet the coin in the same step.
TEST(PickupTest, AVehicleOfSeveralCollidersCollectsACoinOnce) {
    CityWorld city({{"Mode", 1}, {"Levels", 0}});
    city.frames(1);
    // The flying car is switched on directly, without the conversion, so the road car is still in
    // the scene as well.
    city.object("FlyingCar 0").setActive(true);
    city.run("place \"FlyingCar 0\" at \"Coin A\"");
    // A fixed wait, rather than one that stops at the first count, leaves room for a second
    // collider to count the coin again.
    city.seconds(0.5);
    EXPECT_EQ(city.hud().coins, 1);
    EXPECT_EQ(oneShots(city, "coin"), 1);
    EXPECT_FALSE(present(city, "Coin A"));
}

}  // namespace
