// The settings panel of the main menu: the sound, music and graphics switches (each a pair of
// buttons of which one shows) and the three social-page buttons whose first visit the garage
// pays.
#pragma once

#include "platform/script.h"

namespace game {

class Setting : public engine::Script {
  public:
    static void describe(engine::ClassBuilder<Setting>& c);

    engine::Object soundOffBtn;  // shown while "As" is 1
    engine::Object soundOnBtn;   // shown while "As" is 0
    engine::Object musicOnBtn;   // shown while the music plays
    engine::Object musicOffBtn;  // shown while the music is off
    engine::Object Music;
    engine::Object graphicsHighBtn;  // shown while the graphics are high
    engine::Object graphicsLowBtn;   // shown while they are low, for slow phones

    // Every showing of the panel refreshes the switches from the settings.
    void onEnable() override;

    void SoundOnFunc();
    void SoundOffFunc();
    void MusicOnFunc();
    void MusicOffFunc();
    void GraphicsLowFunc();
    void GraphicsHighFunc();
    void ok();
    void Youtube();
    void FB();
    void Insta();

  private:
    void click();
    void showGraphics(bool high);
};

}  // namespace game
