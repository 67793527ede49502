// The main menu and its settings panel on the shipped scene.
#include "frontend/MainMenu.h"

#include "app/GameScripts.h"
#include "frontend/FrontWorld.h"

namespace {

using fronttest::FrontWorld;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The splash covers the menu, taps included, for its first 1.9 seconds.
constexpr const char* kPastSplash = "wait 2s";

TEST(MainMenuTest, AFreshStartShowsTheSplashOncePerRunWithMusicAndTheTopLeftBanner) {
    FrontWorld game;
    EXPECT_THAT(game.ads(), ElementsAre("initialise", "banner 3"));
    EXPECT_TRUE(game.active("Splash"));
    EXPECT_TRUE(game.active("Music"));
    // Which of the three appears is left open; the sum only demands that exactly one does.
    int promos = 0;
    for (const char* p : {"PromoFlyingCar", "PromoHelicopter", "PromoPoliceCar"})
        promos += game.active(p);
    EXPECT_EQ(promos, 1) << "one promotional object of three";
    // The constructor has already run one frame, so this stops at about 1.82 s, just before the
    // splash ends at 1.9 s. The next 0.2 s passes that point.
    game.seconds(1.8);
    EXPECT_TRUE(game.active("Splash"));
    game.seconds(0.2);
    EXPECT_FALSE(game.active("Splash"));

    // Back to the menu later in the same run: no splash.
    game.script("tap PlayButton\nwait 2\ntap BackButton\nwait 2");
    // Stops here if the taps did not lead back to the menu, since a missing splash in another
    // scene would prove nothing.
    ASSERT_EQ(game.scene(), 0);
    EXPECT_FALSE(game.active("Splash"));
    EXPECT_THAT(game.errors(), IsEmpty());
}

struct MusicCase {
    // The value of the "Music" key before the start.
    int stored;  // -1: absent
    bool playing;
};

class MainMenuMusicTest : public ::testing::TestWithParam<MusicCase> {};

TEST_P(MainMenuMusicTest, FollowsTheMusicKeyAtStart) {
    fronttest::Keys keys;
    // A negative value leaves the key out altogether instead of storing -1, so that row tests a
    // truly missing key.
    if (GetParam().stored >= 0) keys.push_back({"Music", GetParam().stored});
    FrontWorld game(keys);
    EXPECT_EQ(game.active("Music"), GetParam().playing);
}

// 5 leaves the music as the scene has it, which is playing.
INSTANTIATE_TEST_SUITE_P(Keys, MainMenuMusicTest,
                         ::testing::Values(MusicCase{-1, true}, MusicCase{0, false},
                                           MusicCase{1, true}, MusicCase{5, true}));

TEST(MainMenuTest, ExitOpensWithTheRectangleAndOneAppLovinInterstitialAndNotNowCloses) {
    FrontWorld game;
    game.script(kPastSplash);
    // Marked after the splash, so the list below holds only what opening the panel requests, not
    // the start-up banner.
    game.markAds();
    game.script("tap ExitButton\nwait 1");
    EXPECT_TRUE(game.active("ExitPanel"));
    EXPECT_THAT(game.newAds(), ElementsAre("banner 4", "interstitial 6"));
    // Marked again to separate the requests of closing from those of opening; closing brings back
    // banner 3, the one shown at the start.
    game.markAds();
    game.script("tap NotNow\nwait 1");
    EXPECT_FALSE(game.active("ExitPanel"));
    EXPECT_THAT(game.newAds(), ElementsAre("banner 3"));
    game.script("tap ExitButton\nwait 1\ntap Yes\nwait 1");
    // Yes only raises a request on the world, which the test can read because the world itself
    // lives on.
    EXPECT_TRUE(game.world().quitRequested());
}

// Enter (or a pad's A, which is Enter) presses PLAY only while no panel covers it.
TEST(MainMenuTest, EnterReachesPlayOnlyWhileTheExitPanelIsClosed) {
    FrontWorld game;
    game.script(kPastSplash);
    game.script("tap ExitButton\nwait 1");
    ASSERT_TRUE(game.active("ExitPanel"));
    // Press and release each get a frame of their own. The release makes the second call a new
    // press rather than a key still held down.
    auto enter = [&] {
        game.world().input().keyDown(engine::Key::Enter);
        game.frames(1);
        game.world().input().keyUp(engine::Key::Enter);
        game.frames(1);
    };
    enter();
    EXPECT_EQ(game.scene(), 0) << "PLAY behind the exit panel took the key";
    game.script("tap NotNow\nwait 1");
    // The same key now works, which shows that the earlier press failed because of the panel and
    // not because Enter does nothing here.
    enter();
    EXPECT_EQ(game.scene(), 1);
}

TEST(MainMenuTest, PlayLoadsTheSelectionSceneThenClicks) {
    FrontWorld game;
    game.script(kPastSplash);
    game.script("tap PlayButton\nwait 1");
    EXPECT_EQ(game.scene(), 1);
    int clicks = 0;
    // Other sounds may be recorded too, so only the "click" clip is counted. The records outlive
    // the scene change, and one tap must give exactly one click.
    for (const auto& r : game.records("sound")) clicks += r["clip"] == "click";
    EXPECT_EQ(clicks, 1);
}

TEST(MainMenuTest, LinksOpenTheirAddresses) {
    FrontWorld game;
    game.script(kPastSplash);
    game.script(
        "tap RateUs\nwait 1\ntap MoreGames\nwait 1\ntap Privacy\nwait 1\n"
        "tap Promo1\nwait 1\ntap Promo4\nwait 1");
    std::vector<std::string> urls;
    for (const auto& r : game.records("url")) urls.push_back(r["url"]);
    auto& links = game.world().links();
    // Compared with the world's own link table by name, so a changed address needs no change here.
    // The list follows the order of the taps.
    EXPECT_THAT(urls,
                ElementsAre(links.address("gameStorePage"), links.address("developerStorePage"),
                            links.address("privacyPolicyPage"), links.address("promoStorePage1"),
                            links.address("promoStorePage4")));
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // test for the prefix.
    EXPECT_EQ(links.address("gameStorePage").rfind("market://", 0), 0u)
        << "the rate-us link opens the store app";
}

TEST(SettingTest, AFreshPanelShowsMusicOnAndSoundOnAndMovesTheBanner) {
    FrontWorld game;
    game.script(kPastSplash);
    // Not marked again in this test, so the list checked after Ok covers both the opening and the
    // closing of the panel.
    game.markAds();
    game.script("tap SettingsButton\nwait 1");
    EXPECT_TRUE(game.active("SettingPanel"));
    EXPECT_TRUE(game.active("MusicOn"));
    EXPECT_FALSE(game.active("MusicOff"));
    EXPECT_TRUE(game.active("SoundOn"));
    EXPECT_FALSE(game.active("SoundOff"));
    EXPECT_TRUE(game.active("Music"));

    // The visible button shows the current state, and tapping it switches to the other one:
    // MusicOn turns the music off.
    game.script("tap MusicOn\nwait 1\ntap SoundOn\nwait 1");
    EXPECT_EQ(game.key("Music", -1), 0);
    EXPECT_FALSE(game.active("Music")) << "the music stops at once";
    EXPECT_TRUE(game.active("MusicOff"));
    // The two keys run in opposite directions: "Music" 0 means off, while "As" 1 means muted.
    EXPECT_EQ(game.key("As", -1), 1);
    EXPECT_TRUE(game.active("SoundOff"));
    EXPECT_TRUE(game.world().soundMuted()) << "SOUND OFF silences the game";

    game.script("tap Ok\nwait 1");
    EXPECT_FALSE(game.active("SettingPanel"));
    EXPECT_THAT(game.newAds(), ElementsAre("banner 4", "banner 3"));

    // The next scene starts with the music off as well.
    game.script("tap PlayButton\nwait 2");
    EXPECT_FALSE(game.active("Music"));
    EXPECT_TRUE(game.world().soundMuted());
}

TEST(SettingTest, TheSavedSoundSwitchSilencesTheGameFromItsStart) {
    for (int saved : {0, 1}) {
        // A bare world with no scene loaded, so the mute state can come only from
        // applySoundSetting reading the saved key.
        engine::World world{engine::WorldConfig{}};
        world.prefs().setInt("As", saved);
        game::applySoundSetting(world);
        EXPECT_EQ(world.soundMuted(), saved == 1) << "As " << saved;
    }
    FrontWorld game({{"As", 1}});
    game.script(kPastSplash);
    game.script("tap SettingsButton\nwait 1");
    // Muted by hand first, so that the sound coming back below has to be the work of the tap.
    game.world().setSoundMuted(true);
    game.script("tap SoundOff\nwait 1");
    EXPECT_EQ(game.key("As", -1), 0);
    EXPECT_FALSE(game.world().soundMuted()) << "SOUND ON brings it back";
}

TEST(SettingTest, TheGraphicsSwitchShowsTheStoredChoiceAndStoresTheOther) {
    FrontWorld game;
    game.script(kPastSplash);
    game.script("tap SettingsButton\nwait 1");
    EXPECT_TRUE(game.active("GraphicsHigh")) << "high by default";
    EXPECT_FALSE(game.active("GraphicsLow"));

    game.script("tap GraphicsHigh\nwait 1");
    // 0 is stored for low and 1 for high. The fallback of -1 proves that the key was written, as a
    // fresh game shows high without it.
    EXPECT_EQ(game.key("graphics", -1), 0);
    EXPECT_TRUE(game.active("GraphicsLow"));
    EXPECT_FALSE(game.active("GraphicsHigh"));

    // Shown again, the panel reads the stored choice; low goes back to high.
    game.script("tap Ok\nwait 1\ntap SettingsButton\nwait 1");
    EXPECT_TRUE(game.active("GraphicsLow"));
    game.script("tap GraphicsLow\nwait 1");
    EXPECT_EQ(game.key("graphics", -1), 1);
    EXPECT_TRUE(game.active("GraphicsHigh"));
}

TEST(SettingTest, ASocialPageIsPaidOnceAtTheNextGarageCoinDisplay) {
    FrontWorld game;
    game.script(kPastSplash);
    // Tapped twice to show that a second visit earns nothing more: the key stays 1 and the garage
    // still pays a single 500.
    game.script("tap SettingsButton\nwait 1\ntap Facebook\nwait 1\ntap Facebook\nwait 1");
    EXPECT_EQ(game.key("FB"), 1);
    EXPECT_EQ(game.key("gamescore"), 0) << "nothing is paid before the garage";
    // The panel has to close first, because toGarage begins with a tap on the menu's PLAY button.
    game.script("tap Ok\nwait 1");
    game.toGarage(1);
    EXPECT_EQ(game.key("gamescore"), 500);
    // Set along with the payment; FB stays 1, so this second key is what can tell a paid visit
    // from an unpaid one.
    EXPECT_EQ(game.key("FB_OK"), 1);
    EXPECT_EQ(game.text("Total"), "500");
    // Leaves the garage and enters it again, giving the coin display a second chance to pay.
    game.script("tap BackButton\nwait 2\ntap Mode1Button\nwait 1\ntap ModePlay\nwait 2");
    // Without really being back in the garage, an unchanged score would not show that the payment
    // happens once.
    ASSERT_EQ(game.scene(), 2);
    EXPECT_EQ(game.key("gamescore"), 500) << "paid once";
}

}  // namespace
