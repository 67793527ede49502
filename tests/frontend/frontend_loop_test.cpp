// The whole loop on the shipped game, headless from a fresh save: menu, mode, garage, level,
// loading, a won level of road and air, the end panel, and back to the menu; with every ad
// request where the game places it.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "frontend/FrontWorld.h"

namespace {

using fronttest::FrontWorld;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The taps README gives for a fresh start to level 1 of road and air.
constexpr const char* kToLevelOne = R"(wait 2s
tap PlayButton
wait 2
tap Mode1Button
wait 1
tap ModePlay
wait 2
ads close
tap GoButton
wait 2
tap Level1
wait 1
tap LevelPlay
wait 10
ads close
tap TapToContinue
wait 2)";

// One world carries the whole trip, since the later checks depend on keys and ad requests left by
// the earlier scenes. A scene check that fails ends the test at once, as the taps that follow
// would miss their buttons.
TEST(FrontendLoopTest, AFreshSaveGoesFromTheMenuToAWonLevelAndBack) {
    FrontWorld game;
    game.script(kToLevelOne);
    ASSERT_EQ(game.world().sceneName(), "City") << game.logText();
    EXPECT_EQ(game.key("Mode"), 1);
    // Levels are stored from zero: the button named Level1 stores 0.
    EXPECT_EQ(game.key("Levels"), 0);
    EXPECT_EQ(game.key("aero_cars"), 0);
    EXPECT_THAT(game.ads(),
                ElementsAre("initialise", "banner 3",                    // main menu
                            "initialise", "banner 3", "interstitial 0",  // mode confirmed
                            "initialise", "banner 3",                    // garage
                            "initialise", "banner 3",                    // level panel
                            "hide_banner", "interstitial 0",             // level chosen
                            "banner 2"));                                // HUD starts

    // Level 0 is won by driving up the avenue.
    game.run("axis Vertical 1");
    auto& hud = game.hud();
    // The drive is capped at 60 * 60 = 3600 frames, one minute at 60 frames a second, so a car
    // that gets stuck ends in the assertion below and not in an endless loop.
    for (int i = 0; i < 60 * 60 && !hud.gamecompletepanel.activeInScene(); ++i) game.frames(1);
    ASSERT_TRUE(hud.gamecompletepanel.activeInScene());
    game.run("axis Vertical 0");
    // The panel is already up, so the mark is set and the panel is called a second time to show
    // that a repeat requests nothing.
    game.markAds();
    game.run("call Uicontrol.Game_Complete_panel");
    EXPECT_THAT(game.newAds(), IsEmpty()) << "the level-complete interstitial comes once";
    // Kept in a variable so that both iterators of the range below belong to the same list.
    auto all = game.ads();
    EXPECT_THAT(std::vector<std::string>(all.end() - 2, all.end()),
                ElementsAre("banner 4", "interstitial 0"));
    // 500 for the win plus 10 coins at 10 each gives 600.
    EXPECT_EQ(game.key("gamescore"), 600);
    // Winning level 0 raises the highest open index to 1, which the lock signs confirm at the end:
    // 0 and 1 are open, 2 is still locked.
    EXPECT_EQ(game.key("unlocklevelnoaero"), 1);
    EXPECT_EQ(game.key("Levels"), 1);

    // Home: network 4, then the menu without its splash, and level 1 open next time.
    game.script("ads close\nwait 200\ntap Home\nwait 2");
    ASSERT_EQ(game.scene(), 0) << game.logText();
    ASSERT_EQ(game.scene(), 0);
    auto after = game.ads();
    // The menu's own start adds two requests, initialise and banner 3, so the interstitial asked
    // for on the way home is third from the end.
    EXPECT_EQ(after[after.size() - 3], "interstitial 4");
    EXPECT_FALSE(game.active("Splash"));
    game.script("tap PlayButton\nwait 2\ntap Mode1Button\nwait 1\ntap ModePlay\nwait 2");
    game.script("tap GoButton\nwait 2");
    auto& s = game.selection();
    EXPECT_FALSE(s.levelsLock[0].activeSelf());
    EXPECT_FALSE(s.levelsLock[1].activeSelf());
    EXPECT_TRUE(s.levelsLock[2].activeSelf());
    EXPECT_THAT(game.errors(), IsEmpty());
}

TEST(FrontendLoopTest, TheHelicopterModeOpensByVideosAndPlaysItsFirstLevel) {
    FrontWorld game;
    game.script("wait 2s\ntap PlayButton\nwait 2\nads rewarded complete");
    // The completed outcome was set once in the script above and holds for all three videos. The
    // mode button is tapped only after the third.
    for (int i = 0; i < 3; ++i) game.script("tap HeliVideo\nwait 2");
    game.script(
        "tap Mode2Button\nwait 1\ntap ModePlay\nwait 2\ntap GoButton\nwait 2\n"
        "tap Level1\nwait 1\ntap LevelPlay\nwait 10\ntap TapToContinue\nwait 2");
    ASSERT_EQ(game.world().sceneName(), "City") << game.logText();
    EXPECT_EQ(game.key("Mode"), 2);
    EXPECT_EQ(game.key("heli_cars"), 0);
    EXPECT_EQ(game.key("heli_vehicle0lock"), 1);
    // The chase begins in the car, so the test lets a little over four seconds pass before it
    // looks for the helicopter.
    game.seconds(4.05);
    EXPECT_TRUE(game.gc().chosenHelicopter().activeInScene()) << "the car became the helicopter";
    EXPECT_TRUE(game.active("OK")) << "the briefing waits for its OK";
    EXPECT_THAT(game.errors(), IsEmpty());
}

TEST(FrontendLoopTest, TheTimeOverPanelAsksForNoAdvertisement) {
    // The stored keys and the start in scene 1 bring up the level panel directly, which skips the
    // menu, the mode choice and the garage.
    FrontWorld game({{"LevelsOpen", 1}, {"Mode", 1}}, 1);
    game.script("tap Level1\nwait 1\ntap LevelPlay\nwait 10\ntap TapToContinue\nwait 2");
    ASSERT_EQ(game.world().sceneName(), "City");
    // Marked after the level has loaded, so that the requests made on the way in do not count
    // against the panel.
    game.markAds();
    game.script("call Uicontrol.Time_over_Panel\nwait 5");
    EXPECT_TRUE(game.hud().timecompletepanel.activeInScene());
    EXPECT_THAT(game.newAds(), IsEmpty());
}

TEST(FrontendLoopTest, TheCommittedScenesAreWhatTheGeneratorWrites) {
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time out of each other's folder, and the
    // removal below clears leftovers, which could otherwise pass for new output.
    fs::path out = fs::temp_directory_path() / ("frontgen_" + std::to_string(::getpid()));
    fs::remove_all(out);
    fs::path source = fs::path(PURSUIT_CONTENT_DIR).parent_path();
    // The quotes keep paths with spaces in one piece. Only standard output is dropped, so the
    // generator's error messages still reach the test log.
    std::string cmd = "python3 '" + (source / "tools/frontgen/frontgen.py").string() + "' --out '" +
                      out.string() + "' > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    auto read = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    // The comparison is made inside EXPECT_TRUE so that a mismatch prints the scene's name and the
    // remedy instead of two whole files.
    for (const char* scene : {"MainMenu.json", "Selection.json", "Garage.json"})
        EXPECT_TRUE(read(out / "scenes" / scene) ==
                    read(fs::path(PURSUIT_CONTENT_DIR) / "scenes" / scene))
            << scene << " differs from the generator's output: run tools/frontgen/frontgen.py";
    fs::remove_all(out);
}

}  // namespace
