// The selection scene (scene 1): the mode panel, where the player picks one of the three
// modes (the helicopter mode locked until three rewarded videos or the sixth road-and-air
// level), and the level panel, five pages of four levels with their locks, where Play loads
// the level behind the loading overlay and waits for a tap.
#pragma once

#include <memory>
#include <string>

#include "platform/audio.h"
#include "platform/scenes.h"
#include "platform/script.h"
#include "platform/time.h"
#include "platform/ui.h"

namespace game {

class LevelSelection : public engine::Script {
  public:
    static void describe(engine::ClassBuilder<LevelSelection>& c);

    engine::Object Startbtn;
    engine::Object Loadingimg;
    engine::Object lockdialog;
    engine::Object StartToContinueBtn;
    engine::Object modePanel;
    engine::Object levelPanel;
    engine::Object startBtnmode;
    engine::Object helimodebtn;  // carries the helicopter mode's Button
    engine::Object helimodelock;
    engine::Ref<engine::Image> loadingbr;  // the overlay's progress bar
    int32_t levelcounter = 0;              // the level page shown, 0 to 4
    engine::Array<engine::Object> levelsets;
    engine::Array<engine::Object> levelsLock;  // lock of level i, a child of its button
    engine::Ref<engine::AudioSource> clicksorce;
    engine::AudioClip clickclip;
    std::shared_ptr<engine::AsyncLoad> operatios;
    engine::Ref<engine::Text> videowatchTxt;
    engine::Object Music;

    static engine::Ref<LevelSelection> inst;

    void onEnable() override;
    void start() override;

    void ModeSelection(int32_t index);
    void Play_BtnMode();
    void Back_Button();
    void Level_Selection_btn(int32_t levelno);
    void Play_Btn(const std::string& SceneName);
    void TabButton();
    void Back_ButtonLevel();
    void Next_Button();
    void Prev_Button();
    void Lock_Button();
    void oK();
    void RewardedvideoMode();
    void WatchvideoMode();
    void PostCard(const std::string& url);
    void CompleteMethod(bool completed, const std::string& advertiser);

    void SetLock();

  private:
    engine::Routine LoadLevelWait(std::string sceneName);
    void click();
    void countVideo();
    void openHeliMode();
    engine::Object highlightOf(int level);
};

}  // namespace game
