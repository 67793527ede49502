/*
 * Takes the player from picking a mode to picking a level and starting it. The chosen mode and
 * level go into the saved preferences, where SetLock reads the mode back to decide which locks to
 * lift. Play_BtnMode leaves for the next scene, whose Next button sets LevelsOpen, so this scene
 * comes back with the level panel showing. Play_Btn starts a held background load kept in
 * operatios, LoadLevelWait follows it until it is ready, and TabButton releases it. Finished
 * rewarded videos raise a saved counter that opens the helicopter mode.
 */
#include "frontend/LevelSelection.h"

#include <algorithm>

#include "frontend/AdPlaces.h"
#include "frontend/HoldAndRelease.h"
#include "platform/ads.h"
#include "platform/links.h"
#include "platform/log.h"
#include "platform/world.h"
#include "state/Keys.h"

namespace game {

namespace keys = state::keys;

engine::Ref<LevelSelection> LevelSelection::inst;

namespace {
constexpr int kLevels = 20;
constexpr int kLastPage = 4;
constexpr int kHeliVideos = 3;     // rewarded videos that open the helicopter mode
constexpr int kHeliAeroLevel = 5;  // or this road-and-air level unlocked
// The highlight is found by position, so it must stay the second child of each level button.
constexpr int kHighlightChild = 1;
}  // namespace

void LevelSelection::describe(engine::ClassBuilder<LevelSelection>& c) {
    c.field("Startbtn", &LevelSelection::Startbtn)
        .field("Loadingimg", &LevelSelection::Loadingimg)
        .field("lockdialog", &LevelSelection::lockdialog)
        .field("StartToContinueBtn", &LevelSelection::StartToContinueBtn)
        .field("modePanel", &LevelSelection::modePanel)
        .field("levelPanel", &LevelSelection::levelPanel)
        .field("startBtnmode", &LevelSelection::startBtnmode)
        .field("helimodebtn", &LevelSelection::helimodebtn)
        .field("helimodelock", &LevelSelection::helimodelock)
        .field("loadingbr", &LevelSelection::loadingbr)
        .field("levelcounter", &LevelSelection::levelcounter)
        .field("levelsets", &LevelSelection::levelsets)
        .field("levelsLock", &LevelSelection::levelsLock)
        .field("clicksorce", &LevelSelection::clicksorce)
        .field("clickclip", &LevelSelection::clickclip)
        .field("videowatchTxt", &LevelSelection::videowatchTxt)
        .field("Music", &LevelSelection::Music)
        .staticField("inst", &LevelSelection::inst)
        .op("ModeSelection", &LevelSelection::ModeSelection)
        .op("Play_BtnMode", &LevelSelection::Play_BtnMode)
        .op("Back_Button", &LevelSelection::Back_Button)
        .op("Level_Selection_btn", &LevelSelection::Level_Selection_btn)
        .op("Play_Btn", &LevelSelection::Play_Btn)
        .op("TabButton", &LevelSelection::TabButton)
        .op("Back_ButtonLevel", &LevelSelection::Back_ButtonLevel)
        .op("Next_Button", &LevelSelection::Next_Button)
        .op("Prev_Button", &LevelSelection::Prev_Button)
        .op("Lock_Button", &LevelSelection::Lock_Button)
        .op("oK", &LevelSelection::oK)
        .op("RewardedvideoMode", &LevelSelection::RewardedvideoMode)
        .op("WatchvideoMode", &LevelSelection::WatchvideoMode)
        .op("PostCard", &LevelSelection::PostCard)
        .op("SetLock", &LevelSelection::SetLock)
        .check([](const LevelSelection& s) -> std::string {
            // SetLock and the page buttons index these arrays by fixed bounds, so the scene must
            // supply exactly 20 locks and five pages.
            if (s.levelsLock.size() != kLevels) return "levelsLock needs one lock per level (20)";
            if (s.levelsets.size() != kLastPage + 1) return "levelsets needs five pages";
            return "";
        });
}

void LevelSelection::onEnable() {
    StartToContinueBtn.setActive(false);
}

void LevelSelection::start() {
    auto& prefs = world().prefs();
    // LevelsOpen is a one-time request: it is cleared as it is read, so a later visit from the
    // main menu starts on the mode panel again.
    if (prefs.getInt(keys::LevelsOpen) == 1) {
        prefs.setInt(keys::LevelsOpen, 0);
        levelPanel.setActive(true);
        modePanel.setActive(false);
    } else {
        levelPanel.setActive(false);
        modePanel.setActive(true);
    }
    world().ads().showBanner(ads::kBannerTopLeft, ads::kBannerType);
    inst = engine::Ref<LevelSelection>(&world(), id());
    videowatchTxt->text = std::to_string(prefs.getInt(keys::HeliModeOpen)) + "/3";
    SetLock();
    // Either condition is enough. The counter stops at 3, so it can be tested for equality, while
    // the unlock index may go past 5.
    if (prefs.getInt(keys::HeliModeOpen) == kHeliVideos ||
        prefs.getInt(keys::UnlockAero) >= kHeliAeroLevel)
        openHeliMode();
    int music = prefs.getInt(keys::Music, keys::MusicDefault);
    if (music == 1) Music.setActive(true);
    if (music == 0) Music.setActive(false);
}

// levelsLock holds the lock objects, so the way to a highlight goes up to the level's button and
// down to its second child.
engine::Object LevelSelection::highlightOf(int level) {
    return levelsLock[level].parent().child(kHighlightChild);
}

// Starts from everything locked and unhighlighted, then lifts locks from level 0 up to the saved
// unlock index. An index of 2 opens levels 0, 1 and 2; an index of 25 stops at level 19.
void LevelSelection::SetLock() {
    for (int i = 0; i < kLevels; ++i) {
        levelsLock[i].setActive(true);
        highlightOf(i).setActive(false);
    }
    std::string_view unlock = keys::unlockKey(world().prefs().getInt(keys::Mode));
    // Without an unlock key for the saved mode every level stays locked, the first included.
    if (unlock.empty()) return;
    // The unlock index is re-read before each test; it never passes the last level.
    for (int a = 0; a <= world().prefs().getInt(unlock) && a < kLevels; ++a) {
        levelsLock[a].setActive(false);
        world().log().line("value" + std::to_string(a));
    }
}

void LevelSelection::openHeliMode() {
    helimodebtn.get<engine::Button>()->interactable = true;
    helimodelock.setActive(false);
}

void LevelSelection::click() {
    clicksorce->playOneShot(clickclip);
}

void LevelSelection::ModeSelection(int32_t index) {
    click();
    startBtnmode.setActive(true);
    world().prefs().setInt(keys::Mode, index);
}

void LevelSelection::Play_BtnMode() {
    world().loadScene(world().sceneIndex() + 1);
    click();
    world().ads().showInterstitial(ads::kAdMob);
}

void LevelSelection::Back_Button() {
    click();
    world().loadScene(world().sceneIndex() - 1);
}

void LevelSelection::Level_Selection_btn(int32_t levelno) {
    for (int i = 0; i < levelsLock.size(); ++i) highlightOf(i).setActive(false);
    highlightOf(levelno).setActive(true);
    world().prefs().setInt(keys::Levels, levelno);
    Startbtn.setActive(true);
    click();
}

void LevelSelection::Play_Btn(const std::string& SceneName) {
    Loadingimg.setActive(true);
    world().ads().hideBanner();
    world().ads().showInterstitial(ads::kAdMob);
    startRoutine(LoadLevelWait(SceneName));
    click();
}

// Runs across frames as a coroutine, so the scene name is taken by value; a reference could
// outlive the caller's string.
engine::Routine LevelSelection::LoadLevelWait(std::string sceneName) {
    operatios = holdAndRelease::begin(world(), sceneName);
    while (!holdAndRelease::over(*operatios)) {
        co_await engine::waitFrame();
        if (loadingbr) loadingbr->fillAmount = holdAndRelease::shown(*operatios);
        if (holdAndRelease::ready(*operatios)) {
            StartToContinueBtn.setActive(true);
            co_return;
        }
    }
}

void LevelSelection::TabButton() {
    // No load exists until Play_Btn has started one, so an earlier tap does nothing.
    if (operatios) operatios->allowSceneActivation = true;
}

void LevelSelection::Back_ButtonLevel() {
    click();
    modePanel.setActive(true);
    levelPanel.setActive(false);
}

void LevelSelection::Next_Button() {
    // Capped at the last page, so a press on page 4 shows 4 again and hides 3. From page 0 the
    // result is 1, so levelcounter - 1 is never negative.
    levelcounter = std::min(levelcounter + 1, kLastPage);
    levelsets[levelcounter].setActive(true);
    levelsets[levelcounter - 1].setActive(false);
    click();
}

void LevelSelection::Prev_Button() {
    levelcounter = std::max(levelcounter - 1, 0);
    levelsets[levelcounter].setActive(true);
    levelsets[levelcounter + 1].setActive(false);
    click();
}

void LevelSelection::Lock_Button() {
    lockdialog.setActive(true);
    click();
}

void LevelSelection::oK() {
    lockdialog.setActive(false);
    click();
}

void LevelSelection::RewardedvideoMode() {
    // The callback holds a Ref and looks the script up when it runs, so a result that arrives
    // after the script is gone is dropped.
    engine::Ref<LevelSelection> self(&world(), id());
    world().ads().showRewarded([self](bool completed, const std::string& advertiser) {
        if (auto* s = self.get())
            s->world().guard(s, "CompleteMethod",
                             [&] { s->CompleteMethod(completed, advertiser); });
    });
}

void LevelSelection::WatchvideoMode() {
    click();
    countVideo();
}

void LevelSelection::PostCard(const std::string& url) {
    world().links().open(url);
}

void LevelSelection::CompleteMethod(bool completed, const std::string& advertiser) {
    world().log().line(ads::rewardedClosedLine(completed, advertiser));
    if (!completed) return;
    countVideo();
}

void LevelSelection::countVideo() {
    auto& prefs = world().prefs();
    // Counts up to 3 and no further, as start compares with exactly 3. From 2 a video stores 3,
    // shows 3/3 and opens the mode; from 3 the counter stands still.
    if (prefs.getInt(keys::HeliModeOpen) <= kHeliVideos - 1) {
        prefs.setInt(keys::HeliModeOpen, prefs.getInt(keys::HeliModeOpen) + 1);
        videowatchTxt->text = std::to_string(prefs.getInt(keys::HeliModeOpen)) + "/3";
    }
    if (prefs.getInt(keys::HeliModeOpen) == kHeliVideos) openHeliMode();
    world().log().line(std::to_string(prefs.getInt(keys::HeliModeOpen)));
}

}  // namespace game
