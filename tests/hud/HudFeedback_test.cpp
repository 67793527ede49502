// What the HUD answers with in the shipped City: the level's running coin count and a "+10"
// at each coin taken, the speedometer on the road and in the air, the landed helicopter's
// hint and pulsing ENGINE handle, and the end panels' earned stars, what was collected, the
// reward and the balance each as they are.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "content/RealCity.h"
#include "hud/CoinPopups.h"
#include "hud/LandedHint.h"
#include "hud/Speedometer.h"
#include "hud/TimeManager.h"
#include "hud/Uicontrol.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "state/WorldState.h"
#include "vehicles/HelicopterController.h"

namespace {

using contenttest::RealCity;
using ::testing::IsEmpty;

// Moves the car through the automation script. Put on a coin's position, the car takes that coin
// within the next few frames, which is how the tests below collect without driving.
void placeAt(RealCity& city, glm::vec3 p) {
    city.run(fmt::format("place tag:Roadcar at {} {} {}", p.x, p.y, p.z));
}

TEST(HudFeedbackTest, EachCoinCountsOnTheHudWithAPlusTenWhereItWasTaken) {
    RealCity city({{"Mode", 1}, {"Levels", 0}, {"aero_cars", 0}});
    ASSERT_TRUE(city.loaded());
    city.frames(2);
    auto coins = city.world().findAllWithTag("coin");
    // The loop below uses the first two coins, so a level with fewer has to stop the test here.
    ASSERT_GE(coins.size(), 2u);
    const int total = static_cast<int>(coins.size());
    auto& hud = city.hud();
    EXPECT_EQ(hud.coinsInLevel(), total);
    EXPECT_EQ(hud.levelcoinstext->text, fmt::format("0 / {}", total));
    auto& popups = *city.object("CoinPopups").get<game::CoinPopups>();
    EXPECT_THAT(popups.shown(), IsEmpty());

    for (int taken = 1; taken <= 2; ++taken) {
        SCOPED_TRACE(taken);
        // Read before the car arrives, because the same point is projected onto the screen further
        // down.
        glm::vec3 at = coins[static_cast<size_t>(taken - 1)].position();
        placeAt(city, at);
        city.frames(3);
        EXPECT_EQ(hud.coins, taken);
        EXPECT_EQ(hud.levelcoinstext->text, fmt::format("{} / {}", taken, total));
        // Exactly one, also on the second round: the first popup must have gone by then, which is
        // why each round ends by running a full second.
        ASSERT_EQ(popups.shown().size(), 1u);
        engine::Object popup = popups.shown()[0];
        EXPECT_EQ(popup.get<engine::Text>()->text, "+10");
        // It rises from the coin's place on the screen.
        auto cam = city.world().find("RoadCamera").get<engine::Camera>();
        // The popup is anchored in fractions of the screen, so the coin's projected point compares
        // directly with its anchors. The tolerance of 0.05 allows for the camera moving during the
        // three frames since the car was placed.
        auto point = cam->worldToViewport(at, 1920.0f / 1080.0f);
        ASSERT_TRUE(point);
        auto rt = popup.get<engine::RectTransform>();
        EXPECT_NEAR(rt->anchorMin.x, point->x, 0.05f);
        EXPECT_NEAR(rt->anchorMin.y, point->y, 0.05f);
        // The anchors stay at the coin, and the rise is the offset from them.
        EXPECT_GT(rt->position.y, 0.0f);
        city.seconds(1);
        EXPECT_THAT(popups.shown(), IsEmpty()) << "gone within a second";
    }
    EXPECT_THAT(city.errors(), IsEmpty());
}

TEST(HudFeedbackTest, TheSpeedometerReadsTheSpeedOnTheRoadAndInTheAir) {
    RealCity city({{"Mode", 1}, {"Levels", 0}, {"aero_cars", 0}});
    ASSERT_TRUE(city.loaded());
    city.frames(2);
    auto& meter = *city.object("Speedometer").get<game::Speedometer>();
    EXPECT_LE(meter.metresPerSecond(), 1.0f) << "standing at the start";
    // Works out the speed independently of the meter, from the distance covered in half a second:
    // 10 m gives 20 m/s, and the meter may then read 17 to 23. The margin is needed because the
    // distance is a straight line averaged over the interval, while the meter is read at its end.
    auto measure = [&](engine::Object vehicle, const char* where) {
        SCOPED_TRACE(where);
        glm::vec3 before = vehicle.position();
        city.seconds(0.5);
        float speed = glm::distance(vehicle.position(), before) / 0.5f;
        // Makes sure the vehicle is really under way; at a standstill the proportional margin
        // below would shrink to nothing and the comparison would say little.
        EXPECT_GT(speed, 5.0f);
        EXPECT_NEAR(meter.metresPerSecond(), speed, speed * 0.15f);
        EXPECT_EQ(meter.speedText->text,
                  std::to_string(game::Speedometer::kmh(meter.metresPerSecond())));
    };
    city.run("axis Vertical 1");
    city.seconds(4);
    measure(city.gc().Roadcars[0], "on the road");
    // The throttle is released before the change to flying, so the second measurement does not
    // depend on a held axis.
    city.run("axis Vertical 0");
    city.run("call GameControl.FlyingButton");
    city.seconds(4);
    // The flying vehicle is the one measured next, so it must have taken over from the road car.
    ASSERT_TRUE(city.gc().flying[0].activeInScene());
    measure(city.gc().flying[0], "in the air");
    EXPECT_THAT(city.errors(), IsEmpty());
}

// The mission briefing opens each helicopter level over a landed helicopter: the hint waits
// until the briefing's OK has started play.
TEST(HudFeedbackTest, TheLandedHintWaitsForTheBriefingToClose) {
    for (int level : {0, 2}) {
        SCOPED_TRACE(level);
        RealCity city({{"Mode", 2}, {"Levels", level}, {"heli_cars", 0}});
        ASSERT_TRUE(city.loaded());
        auto& hc = *city.object("Heli0").get<game::HelicopterController>();
        auto& hint = *city.object("LandedHint").get<game::LandedHint>();
        engine::Object handle = hint.pulsed;
        // Gathered over each frame of the briefing, since a hint or pulse that came and went would
        // escape a single check at the end.
        bool shownUnderBriefing = false, pulsedUnderBriefing = false;
        // Waits for OK to come on, for at most 360 frames, so a briefing that never offers it
        // fails the ASSERT below instead of hanging.
        for (int i = 0; i < 60 * 6 && !city.active("OK"); ++i) {
            city.frames(1);
            if (!city.active("objectivePanel")) continue;
            shownUnderBriefing |= hint.shown();
            // At rest the handle's scale is 1, so anything larger is a pulse.
            pulsedUnderBriefing |= handle.localScale().x > 1.0f;
        }
        ASSERT_TRUE(city.active("OK")) << "the briefing's OK comes on";
        city.seconds(1);
        // Without a landed helicopter a hidden hint would prove nothing about the briefing.
        ASSERT_TRUE(hc.IsOnGround) << "landed while the briefing shows";
        EXPECT_FALSE(hint.shown() || shownUnderBriefing) << "the hint under the briefing";
        EXPECT_FALSE(pulsedUnderBriefing) << "the ENGINE handle pulsing under the briefing";
        city.run("tap OK");
        city.frames(2);
        ASSERT_FALSE(city.active("objectivePanel"));
        EXPECT_FALSE(hint.shown()) << "not at once: a bounce shows none";
        city.seconds(0.5);
        EXPECT_TRUE(hint.shown()) << "play has begun and the helicopter is landed";
        EXPECT_THAT(city.errors(), IsEmpty());
    }
}

TEST(HudFeedbackTest, ALandedHelicopterSaysHowToTakeOffAndPulsesTheEngine) {
    RealCity city({{"Mode", 2}, {"Levels", 2}, {"heli_cars", 0}});
    ASSERT_TRUE(city.loaded());
    // Long enough for the briefing's OK to be there for the tap; the hint does not show before
    // play has begun.
    city.seconds(4.5);
    city.run("tap OK");
    engine::Object heli = city.object("Heli0");
    auto& hc = *heli.get<game::HelicopterController>();
    auto& hint = *city.object("LandedHint").get<game::LandedHint>();
    engine::Object handle = hint.pulsed;
    ASSERT_TRUE(hc.IsOnGround) << "on the street where the car turned into it";
    city.seconds(0.5);
    EXPECT_TRUE(hint.shown());
    EXPECT_EQ(hint.hint.child(0).get<engine::Text>()->text, "Landed: raise the ENGINE to take off");
    // The largest scale over 40 frames is kept, because any one frame may catch the pulse near its
    // resting size.
    float biggest = 1.0f;
    for (int i = 0; i < 40; ++i) {
        city.frames(1);
        biggest = std::max(biggest, handle.localScale().x);
    }
    EXPECT_GT(biggest, 1.1f) << "the ENGINE handle pulses";

    // Raising the engine slider lifts the helicopter off, which has to end both the hint and the
    // pulse.
    city.run("slider UpDwon 1200");
    city.seconds(2);
    EXPECT_FALSE(hc.IsOnGround);
    EXPECT_FALSE(hint.shown());
    // The scale must return to exactly 1 and not stay at whatever size the pulse had reached.
    EXPECT_FLOAT_EQ(handle.localScale().x, 1.0f);

    // Engine off: it comes down on the street, and the hint is back.
    city.run("slider UpDwon 0");
    // Stops on the first frame on the ground, so the next check falls before the hint's short
    // delay has passed. The limit is 20 seconds of frames.
    for (int i = 0; i < 20 * 60 && !hc.IsOnGround; ++i) city.frames(1);
    ASSERT_TRUE(hc.IsOnGround);
    EXPECT_FALSE(hint.shown()) << "not at the first touch";
    city.seconds(0.5);
    EXPECT_TRUE(hint.shown());
    // Held at a landing zone its controls are put away while the zone's scene plays: no hint.
    hc.HeliControl.setActive(false);
    // IsOnGround is not what changes here: putting the controls away is enough to hide the hint,
    // and without the delay that showing it has.
    city.frames(2);
    EXPECT_FALSE(hint.shown());
    EXPECT_FLOAT_EQ(handle.localScale().x, 1.0f);
    EXPECT_THAT(city.errors(), IsEmpty());
}

TEST(HudFeedbackTest, StarsAreEarnedByTimeLeftAndCoinsTaken) {
    struct Case {
        float left, allowed;
        int taken, total, stars;
    };
    // Each row is time left, time allowed, coins taken, coins in the level and stars. One star is
    // certain, even with all zeros. With coins, a second needs about a third of the time (112.4 of
    // 337 earns it, 100 does not) and a third needs half the coins (5 of 10 does, 4 does not).
    // Without coins, time alone decides: 250 of 337 gives three, 200 two and 50 one.
    const Case cases[] = {
        {300, 337, 10, 10, 3}, {300, 337, 5, 10, 3},    {300, 337, 4, 10, 2}, {100, 337, 10, 10, 2},
        {100, 337, 0, 10, 1},  {112.4f, 337, 0, 10, 2}, {250, 337, 0, 0, 3},  {200, 337, 0, 0, 2},
        {50, 337, 0, 0, 1},    {0, 0, 0, 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(game::Uicontrol::starsEarned(c.left, c.allowed, c.taken, c.total), c.stars)
            << c.left << " s of " << c.allowed << ", " << c.taken << " of " << c.total;
}

// Each panel shows what was collected; REWARD is this level's pay and BALANCE the saved
// balance it was added to, counted up.
TEST(HudFeedbackTest, TheEndPanelsShowWhatWasCollectedTheRewardAndTheBalance) {
    // The Uicontrol method that ends the level, the panel it opens and the pay expected for two
    // coins.
    struct Case {
        const char* end;
        const char* panel;
        int reward;
    };
    // Two coins pay 20 in each case; only the completed level adds 500, making 520.
    for (const Case& c :
         {Case{"Game_Complete_panel", "LevelComplete", 520},
          Case{"Game_Fail_Panel", "LevelFailed", 20}, Case{"Time_over_Panel", "TimeOver", 20}}) {
        SCOPED_TRACE(c.end);
        // A new city for each case, so each balance starts from 1000 and no earlier ending carries
        // over.
        RealCity city({{"Mode", 1}, {"Levels", 0}, {"aero_cars", 0}, {"gamescore", 1000}});
        ASSERT_TRUE(city.loaded());
        city.frames(2);
        auto coins = city.world().findAllWithTag("coin");
        const int total = static_cast<int>(coins.size());
        for (int k = 0; k < 2; ++k) {
            placeAt(city, coins[static_cast<size_t>(k)].position());
            city.frames(3);
        }
        city.seconds(2);
        city.run(std::string("call Uicontrol.") + c.end);
        // Gives the panel time to open and its amounts time to finish counting up, since the final
        // values are compared below.
        city.seconds(1);
        ASSERT_TRUE(city.active(c.panel));
        engine::Object panel = city.object(c.panel);
        // Finds a row by name among the children of the panel's first child. The text is either on
        // the row itself or on its second child, beside a label. A missing row gives "?", which
        // fails the comparison readably.
        auto textIn = [&](const char* row) {
            for (int i = 0; i < panel.child(0).childCount(); ++i) {
                engine::Object o = panel.child(0).child(i);
                if (o.name() == row) {
                    if (auto t = o.get<engine::Text>()) return t->text;
                    return o.child(1).get<engine::Text>()->text;
                }
            }
            return std::string("?");
        };
        EXPECT_EQ(textIn("Collected"), fmt::format("2 of {} coins, 0 of {} checkpoints", total,
                                                   city.gc().checkpointGoal(0)));
        EXPECT_EQ(textIn("RewardRow"), std::to_string(c.reward));
        EXPECT_EQ(textIn("CashRow"), std::to_string(1000 + c.reward));
        // The saved balance must agree with the one shown, so a panel that only displays the
        // reward fails.
        EXPECT_EQ(city.key("gamescore"), 1000 + c.reward);
        if (c.panel == std::string("LevelComplete")) {
            // A few seconds in with 2 of the level's coins: the time star, not the coin star.
            ASSERT_GT(total, 4);
            // One star for finishing and one for the time. The coin star needs half the coins, and
            // 2 is less than half only when the level has more than 4, hence the ASSERT above.
            EXPECT_EQ(city.hud().starsShown(), 2);
            EXPECT_EQ(city.hud().stars[0]->sprite.name, "star");
            EXPECT_EQ(city.hud().stars[1]->sprite.name, "star");
            EXPECT_EQ(city.hud().stars[2]->sprite.name, "star_empty");
        }
        EXPECT_THAT(city.errors(), IsEmpty());
    }
}

}  // namespace

namespace {

// The line names what the mode's goal counts: opponents down, thieves busted.
TEST(HudFeedbackTest, TheCollectedLineCountsWhatTheModesGoalCounts) {
    struct Case {
        int mode;
        const char* vehicleKey;
        const char* expected;
    };
    for (const Case& c : {Case{2, "heli_cars", "0 coins, 1 of 3 opponents down"},
                          Case{3, "chase_cars", "0 of 4 thieves busted"}}) {
        SCOPED_TRACE(c.mode);
        // The helicopter case plays level 2 and the chase case level 4; the goals of 3 and 4 in
        // the expected lines belong to those levels.
        RealCity city({{"Mode", c.mode}, {"Levels", c.mode == 2 ? 2 : 4}, {c.vehicleKey, 0}});
        ASSERT_TRUE(city.loaded());
        city.frames(2);
        // The chase has to be started before the level can be failed with thieves to count.
        if (c.mode == 3) city.startChase();
        city.frames(2);
        // Sets the count of downed opponents directly in this world's state instead of shooting
        // one down. It has to come before the panel is called, since the line is expected to read
        // 1 of 3.
        if (c.mode == 2) state::shared::destroyedTargets.in(city.world()) = 1;
        city.run("call Uicontrol.Game_Fail_Panel");
        city.frames(2);
        EXPECT_EQ(city.hud().collectedfail->text, c.expected);
        EXPECT_THAT(city.errors(), IsEmpty());
    }
}

}  // namespace
