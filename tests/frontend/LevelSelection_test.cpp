// The mode panel and the level panel of the shipped selection scene.
#include "frontend/LevelSelection.h"

#include "frontend/FrontWorld.h"
#include "platform/ui.h"

namespace {

using fronttest::FrontWorld;
using fronttest::Keys;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Index of the selection scene. Starting there skips the main menu; the garage is 2 and the City
// level is 3 in the checks below.
constexpr int kSelection = 1;

// True needs both signs at once, a button that takes taps and a hidden lock. A false result
// therefore says only that at least one of them still marks the mode as closed.
bool heliModeOpen(FrontWorld& game) {
    return game.object("Mode2Button").get<engine::Button>()->interactable &&
           !game.selection().helimodelock.activeSelf();
}

// Level indexes from zero, in ascending order, whose lock object is switched off. The order lets
// the tests compare whole lists with ElementsAre.
std::vector<int> openLevels(FrontWorld& game) {
    std::vector<int> open;
    auto& s = game.selection();
    for (int i = 0; i < s.levelsLock.size(); ++i)
        if (!s.levelsLock[i].activeSelf()) open.push_back(i);
    return open;
}

TEST(LevelSelectionTest, AFreshInstallOpensOnTheModePanelWithOnlyLevelZeroOpen) {
    FrontWorld game({}, kSelection);
    EXPECT_TRUE(game.active("ModePanel"));
    EXPECT_FALSE(game.active("LevelPanel"));
    EXPECT_EQ(game.selection().videowatchTxt->text, "0/3");
    EXPECT_FALSE(heliModeOpen(game));
    EXPECT_FALSE(game.active("ModePlay"));
    EXPECT_THAT(game.ads(), ElementsAre("initialise", "banner 3"));
    EXPECT_TRUE(game.active("Music"));

    game.script("tap Mode1Button\nwait 1");
    EXPECT_EQ(game.key("Mode"), 1);
    EXPECT_TRUE(game.active("ModePlay"));
    // Recomputes the locks now that the tap has stored Mode 1; without a valid mode no level
    // counts as open, as the next test shows.
    game.script("call LevelSelection.SetLock");
    EXPECT_THAT(openLevels(game), ElementsAre(0));
    // Drops the start-up requests from view, so front() below is the first request caused by the
    // tap.
    game.markAds();
    game.script("tap ModePlay\nwait 1");
    EXPECT_EQ(game.scene(), 2);
    EXPECT_EQ(game.newAds().front(), "interstitial 0");
    EXPECT_THAT(game.errors(), IsEmpty());
}

TEST(LevelSelectionTest, OpenLevelsFollowTheUnlockKeyOfTheChosenMode) {
    // The two unlock keys differ on purpose. Mode 2 must read the heli key, giving 0 to 6; reading
    // the aero key would give only 0 to 2.
    FrontWorld game({{"Mode", 2}, {"unlocklevelnoheli", 6}, {"unlocklevelnoaero", 2}}, kSelection);
    EXPECT_THAT(openLevels(game), ElementsAre(0, 1, 2, 3, 4, 5, 6));
    game.script("key Mode 7\ncall LevelSelection.SetLock");
    EXPECT_THAT(openLevels(game), IsEmpty()) << "no mode, no open level";
}

struct VideoCase {
    const char* outcome;
    // Taps on the video button, which can exceed the videos played: of four taps in the third row,
    // the last finds no button and played stays 3.
    int videos;
    const char* counter;
    int stored;  // "helimodeopen" afterwards
    bool open;
    int played;  // videos shown: the button goes once the mode is open
};

class HeliVideoTest : public ::testing::TestWithParam<VideoCase> {};

TEST_P(HeliVideoTest, RewardedVideosCountTowardsTheHelicopterMode) {
    const auto& c = GetParam();
    FrontWorld game({}, kSelection);
    // Fixes how the rewarded videos end, so it has to run before the first tap.
    game.run(std::string("ads rewarded ") + c.outcome);
    for (int i = 0; i < c.videos; ++i) game.script("tap HeliVideo\nwait 2");
    EXPECT_EQ(game.selection().videowatchTxt->text, c.counter);
    EXPECT_EQ(heliModeOpen(game), c.open) << "at once, in the same scene";
    // The completed flag is part of the text searched for, so the abandon row counts three "False"
    // lines rather than passing on a lack of "True" ones.
    EXPECT_EQ(game.logCount(std::string("Closed rewarded from: AdMob -> Completed ") +
                            (std::string(c.outcome) == "complete" ? "True" : "False")),
              c.played);
    EXPECT_EQ(game.key("helimodeopen"), c.stored);
    EXPECT_EQ(game.active("HeliVideo"), !c.open) << "no video to watch for an open mode";
}

// The rows sit around the threshold of three: two videos leave the mode closed, the third opens
// it, a fourth tap changes nothing. Abandoned videos add nothing to the counter or the key, and
// the button stays.
INSTANTIATE_TEST_SUITE_P(Videos, HeliVideoTest,
                         ::testing::Values(VideoCase{"complete", 2, "2/3", 2, false, 2},
                                           VideoCase{"complete", 3, "3/3", 3, true, 3},
                                           VideoCase{"complete", 4, "3/3", 3, true, 3},
                                           VideoCase{"abandon", 3, "0/3", 0, false, 3}));

struct ProgressCase {
    // Highest open level as a zero-based index, so 5 means the sixth level has been reached.
    int aeroUnlock;
    int videos;
    bool open;
};

class HeliProgressTest : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(HeliProgressTest, TheSixthRoadAndAirLevelOrThreeVideosOpenTheHelicopterMode) {
    FrontWorld game(
        {{"unlocklevelnoaero", GetParam().aeroUnlock}, {"helimodeopen", GetParam().videos}},
        kSelection);
    EXPECT_EQ(heliModeOpen(game), GetParam().open);
    // An open mode must also accept the choice, so the tap has to store Mode 2.
    if (GetParam().open) {
        game.script("tap Mode2Button\nwait 1");
        EXPECT_EQ(game.key("Mode"), 2);
    }
}

// The first row is one short on both routes, 4 levels and 2 videos, and stays closed: the two do
// not add up. The others meet one route alone, and 19 shows that going past the threshold keeps
// the mode open.
INSTANTIATE_TEST_SUITE_P(Progress, HeliProgressTest,
                         ::testing::Values(ProgressCase{4, 2, false}, ProgressCase{5, 0, true},
                                           ProgressCase{19, 0, true}, ProgressCase{0, 3, true}));

TEST(LevelSelectionTest, LevelsOpenOpensTheLevelPanelOnce) {
    FrontWorld game({{"LevelsOpen", 1}, {"Mode", 1}}, kSelection);
    EXPECT_TRUE(game.active("LevelPanel"));
    EXPECT_FALSE(game.active("ModePanel"));
    // The flag is used up when the scene reads it. The fallback of -1 tells a stored 0 from a
    // missing key.
    EXPECT_EQ(game.key("LevelsOpen", -1), 0);
    game.script("scene 1\nwait 1");
    EXPECT_TRUE(game.active("ModePanel"));
    EXPECT_FALSE(game.active("LevelPanel"));
}

TEST(LevelSelectionTest, LevelPagesStopAtTheFirstAndTheLast) {
    FrontWorld game({{"LevelsOpen", 1}, {"Mode", 1}}, kSelection);
    auto& s = game.selection();
    // Collects all active pages, not just the first, so two pages shown together would fail the
    // checks.
    auto shown = [&] {
        std::vector<int> out;
        for (int p = 0; p < s.levelsets.size(); ++p)
            if (s.levelsets[p].activeSelf()) out.push_back(p);
        return out;
    };
    game.script("tap PrevButton\nwait 1");
    EXPECT_EQ(s.levelcounter, 0);
    EXPECT_THAT(shown(), ElementsAre(0));
    // Two taps more than the four needed to get from page 0 to page 4. The single step back to 3
    // below shows that the surplus taps were not counted.
    for (int i = 0; i < 6; ++i) game.script("tap NextButton\nwait 1");
    EXPECT_EQ(s.levelcounter, 4);
    EXPECT_THAT(shown(), ElementsAre(4));
    game.script("tap PrevButton\nwait 1");
    EXPECT_EQ(s.levelcounter, 3);
    EXPECT_THAT(shown(), ElementsAre(3));
}

TEST(LevelSelectionTest, PickingALevelHighlightsOnlyItAndALockOpensTheNotice) {
    FrontWorld game({{"LevelsOpen", 1}, {"Mode", 1}, {"unlocklevelnoaero", 7}}, kSelection);
    auto& s = game.selection();
    game.script(
        "call LevelSelection.Level_Selection_btn 3\ncall LevelSelection.Level_Selection_btn 7");
    int lit = 0;
    // The highlight is child 1 of the lock's parent. Summing over all 20 levels catches a
    // highlight left on level 3 after 7 is picked.
    for (int i = 0; i < 20; ++i) lit += s.levelsLock[i].parent().child(1).activeSelf();
    EXPECT_EQ(lit, 1);
    EXPECT_TRUE(s.levelsLock[7].parent().child(1).activeSelf());
    EXPECT_EQ(game.key("Levels"), 7);
    EXPECT_TRUE(game.active("LevelPlay"));

    // Button names count from one and indexes from zero, so Level9 is index 8, the first one
    // locked when the unlock key is 7. Two page turns bring it into view, and the refused tap must
    // leave the choice at 7.
    game.script("tap NextButton\nwait 1\ntap NextButton\nwait 1\ntap Level9\nwait 1");
    EXPECT_TRUE(game.active("LockDialog")) << "level 9 is locked";
    EXPECT_EQ(game.key("Levels"), 7);
    game.script("tap Ok\nwait 1");
    EXPECT_FALSE(game.active("LockDialog"));
}

TEST(LevelSelectionTest, PlayHidesTheBannerAndHoldsTheLevelUntilTheTap) {
    FrontWorld game({{"LevelsOpen", 1}, {"Mode", 1}}, kSelection);
    game.markAds();
    game.script("tap Level1\nwait 1\ntap LevelPlay\nwait 1");
    // The order matters: the banner goes before the interstitial is asked for.
    EXPECT_THAT(game.newAds(), ElementsAre("hide_banner", "interstitial 0"));
    EXPECT_TRUE(game.active("LoadingOverlay"));
    EXPECT_FALSE(game.active("TapToContinue")) << "not before a frame has passed";
    EXPECT_TRUE(game.active("Loading"));
    // Two seconds of frames with no tap, enough for the level to finish loading, so only the
    // missing tap can be holding it.
    game.frames(120);
    EXPECT_EQ(game.scene(), kSelection) << "held while nobody taps";
    EXPECT_TRUE(game.active("TapToContinue"));
    EXPECT_FALSE(game.active("Loading")) << "the overlay says READY once the level waits";
    EXPECT_TRUE(game.active("Ready"));
    EXPECT_FLOAT_EQ(game.selection().loadingbr->fillAmount, 1.0f);
    game.script("tap TapToContinue\nwait 2");
    EXPECT_EQ(game.scene(), 3);
    EXPECT_EQ(game.world().sceneName(), "City");
}

}  // namespace
