// The in-level HUD controller on the RoadCanvas object: the level's coin and checkpoint
// counters (the coins shown as they are taken, a "+10" at each), the play clock, the three
// ways a level ends (won, failed, out of time) with their rewards, unlocks, the coin count-up,
// the stars a win earned and what was collected on the end panels, and the in-level buttons:
// pause and resume, restart, next level, back to the menu, the steering and flying-control
// schemes, the flying car's position reset and its four arrow buttons.
#pragma once

#include <string>

#include "hud/CoinPopups.h"
#include "hud/TimeManager.h"
#include "level/Progress.h"
#include "platform/audio.h"
#include "platform/script.h"
#include "platform/ui.h"

namespace game {

class Uicontrol : public engine::Script {
  public:
    static void describe(engine::ClassBuilder<Uicontrol>& c);

    // Hold state of the four arrow buttons of the flying controls.
    bool IsUp = false;
    bool IsDown = false;
    bool IsRight = false;
    bool IsLeft = false;
    engine::Object gamecompletepanel;
    engine::Object gameoverpanel;
    engine::Object timecompletepanel;
    engine::Object pausepanel;
    engine::Object rateuspanel;
    engine::Object pause2pennel;
    engine::Object pause3pennel;
    engine::Ref<engine::Image> joybase;
    engine::Ref<engine::Image> joystick;
    engine::Ref<engine::Image> left;
    engine::Ref<engine::Image> right;
    engine::Ref<engine::Image> up;
    engine::Ref<engine::Image> down;
    int32_t level = 0;  // "Levels" as read when the HUD started
    int32_t score = 0;  // the coin balance as shown: read at the start and after the end pays
    int32_t checkpoints = 0;
    int32_t coins = 0;
    int32_t displayScore = 0;  // the figure the count-up shows now
    bool counttrue = false;    // the counting sound has been started
    float totaltime = 0;       // seconds of play on game time
    static engine::Ref<Uicontrol> inst;
    engine::Ref<engine::Text> gamescoretext;
    engine::Ref<engine::Text> timetextcom;
    engine::Ref<engine::Text> timetextfail;
    engine::Ref<engine::Text> timetextover;
    engine::Ref<engine::Text> totalcashcom;
    engine::Ref<engine::Text> totalcashfail;
    engine::Ref<engine::Text> totalcashover;
    engine::Ref<engine::Text> totalrewardcom;
    engine::Ref<engine::Text> totalrewardfail;
    engine::Ref<engine::Text> totalrewardover;
    engine::Object Music;
    engine::Ref<engine::AudioSource> clickbutton;
    engine::Ref<engine::AudioSource> counting;
    engine::AudioClip clikbtn;
    bool onetimefail = true;
    bool onetimecomp = true;
    engine::Ref<engine::Text> failreasontext;  // the failed panel's line saying why
    engine::Array<engine::Object> messages;    // transient HUD messages, hidden under panels
    // The pause panel's steering choices (buttons, wheel, tilt); the one in use is lit.
    engine::Array<engine::Ref<engine::Image>> steeringchoices;
    // ---- The flying car's speed slider (0 slowest cruise .. 1 top speed); it shows the
    // setting every frame, so the throttle keys move it too.
    engine::Ref<engine::Slider> cruiseslider;
    // ----
    // The coins taken in this level, shown as they are taken, and the "+10" at each.
    engine::Ref<engine::Text> levelcoinstext;
    engine::Ref<CoinPopups> coinpopups;
    // The win panel's stars, lit as earned; each panel's line of what was collected.
    engine::Array<engine::Ref<engine::Image>> stars;
    engine::Ref<engine::Text> collectedcom;
    engine::Ref<engine::Text> collectedfail;
    engine::Ref<engine::Text> collectedover;
    engine::Ref<TimeManager> timer;

    void awake() override;
    void start() override;
    void update() override;
    void fixedUpdate() override;

    // The level's ends.
    void Game_Complete_panel();
    void Game_Fail_Panel();
    void Time_over_Panel();
    // Rate-us panel buttons.
    void Like_Button();
    void Not_Now_Button();
    // Counters fed by the pickups.
    void Coins();
    void Checkpoints();
    // A coin was taken at `where`: its "+10" shows there.
    void coinTakenAt(glm::vec3 where);
    // Coins of this level: taken, and in all (taken and still to take), counted once the
    // level is set up.
    int coinsInLevel() const { return coinsInLevel_; }

    // Stars a win earns: one for the win, one with a third of the level's time or more
    // left, one for half of the level's coins or more (in a level without coins, for two
    // thirds of the time left).
    static int starsEarned(float secondsLeft, float secondsAllowed, int coinsTaken,
                           int coinsInLevel);
    int starsShown() const { return starsShown_; }

    // Pause panels and the ways back to play.
    void Pause_Button();
    void pause2();
    void pause3();
    void Resume_Button();
    void Steering_Button();
    void Arrow_Button();
    void Tile_Button();
    void Buttoncontrol();
    void joystickcontrol();
    void Restart_Button();
    void Next_Button();
    void Back_menu();
    // The flying controls' arrow buttons, pressed (true) and released (false).
    void Up(bool State);
    void Down(bool State);
    void Right(bool State);
    void Left(bool State);
    void PositionRest();
    // The speed slider moved: the flying car's cruise setting, 0..1.
    void Cruise(float value);
    // ---- The helicopter's reset, reached by class name (the helicopter lives in a later folder).
    void PositionRestHeli();
    // ----

    // Shows on the level-failed panel why the level ended, as told by the `FailReason` on
    // `cause` (water or a fail zone), and plays its effect at `where`; nothing changes when
    // it has none. The fail callers pass what they touched just before they end the level.
    void failedBy(engine::Object cause, glm::vec3 where);

    // Minutes and seconds of play, seconds in two digits ("2:05" for 125.7 s).
    static std::string playTimeText(float seconds);

    // True once one of the three end operations has ended this level.
    bool levelEnded() const { return ended_; }

  private:
    engine::Routine ScoreUpdater();
    void stopPlayer();
    bool beginEnd();
    void endLevel(engine::Object panel, engine::Ref<engine::Text> timeText,
                  engine::Ref<engine::Text> rewardText, LevelEnd end);
    void click();
    void pauseWith(engine::Object panel);
    void backToPlay();
    void playOn();
    void showFlyingScheme(bool joystickShown);
    void hideMessages();
    void lightSteeringChoice();

    std::string collectedLine();
    void showStars(int earned);

    bool ended_ = false;
    bool paused_ = false;
    double resumeScale_ = 1.0;
    bool coinsCounted_ = false;
    int coinsInLevel_ = 0;
    int coinsShown_ = -1;
    int starsShown_ = 0;
};

}  // namespace game
