// The main menu (scene 0): a splash once per run, one promotional object picked at random,
// the background music as the music setting says, a top-left banner, and the buttons Play,
// Rate us, More games, Privacy policy, Settings and Exit with its confirmation panel.
#pragma once

#include <string>

#include "platform/audio.h"
#include "platform/script.h"

namespace game {

class MainMenu : public engine::Script {
  public:
    static void describe(engine::ClassBuilder<MainMenu>& c);

    engine::Object exitpanel;
    engine::Object settingPanel;
    engine::Object splash;
    engine::Array<engine::Object> promo;
    engine::Ref<engine::AudioSource> clicksoundsource;
    engine::AudioClip clicksoundclip;
    engine::Object Music;

    // 1 once the splash has been shown in this run (the game's one world); never saved.
    static inline const engine::WorldValue<int32_t> splahIndex{0};
    static engine::Ref<MainMenu> instance;

    void start() override;

    void Play_Button();
    void Rate_Us();
    void More_Game();
    void Privacy_Policy();
    void Setting();
    void Exit();
    void Notnow();
    void Yes();
    void SplashOff();
    void OpenLink(const std::string& url);

    // The click, also played by the settings panel.
    void click();
};

}  // namespace game
