#include "hud/Uicontrol.h"

#include <fmt/format.h>

#include "level/GameControl.h"
#include "platform/world.h"
#include "state/Keys.h"
#include "state/Names.h"

namespace game {

namespace keys = state::keys;

engine::Ref<Uicontrol> Uicontrol::inst;

namespace {
constexpr int kRewardPerCoin = 10;
constexpr int kWinBonus = 500;
constexpr int kCountStep = 100;
constexpr double kCountPause = 0.01;  // real seconds between count-up passes
constexpr int kLastLevel = 19;
constexpr int kRateUsLevels[] = {1, 4, 7};

// Ad requests of the end panels.
constexpr int kBannerTopRight = 2;
constexpr int kBannerRectangle = 4;
constexpr int kBannerType = 0;
constexpr int kAdMob = 0;
}  // namespace

void Uicontrol::describe(engine::ClassBuilder<Uicontrol>& c) {
    c.field("IsUp", &Uicontrol::IsUp)
        .field("IsDown", &Uicontrol::IsDown)
        .field("IsRight", &Uicontrol::IsRight)
        .field("IsLeft", &Uicontrol::IsLeft)
        .field("gamecompletepanel", &Uicontrol::gamecompletepanel)
        .field("gameoverpanel", &Uicontrol::gameoverpanel)
        .field("timecompletepanel", &Uicontrol::timecompletepanel)
        .field("pausepanel", &Uicontrol::pausepanel)
        .field("rateuspanel", &Uicontrol::rateuspanel)
        .field("pause2pennel", &Uicontrol::pause2pennel)
        .field("pause3pennel", &Uicontrol::pause3pennel)
        .field("joybase", &Uicontrol::joybase)
        .field("joystick", &Uicontrol::joystick)
        .field("left", &Uicontrol::left)
        .field("right", &Uicontrol::right)
        .field("up", &Uicontrol::up)
        .field("down", &Uicontrol::down)
        .field("level", &Uicontrol::level)
        .field("score", &Uicontrol::score)
        .field("checkpoints", &Uicontrol::checkpoints)
        .field("coins", &Uicontrol::coins)
        .field("displayScore", &Uicontrol::displayScore)
        .field("counttrue", &Uicontrol::counttrue)
        .field("totaltime", &Uicontrol::totaltime)
        .staticField("inst", &Uicontrol::inst)
        .field("gamescoretext", &Uicontrol::gamescoretext)
        .field("timetextcom", &Uicontrol::timetextcom)
        .field("timetextfail", &Uicontrol::timetextfail)
        .field("timetextover", &Uicontrol::timetextover)
        .field("totalcashcom", &Uicontrol::totalcashcom)
        .field("totalcashfail", &Uicontrol::totalcashfail)
        .field("totalcashover", &Uicontrol::totalcashover)
        .field("totalrewardcom", &Uicontrol::totalrewardcom)
        .field("totalrewardfail", &Uicontrol::totalrewardfail)
        .field("totalrewardover", &Uicontrol::totalrewardover)
        .field("Music", &Uicontrol::Music)
        .field("clickbutton", &Uicontrol::clickbutton)
        .field("counting", &Uicontrol::counting)
        .field("clikbtn", &Uicontrol::clikbtn)
        .field("onetimefail", &Uicontrol::onetimefail)
        .field("onetimecomp", &Uicontrol::onetimecomp)
        .op("Game_Complete_panel", &Uicontrol::Game_Complete_panel)
        .op("Game_Fail_Panel", &Uicontrol::Game_Fail_Panel)
        .op("Time_over_Panel", &Uicontrol::Time_over_Panel)
        .op("Like_Button", &Uicontrol::Like_Button)
        .op("Not_Now_Button", &Uicontrol::Not_Now_Button)
        .op("Coins", &Uicontrol::Coins)
        .op("Checkpoints", &Uicontrol::Checkpoints);
}

std::string Uicontrol::playTimeText(float seconds) {
    int s = static_cast<int>(seconds);
    return fmt::format("{}:{}", s / 60, s % 60);
}

// Registered as soon as the HUD exists, so that pickups starting before it still reach
// this level's controller rather than the last scene's.
void Uicontrol::awake() { inst = engine::Ref<Uicontrol>(&world(), id()); }

void Uicontrol::start() {
    auto& prefs = world().prefs();
    world().ads().showBanner(kBannerTopRight, kBannerType);
    inst = engine::Ref<Uicontrol>(&world(), id());
    level = prefs.getInt(keys::Levels);
    score = prefs.getInt(keys::GameScore);
    gamescoretext->text = std::to_string(score);
    displayScore = 0;
    checkpoints = 0;
    coins = 0;
    prefs.setInt(keys::Control, 0);
    onetimefail = true;
    onetimecomp = true;
    int music = prefs.getInt(keys::Music, keys::MusicDefault);
    if (music == 1) Music.setActive(true);
    if (music == 0) Music.setActive(false);
}

void Uicontrol::update() { totaltime += static_cast<float>(time().deltaTime); }

void Uicontrol::Coins() { ++coins; }

void Uicontrol::Checkpoints() { ++checkpoints; }

// Every kind of player vehicle goes off, whatever the mode.
void Uicontrol::stopPlayer() {
    auto& gc = *GameControl::inst;
    gc.Roadcars[gc.vec].setActive(false);
    gc.helicontroller[gc.vec].setActive(false);
    gc.chasecarController[gc.vec].setActive(false);
    gc.flying[gc.vec].setActive(false);
}

// A level ends once: the first of the three end operations does its whole work; any
// later end call in the same level does nothing, so no reward is paid twice and no
// level is unlocked twice.
bool Uicontrol::beginEnd() {
    if (ended_) return false;
    ended_ = true;
    return true;
}

void Uicontrol::Game_Complete_panel() {
    if (!beginEnd()) return;
    auto& prefs = world().prefs();
    stopPlayer();
    Music.setActive(false);
    for (int rateLevel : kRateUsLevels)
        if (prefs.getInt(keys::Levels) == rateLevel && prefs.getInt(keys::Like) != 1)
            rateuspanel.setActive(true);
    world().log().line(onetimecomp ? "True" : "False");
    if (onetimecomp) {
        world().ads().showBanner(kBannerRectangle, kBannerType);
        world().ads().showInterstitial(kAdMob);
        onetimecomp = false;
    }
    gamecompletepanel.setActive(true);
    timetextcom->text = playTimeText(totaltime);
    world().setTimeScale(0);
    int reward = coins * kRewardPerCoin + kWinBonus;
    score += reward;
    prefs.setInt(keys::GameScore, score);
    startRoutine(ScoreUpdater());
    gamescoretext->text = std::to_string(prefs.getInt(keys::GameScore));
    totalrewardcom->text = std::to_string(reward);

    // Unlock: advance the saved level and open it in the mode's level panel.
    int levels = prefs.getInt(keys::Levels);
    if (levels < level) return;
    world().log().line("Dive In code .....!!!!");
    if (levels == kLastLevel) {
        prefs.setInt(keys::Levels, 0);
        return;
    }
    int mode = prefs.getInt(keys::Mode);
    std::string_view unlockKey = keys::unlockKey(mode);
    if (unlockKey.empty()) return;
    int next = levels + 1;
    prefs.setInt(keys::Levels, next);
    if (next >= prefs.getInt(unlockKey)) prefs.setInt(unlockKey, next);
    if (mode == 3) world().log().line("Mode 3 Completed");
}

void Uicontrol::Game_Fail_Panel() {
    if (!beginEnd()) return;
    auto& prefs = world().prefs();
    stopPlayer();
    Music.setActive(false);
    gameoverpanel.setActive(true);
    world().setTimeScale(0);
    timetextfail->text = playTimeText(totaltime);
    int reward = coins * kRewardPerCoin;
    score += reward;
    prefs.setInt(keys::GameScore, score);
    startRoutine(ScoreUpdater());
    gamescoretext->text = std::to_string(prefs.getInt(keys::GameScore));
    totalrewardfail->text = std::to_string(reward);
    if (onetimefail) {
        world().ads().showBanner(kBannerRectangle, kBannerType);
        world().ads().showInterstitial(kAdMob);
        onetimefail = false;
    }
}

void Uicontrol::Time_over_Panel() {
    if (!beginEnd()) return;
    auto& prefs = world().prefs();
    stopPlayer();
    Music.setActive(false);
    timecompletepanel.setActive(true);
    world().setTimeScale(0);
    timetextover->text = playTimeText(totaltime);
    int reward = coins * kRewardPerCoin;
    score += reward;
    prefs.setInt(keys::GameScore, score);
    startRoutine(ScoreUpdater());
    gamescoretext->text = std::to_string(prefs.getInt(keys::GameScore));
    totalrewardover->text = std::to_string(reward);
}

// Counts the balance up on the end panels in real time, since the game is frozen.
engine::Routine Uicontrol::ScoreUpdater() {
    for (;;) {
        if (displayScore < world().prefs().getInt(keys::GameScore)) {
            displayScore += kCountStep;
            std::string figure = std::to_string(displayScore);
            totalcashfail->text = figure;
            totalcashcom->text = figure;
            totalcashover->text = figure;
            if (!counttrue) {
                counting->play();
                counttrue = true;
            }
        } else {
            counting->stop();
        }
        co_await engine::waitRealSeconds(kCountPause);
    }
}

void Uicontrol::Like_Button() {
    world().prefs().setInt(keys::Like, 1);
    rateuspanel.setActive(false);
    world().links().openNamed(state::links::GameStorePage);
}

void Uicontrol::Not_Now_Button() {
    rateuspanel.setActive(false);
    clickbutton->playOneShot(clikbtn);
}

}  // namespace game
