#include "hud/Uicontrol.h"

#include <fmt/format.h>

#include <algorithm>

#include "hud/FailReason.h"
#include "level/FlyingScheme.h"
#include "level/GameControl.h"
#include "level/ScriptCalls.h"
#include "platform/kits.h"
#include "platform/world.h"
#include "state/Keys.h"
#include "state/LogLines.h"
#include "state/Names.h"
#include "state/Scenes.h"

namespace game {

namespace logs = state::log;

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
constexpr int kNetwork4 = 4;

// Plates of the steering choices: the one in use in the amber accent.
constexpr glm::vec4 kChoiceLit{1.0f, 0.68f, 0.12f, 1.0f};
constexpr glm::vec4 kChoiceDim{0.17f, 0.2f, 0.27f, 0.92f};

// Every way back to play leaves the sound a little below full.
constexpr float kPlayVolume = 0.8f;
}  // namespace

// Binds fields and operations to text names; a renamed member should keep its string for whatever
// looks it up by name. The flag ended_ is not registered.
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
        .field("failreasontext", &Uicontrol::failreasontext)
        .field("messages", &Uicontrol::messages)
        .field("steeringchoices", &Uicontrol::steeringchoices)
        .field("cruiseslider", &Uicontrol::cruiseslider)
        .op("Cruise", &Uicontrol::Cruise)
        .op("Game_Complete_panel", &Uicontrol::Game_Complete_panel)
        .op("Game_Fail_Panel", &Uicontrol::Game_Fail_Panel)
        .op("Time_over_Panel", &Uicontrol::Time_over_Panel)
        .op("Like_Button", &Uicontrol::Like_Button)
        .op("Not_Now_Button", &Uicontrol::Not_Now_Button)
        .op("Coins", &Uicontrol::Coins)
        .op("Checkpoints", &Uicontrol::Checkpoints)
        .op("Pause_Button", &Uicontrol::Pause_Button)
        .op("pause2", &Uicontrol::pause2)
        .op("pause3", &Uicontrol::pause3)
        .op("Resume_Button", &Uicontrol::Resume_Button)
        .op("Steering_Button", &Uicontrol::Steering_Button)
        .op("Arrow_Button", &Uicontrol::Arrow_Button)
        .op("Tile_Button", &Uicontrol::Tile_Button)
        .op("Buttoncontrol", &Uicontrol::Buttoncontrol)
        .op("joystickcontrol", &Uicontrol::joystickcontrol)
        .op("Restart_Button", &Uicontrol::Restart_Button)
        .op("Next_Button", &Uicontrol::Next_Button)
        .op("Back_menu", &Uicontrol::Back_menu)
        .op("Up", &Uicontrol::Up)
        .op("Down", &Uicontrol::Down)
        .op("Right", &Uicontrol::Right)
        .op("Left", &Uicontrol::Left)
        .op("PositionRest", &Uicontrol::PositionRest)
        .op("PositionRestHeli", &Uicontrol::PositionRestHeli);
}

// Drops the fraction and has no hours part: 125.7 seconds gives "2:05", and 3725 gives "62:05".
std::string Uicontrol::playTimeText(float seconds) {
    int s = static_cast<int>(seconds);
    return fmt::format("{}:{:02}", s / 60, s % 60);
}

// Registered as soon as the HUD exists, so that `inst` never names the last scene's HUD
// while this one is starting. Scripts find the HUD on "RoadCanvas" instead.
void Uicontrol::awake() {
    inst = engine::Ref<Uicontrol>(&world(), id());
}

void Uicontrol::start() {
    auto& prefs = world().prefs();
    world().ads().showBanner(kBannerTopRight, kBannerType);
    inst = engine::Ref<Uicontrol>(&world(), id());
    // Kept for the whole level, so that Game_Complete_panel can compare it with the saved value
    // before unlocking anything.
    level = prefs.getInt(keys::Levels);
    score = prefs.getInt(keys::GameScore);
    gamescoretext->text = std::to_string(score);
    displayScore = 0;
    checkpoints = 0;
    coins = 0;
    // 0 is the value joystickcontrol stores, so a button scheme chosen in an earlier level does
    // not carry over in this key.
    prefs.setInt(keys::Control, 0);
    onetimefail = true;
    onetimecomp = true;
    int music = prefs.getInt(keys::Music, keys::MusicDefault);
    // With a stored value other than 0 or 1, the music object stays as the scene has it.
    if (music == 1) Music.setActive(true);
    if (music == 0) Music.setActive(false);
}

void Uicontrol::update() {
    totaltime += static_cast<float>(time().deltaTime);
    // The slider follows the kit's cruise value while nobody holds it, so changes made elsewhere
    // show up. While it is held the player's value must win, or the handle would be pulled back
    // each frame.
    if (cruiseslider && !cruiseslider->held())
        cruiseslider->value = cruiseslider->clampValue(engine::kits::flightCruise(world()));
}

// The other direction of the link in update: the slider's value goes to the kit, kept within 0 to
// 1.
void Uicontrol::Cruise(float value) {
    engine::kits::flightCruise(world()) = std::clamp(value, 0.0f, 1.0f);
}

void Uicontrol::Coins() {
    ++coins;
}

void Uicontrol::Checkpoints() {
    ++checkpoints;
}

// Every kind of player vehicle goes off, whatever the mode.
void Uicontrol::stopPlayer() {
    // Needs GameControl::inst to be set, so an end operation can run only in a scene where that
    // object is present.
    for (engine::Object vehicle : GameControl::inst->chosenVehicle()) vehicle.setActive(false);
}

void Uicontrol::endLevel(engine::Object panel, engine::Ref<engine::Text> timeText,
                         engine::Ref<engine::Text> rewardText, int reward) {
    auto& prefs = world().prefs();
    panel.setActive(true);
    timeText->text = playTimeText(totaltime);
    world().setTimeScale(0);
    // From the saved balance, not the one read when the level began: another tab of the
    // browser build may have added to it since.
    score = prefs.getInt(keys::GameScore) + reward;
    prefs.setInt(keys::GameScore, score);
    startRoutine(ScoreUpdater());
    gamescoretext->text = std::to_string(prefs.getInt(keys::GameScore));
    rewardText->text = std::to_string(reward);
}

// A level ends once: the first of the three end operations does its whole work; any
// later end call in the same level does nothing, so no reward is paid twice and no level
// is unlocked twice. The first one stops the player's vehicle and the music.
bool Uicontrol::beginEnd() {
    if (ended_) return false;
    ended_ = true;
    // Done before the caller opens its panel, so that no message shows through it.
    hideMessages();
    stopPlayer();
    Music.setActive(false);
    return true;
}

void Uicontrol::Game_Complete_panel() {
    if (!beginEnd()) return;
    auto& prefs = world().prefs();
    // Compares the level just played, since Levels is not advanced until further down. Once Like
    // is 1 the rating panel no longer opens.
    for (int rateLevel : kRateUsLevels)
        if (prefs.getInt(keys::Levels) == rateLevel && prefs.getInt(keys::Like) != 1)
            rateuspanel.setActive(true);
    world().log().line(onetimecomp ? logs::RateUsTrue : logs::RateUsFalse);
    if (onetimecomp) {
        world().ads().showBanner(kBannerRectangle, kBannerType);
        world().ads().showInterstitial(kAdMob);
        onetimecomp = false;
    }
    // A win pays the coins plus a fixed bonus: 7 coins give 7 * 10 + 500 = 570. The other two
    // endings pay for the coins alone.
    endLevel(gamecompletepanel, timetextcom, totalrewardcom, coins * kRewardPerCoin + kWinBonus);

    // Unlock: advance the saved level and open it in the mode's level panel.
    int levels = prefs.getInt(keys::Levels);
    // Nothing is unlocked if the saved level has dropped below the one this HUD started with.
    if (levels < level) return;
    world().log().line(logs::DiveIn);
    // After the last level the saved level wraps round to 0, and the early return leaves the
    // mode's unlock value untouched.
    if (levels == kLastLevel) {
        prefs.setInt(keys::Levels, 0);
        return;
    }
    int mode = prefs.getInt(keys::Mode);
    std::string_view unlockKey = keys::unlockKey(mode);
    // A mode without an unlock key leaves here, before Levels is advanced, so its saved level
    // stays the same.
    if (unlockKey.empty()) return;
    int next = levels + 1;
    prefs.setInt(keys::Levels, next);
    // Only ever raises the unlock value: winning level 4 makes next 5, so a stored 3 becomes 5,
    // while a stored 9 stays 9 when an early level is replayed.
    if (next >= prefs.getInt(unlockKey)) prefs.setInt(unlockKey, next);
    if (mode == state::modes::Chase) world().log().line(logs::Mode3Completed);
}

void Uicontrol::Game_Fail_Panel() {
    if (!beginEnd()) return;
    endLevel(gameoverpanel, timetextfail, totalrewardfail, coins * kRewardPerCoin);
    if (onetimefail) {
        world().ads().showBanner(kBannerRectangle, kBannerType);
        world().ads().showInterstitial(kAdMob);
        onetimefail = false;
    }
}

// To be called before Game_Fail_Panel, while ended_ is still false. After that it does nothing, so
// a later touch cannot replace the reason already on the panel. A cause without a FailReason
// leaves the text as it was.
void Uicontrol::failedBy(engine::Object cause, glm::vec3 where) {
    if (ended_ || !cause) return;
    auto why = cause.get<FailReason>();
    if (!why) return;
    if (failreasontext) failreasontext->text = why->reason;
    if (why->effect) {
        // Moves the effect's own object to the given place before playing, so one effect can serve
        // a whole stretch of water or fail zone.
        why->effect.object().setPosition(where);
        why->effect->play();
    }
}

void Uicontrol::Time_over_Panel() {
    if (!beginEnd()) return;
    endLevel(timecompletepanel, timetextover, totalrewardover, coins * kRewardPerCoin);
}

// Counts the balance up on the end panels in real time, since the game is frozen. The
// steps are of 100 coins; the last one stops on the balance itself.
engine::Routine Uicontrol::ScoreUpdater() {
    // The loop has no exit of its own and reads the balance again on each pass, so a balance that
    // rises later is counted up too.
    for (;;) {
        int balance = world().prefs().getInt(keys::GameScore);
        if (displayScore < balance) {
            // displayScore starts at 0, so the whole balance is counted and not just the reward:
            // 250 shows as 100, 200, 250. The min keeps the last step from overshooting.
            displayScore = std::min(displayScore + kCountStep, balance);
            std::string figure = std::to_string(displayScore);
            // All three end panels get the figure, so the routine need not know which one is open.
            totalcashfail->text = figure;
            totalcashcom->text = figure;
            totalcashover->text = figure;
            // Starts the sound on the first step only; calling play on each pass would keep
            // restarting it.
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
    // Remembered in prefs, so that Game_Complete_panel does not offer the rating again after later
    // wins.
    world().prefs().setInt(keys::Like, 1);
    rateuspanel.setActive(false);
    world().links().openNamed(state::links::GameStorePage);
}

void Uicontrol::Not_Now_Button() {
    // Like is left alone here, so the panel can come back after a win on another of the listed
    // levels.
    rateuspanel.setActive(false);
    click();
}

// ---------------------------------------------------------------- in-level buttons

void Uicontrol::click() {
    clickbutton->playOneShot(clikbtn);
}

// A panel opening hides the short-lived messages of play ("CHECKPOINT!"), which would
// otherwise show through it; they are not brought back, their moment has passed.
void Uicontrol::hideMessages() {
    for (engine::Object message : messages)
        if (message) message.setActive(false);
}

// The common part of the three pause operations. It silences and freezes the game, so each way out
// has to restore both the listener volume and the time scale.
void Uicontrol::pauseWith(engine::Object panel) {
    hideMessages();
    world().setListenerVolume(0);
    panel.setActive(true);
    world().setTimeScale(0);
    click();
}

void Uicontrol::lightSteeringChoice() {
    // The kit's steering value serves as an index, so the entries of steeringchoices must stand in
    // the order of the Steering enum. Empty entries are skipped.
    const int current = static_cast<int>(engine::kits::steering(world()));
    for (int i = 0; i < steeringchoices.size(); ++i)
        if (steeringchoices[i]) steeringchoices[i]->colour = i == current ? kChoiceLit : kChoiceDim;
}

void Uicontrol::Pause_Button() {
    // The plates are coloured on each opening, which is enough because picking a choice closes the
    // panel.
    lightSteeringChoice();
    pauseWith(pausepanel);
    world().ads().showBanner(kBannerRectangle, kBannerType);
    world().ads().showInterstitial(kAdMob);
}

void Uicontrol::pause2() {
    pauseWith(pause2pennel);
    world().ads().showInterstitial(kAdMob);
}

void Uicontrol::pause3() {
    pauseWith(pause3pennel);
    world().ads().showInterstitial(kAdMob);
}

// Serves all three pause panels: it closes each of them without asking which was open.
void Uicontrol::Resume_Button() {
    world().ads().showBanner(kBannerTopRight, kBannerType);
    pausepanel.setActive(false);
    world().setTimeScale(1);
    pause2pennel.setActive(false);
    pause3pennel.setActive(false);
    click();
    world().setListenerVolume(kPlayVolume);
}

// The steering choices close the first pause panel and play on.
void Uicontrol::backToPlay() {
    pausepanel.setActive(false);
    world().setTimeScale(1);
    click();
    world().setListenerVolume(kPlayVolume);
}

void Uicontrol::Steering_Button() {
    world().ads().showBanner(kBannerTopRight, kBannerType);
    // Sets the kit's steering only; the plates catch up the next time Pause_Button opens the
    // panel.
    engine::kits::setSteering(world(), engine::kits::Steering::Wheel);
    backToPlay();
}

void Uicontrol::Arrow_Button() {
    world().ads().showBanner(kBannerTopRight, kBannerType);
    engine::kits::setSteering(world(), engine::kits::Steering::Buttons);
    backToPlay();
}

void Uicontrol::Tile_Button() {
    world().ads().showBanner(kBannerTopRight, kBannerType);
    engine::kits::setSteering(world(), engine::kits::Steering::Tilt);
    backToPlay();
}

// Shared end of the two flying control choices, which are made on the second pause panel, so that
// is the one closed here.
void Uicontrol::showFlyingScheme(bool joystickShown) {
    // The six objects fill FlyingScheme by position, so their order here must match its members.
    FlyingScheme{joybase, joystick, left, right, up, down}.show(joystickShown);
    pause2pennel.setActive(false);
    world().setTimeScale(1);
    world().setListenerVolume(kPlayVolume);
}

void Uicontrol::Buttoncontrol() {
    // Control holds 1 for the buttons and 0 for the joystick; the stored value and the scheme
    // shown have to change together.
    world().prefs().setInt(keys::Control, 1);
    showFlyingScheme(false);
}

void Uicontrol::joystickcontrol() {
    world().prefs().setInt(keys::Control, 0);
    showFlyingScheme(true);
}

void Uicontrol::Restart_Button() {
    // Undoes the freeze left by a pause or end panel, so that the reloaded level does not begin
    // with time stopped.
    world().setTimeScale(1);
    world().loadScene(world().sceneIndex());
    click();
    world().setListenerVolume(kPlayVolume);
}

// After a win "Levels" already names the next level; it is written back as it stands.
void Uicontrol::Next_Button() {
    auto& prefs = world().prefs();
    prefs.setInt(keys::Levels, prefs.getInt(keys::Levels));
    // The same scene is loaded again; what makes it the next level is the Levels value that start
    // reads.
    world().loadScene(world().sceneIndex());
    world().setTimeScale(1);
    world().setListenerVolume(kPlayVolume);
    click();
}

void Uicontrol::Back_menu() {
    // Time has to run again before leaving, since this can be pressed while a panel has the game
    // frozen.
    world().setTimeScale(1);
    world().loadScene(state::scenes::MainMenu);
    click();
    world().setListenerVolume(kPlayVolume);
    world().ads().showInterstitial(kNetwork4);
}

// Takes true while the arrow is pressed and false when it is let go. Like the three below, it only
// keeps the state for fixedUpdate.
void Uicontrol::Up(bool State) {
    IsUp = State;
}
void Uicontrol::Down(bool State) {
    IsDown = State;
}
void Uicontrol::Right(bool State) {
    IsRight = State;
}
void Uicontrol::Left(bool State) {
    IsLeft = State;
}

void Uicontrol::PositionRest() {
    engine::kits::resetFlyingCar();
}

// ---- The helicopter held in HelicopterController's `instance`, if any.
void Uicontrol::PositionRestHeli() {
    if (auto* heli = calls::staticInstance(world(), "HelicopterController", "instance"))
        calls::callOp(world(), *heli, "positionreset");
}
// ----

// The arrows move the flight kit's shared inputs towards full deflection at about 1 per
// second of game time; releasing both arrows of an axis returns it to 0 at once.
void Uicontrol::fixedUpdate() {
    auto arrows = engine::kits::flightArrows(world());
    float& v = arrows.vertical;
    float& h = arrows.horizontal;
    const float t = static_cast<float>(time().fixedDeltaTime);
    // The limit is tested before the step, so the value can pass 1 by up to one step. With both
    // arrows of an axis held, the two steps cancel and the value stays put.
    if (IsUp) {
        if (v <= 1) v += t;
    } else if (v >= 0) {
        // With Down held this adds to the step below, so swinging over from full up goes at double
        // speed until 0: with a step of 0.02, 0.50 becomes 0.46.
        v -= t;
    }
    if (IsDown) {
        if (v >= -1) v -= t;
    } else if (v <= 0) {
        v += t;
    }
    if (IsRight) {
        if (h <= 1) h += t;
    } else if (h >= 0) {
        h -= t;
    }
    if (IsLeft) {
        if (h >= -1) h -= t;
    } else if (h <= 0) {
        h += t;
    }
    // Comes last so that it overrides the gradual steps above whenever neither arrow of the axis
    // is held.
    if (!IsDown && !IsUp) v = 0;
    if (!IsLeft && !IsRight) h = 0;
}

}  // namespace game
