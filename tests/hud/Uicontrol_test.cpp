// The level's three ends, their rewards and unlocks, and the HUD's own start-up.
#include "hud/Uicontrol.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "state/Keys.h"
#include "support/CityWorld.h"

namespace {

using citytest::CityWorld;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The figures the count-up shows, frame by frame, until it holds still for a while.
std::vector<std::string> countUp(CityWorld& city, const char* text) {
    std::vector<std::string> shown;
    int still = 0;
    // Ends after ten checks in a row without a new figure. Each new figure resets the counter, and
    // an empty text counts as no change. The callers use this after a level end, so the count has
    // to advance while the time scale is 0.
    while (still < 10) {
        std::string now = city.text(text);
        if (!now.empty() && (shown.empty() || shown.back() != now)) {
            shown.push_back(now);
            still = 0;
        } else {
            ++still;
        }
        city.frames(1);
    }
    return shown;
}

// Steps of 100 below the balance, then the balance itself.
std::vector<std::string> countsTo(int balance) {
    std::vector<std::string> out;
    // For 1530 this gives 100, 200 and so on to 1500, then 1530. The strict comparison keeps a
    // round balance from appearing twice: 1000 gives 100 to 900, then 1000 once. A balance of 20
    // gives just 20, and 0 gives an empty list.
    for (int v = 100; v < balance; v += 100) out.push_back(std::to_string(v));
    if (balance > 0) out.push_back(std::to_string(balance));
    return out;
}

TEST(UicontrolTest, WinningPaysCoinsAndBonusShowsThePlayTimeAndOpensTheNextLevel) {
    CityWorld city({{"Mode", 1}, {"Levels", 0}, {"gamescore", 1000}, {"Music", 1}});
    city.frames(1);
    EXPECT_TRUE(city.active("Music"));
    city.frames(7541);  // 125.7 s of play in all
    // Each coin is worth 10 and the win adds 500, so three coins make a reward of 530 and lift the
    // balance from 1000 to 1530.
    for (int i = 0; i < 3; ++i) city.run("call Uicontrol.Coins");
    city.world().trace().clearRecords();

    city.run("call Uicontrol.Game_Complete_panel");
    EXPECT_THAT(city.errors(), IsEmpty());
    EXPECT_TRUE(city.active("CompletePanel"));
    EXPECT_FALSE(city.active("RateUsPanel"));
    for (const char* off : {"RoadCar 0", "Helicopter 0", "ChaseCar 0", "FlyingCar 0", "Music"})
        EXPECT_FALSE(city.object(off).activeSelf()) << off;
    EXPECT_EQ(city.world().time().timeScale, 0.0);
    // The 125.7 s played are cut down to whole seconds, not rounded: 2 minutes and 5 seconds.
    EXPECT_EQ(city.text("TimeCom"), "2:05");
    EXPECT_EQ(city.text("RewardCom"), "530");
    // The stored balance is already complete here, before the count-up has run; the counting
    // figures are display alone.
    EXPECT_EQ(city.key("gamescore"), 1530);
    EXPECT_EQ(city.text("GameScore"), "1530");
    EXPECT_EQ(city.key("Levels"), 1);
    EXPECT_EQ(city.key("unlocklevelnoaero"), 1);
    EXPECT_THAT(city.ads(), ElementsAre("banner 4", "interstitial 0"));
    EXPECT_EQ(city.logCount("True"), 1);
    EXPECT_EQ(city.logCount("Dive In code .....!!!!"), 1);

    EXPECT_EQ(countUp(city, "CashCom"), countsTo(1530));
    // The count is written to the cash texts of all three end panels, including the two that did
    // not open.
    EXPECT_EQ(city.text("CashFail"), "1530");
    EXPECT_EQ(city.text("CashOver"), "1530");
    // The counting sound is started once for the whole run of figures, not once per figure.
    int countingPlays = 0;
    for (const auto& r : city.records("sound"))
        countingPlays += r["object"] == "CountingSound" && r["op"] == "play";
    EXPECT_EQ(countingPlays, 1);
}

TEST(UicontrolTest, AWinAdvancesTheLevelAndOnlyEverRaisesTheUnlockKey) {
    struct Case {
        int mode, levels, unlockBefore;
        int levelsAfter, unlockAfter;
        bool rateUs;
    };
    // Unlocking takes the larger of the old value and the new level: in mode 2, winning level 4
    // with 10 stored moves Levels to 5 but keeps the 10, while winning level 7 with 3 stored
    // raises it to 8.
    const Case cases[] = {
        {1, 19, 7, 0, 7, false},  // the last level wraps round, nothing unlocks
        {1, 2, 6, 3, 6, false},   // already open further
        {1, 4, 0, 5, 5, true},    // first win of level 4 opens level 5 (and mode 2)
        {2, 4, 10, 5, 10, true}, {2, 7, 3, 8, 8, true},
        {3, 0, 0, 1, 1, false},  {3, 19, 19, 0, 19, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " level " << c.levels);
        std::string unlock(state::keys::unlockKey(c.mode));
        CityWorld city({{"Mode", c.mode}, {"Levels", c.levels}, {unlock, c.unlockBefore}});
        city.frames(1);
        city.run("call Uicontrol.Game_Complete_panel");
        EXPECT_EQ(city.key("Levels"), c.levelsAfter);
        EXPECT_EQ(city.key(unlock), c.unlockAfter);
        EXPECT_EQ(city.active("RateUsPanel"), c.rateUs);
        // The keys of the other two modes were not set up, so hasKey shows that the win did not
        // write them at all, not even with 0.
        for (int other = 1; other <= 3; ++other) {
            if (other == c.mode) continue;
            EXPECT_FALSE(city.world().prefs().hasKey(state::keys::unlockKey(other)));
        }
        // The whole && expression is the condition of the ?:, so one log line is expected for a
        // mode 3 win, and none when level 19 wraps round.
        EXPECT_EQ(city.logCount("Mode 3 Completed"), c.mode == 3 && c.levels != 19 ? 1 : 0);
    }
}

TEST(UicontrolTest, RateUsWaitsForTheSecondFifthAndEighthLevelUntilRated) {
    struct Case {
        int levels, like;
        bool opens;
    };
    // Levels counts from 0, so 1, 4 and 7 are the second, fifth and eighth level. The level just
    // played decides, not the one the win moves on to: winning level 0 stores 1, yet the panel
    // stays shut.
    const Case cases[] = {{1, 0, true},  {4, 0, true},  {7, 0, true},  {7, 1, false},
                          {1, 1, false}, {0, 0, false}, {2, 0, false}, {8, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.levels << " like " << c.like);
        CityWorld city({{"Mode", 1}, {"Levels", c.levels}, {"like", c.like}});
        city.frames(1);
        city.run("call Uicontrol.Game_Complete_panel");
        EXPECT_EQ(city.active("RateUsPanel"), c.opens);
    }
}

TEST(UicontrolTest, RatingStoresTheLikeAndOpensTheStorePage) {
    CityWorld city({{"Mode", 1}, {"Levels", 1}});
    city.frames(1);
    city.run("call Uicontrol.Game_Complete_panel");
    ASSERT_TRUE(city.active("RateUsPanel"));
    city.run("call Uicontrol.Like_Button");
    EXPECT_EQ(city.key("like"), 1);
    EXPECT_FALSE(city.active("RateUsPanel"));
    auto urls = city.records("url");
    // Stops the test here if the number of records is wrong, since the next line reads the first
    // one.
    ASSERT_EQ(urls.size(), 1u);
    EXPECT_EQ(urls[0]["url"], city.world().links().address("gameStorePage"));

    // Declining needs a city of its own, because the first one has already stored the like and
    // closed its panel.
    CityWorld later({{"Mode", 1}, {"Levels", 1}, {"like", 0}});
    later.frames(1);
    later.run("call Uicontrol.Game_Complete_panel");
    // Removes the sounds of the win, so the one record left must be the click of the button.
    later.world().trace().clearRecords();
    later.run("call Uicontrol.Not_Now_Button");
    EXPECT_FALSE(later.active("RateUsPanel"));
    auto sounds = later.records("sound");
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0]["op"], "one_shot");
    EXPECT_EQ(sounds[0]["clip"], "click");
}

TEST(UicontrolTest, FailAndTimeOverPayOnlyTheCoinsAndLeaveTheLevelAlone) {
    struct Case {
        const char* op;
        int coins, balance;
        const char* panel;
        const char* timeText;
        const char* rewardText;
        std::vector<std::string> ads;
        int lastFigure;
    };
    // The last figure is the old balance plus 10 per coin: 1214 and two coins end at 1234, 60 and
    // four coins at 100. The latter is a single figure, as no step of 100 lies below it.
    const Case cases[] = {
        {"Game_Fail_Panel",
         2,
         1214,
         "FailPanel",
         "TimeFail",
         "RewardFail",
         {"banner 4", "interstitial 0"},
         1234},
        {"Game_Fail_Panel",
         0,
         1000,
         "FailPanel",
         "TimeFail",
         "RewardFail",
         {"banner 4", "interstitial 0"},
         1000},
        {"Time_over_Panel", 4, 60, "TimeOverPanel", "TimeOver", "RewardOver", {}, 100},
        {"Game_Fail_Panel",
         0,
         20,
         "FailPanel",
         "TimeFail",
         "RewardFail",
         {"banner 4", "interstitial 0"},
         20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.op << " with " << c.coins << " coins");
        CityWorld city({{"Mode", 1}, {"Levels", 3}, {"gamescore", c.balance}});
        city.frames(1);
        // With the first frame this makes slightly over 59 s, which has to show as 0:59 and not
        // round up to a minute.
        city.seconds(59);
        for (int i = 0; i < c.coins; ++i) city.run("call Uicontrol.Coins");
        city.world().trace().clearRecords();
        city.run("call Uicontrol." + std::string(c.op));
        EXPECT_THAT(city.errors(), IsEmpty());
        EXPECT_TRUE(city.active(c.panel));
        EXPECT_FALSE(city.active("CompletePanel"));
        EXPECT_FALSE(city.object("RoadCar 0").activeSelf());
        EXPECT_FALSE(city.object("Music").activeSelf());
        EXPECT_EQ(city.world().time().timeScale, 0.0);
        EXPECT_EQ(city.text(c.timeText), "0:59");
        int reward = c.coins * 10;
        EXPECT_EQ(city.text(c.rewardText), std::to_string(reward));
        EXPECT_EQ(city.key("gamescore"), c.balance + reward);
        // As the records were cleared just before the end, a single key record also means that
        // neither the level nor an unlock was written.
        EXPECT_EQ(city.records("key").size(), 1u);  // the balance, written even when unchanged
        EXPECT_EQ(city.key("Levels"), 3);
        EXPECT_FALSE(city.world().prefs().hasKey("unlocklevelnoaero"));
        EXPECT_EQ(city.ads(), c.ads);
        // CashFail can be read for the time-over case too, because the count goes to every end
        // panel's cash text.
        EXPECT_EQ(countUp(city, "CashFail"), countsTo(c.lastFigure));
    }
}

TEST(UicontrolTest, ALevelEndsOnceWhicheverEndComesFirst) {
    struct Case {
        std::vector<std::string> calls;
        const char* panel;
        int balance, levels;
    };
    // No balance is stored, so it starts from 0: two coins pay 20, and a win adds its 500 for 520.
    // A second end that still paid would show up in these sums.
    const Case cases[] = {
        {{"Game_Complete_panel", "Game_Complete_panel", "Game_Fail_Panel", "Time_over_Panel"},
         "CompletePanel",
         520,
         6},
        {{"Game_Fail_Panel", "Game_Fail_Panel", "Game_Complete_panel"}, "FailPanel", 20, 5},
        {{"Time_over_Panel", "Game_Complete_panel", "Game_Fail_Panel"}, "TimeOverPanel", 20, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.calls.front());
        CityWorld city({{"Mode", 1}, {"Levels", 5}});
        city.frames(1);
        city.run("call Uicontrol.Coins");
        city.run("call Uicontrol.Coins");
        city.world().trace().clearRecords();
        for (const auto& op : c.calls) {
            city.run("call Uicontrol." + op);
            // Running frames between the calls makes each later end arrive in a later frame, so
            // the lock has to last beyond the frame of the first end.
            city.frames(2);
        }
        EXPECT_EQ(city.key("gamescore"), c.balance);
        EXPECT_EQ(city.key("Levels"), c.levels);
        int interstitials = 0;
        for (const auto& ad : city.ads()) interstitials += ad == "interstitial 0";
        // At most one rather than exactly one, since running out of time requests no interstitial.
        EXPECT_LE(interstitials, 1);
        for (const char* panel : {"CompletePanel", "FailPanel", "TimeOverPanel"})
            EXPECT_EQ(city.active(panel), std::string(panel) == c.panel) << panel;
    }
}

TEST(UicontrolTest, StartReadsTheBalanceResetsTheSchemeAndFollowsTheMusicSwitch) {
    struct Case {
        int music;
        bool playing;
    };
    // The fixture's music object starts off; an unknown switch value leaves it so.
    const Case cases[] = {{1, true}, {0, false}, {5, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("Music " + std::to_string(c.music));
        CityWorld city({{"Mode", 1}, {"gamescore", 2500}, {"control", 1}, {"Music", c.music}});
        city.frames(1);
        EXPECT_EQ(city.active("Music"), c.playing);
        EXPECT_EQ(city.text("GameScore"), "2500");
        // The city starts with 1 stored, so reading 0 shows that level start overwrites the
        // player's earlier choice.
        EXPECT_EQ(city.key("control"), 0);
        EXPECT_THAT(city.ads(), ElementsAre("banner 2"));
        EXPECT_EQ(game::Uicontrol::inst.get(), &city.hud());
    }
    CityWorld silent({{"Mode", 1}});
    silent.frames(1);
    EXPECT_TRUE(silent.active("Music"));  // music is on unless switched off
}

TEST(UicontrolTest, PlayTimeCountsGameTimeOnly) {
    CityWorld city({{"Mode", 1}});
    city.frames(1);
    city.seconds(10);
    city.world().setTimeScale(0);
    city.seconds(30);
    city.world().setTimeScale(1);
    city.seconds(5);
    // 10 s and 5 s of play plus the first frame. The 30 s at time scale 0 in between must not
    // count.
    EXPECT_NEAR(city.hud().totaltime, 15.0f + 1.0f / 60, 0.01f);
    // Fractions are dropped and the seconds are padded to two digits, while the minutes are not:
    // 5.9 gives 0:05 and 600.2 gives 10:00.
    EXPECT_EQ(game::Uicontrol::playTimeText(125.7f), "2:05");
    EXPECT_EQ(game::Uicontrol::playTimeText(5.9f), "0:05");
    EXPECT_EQ(game::Uicontrol::playTimeText(59.0f), "0:59");
    EXPECT_EQ(game::Uicontrol::playTimeText(600.2f), "10:00");
}

}  // namespace
