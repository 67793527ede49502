/*
 * Keeps the panel's button pairs, the stored settings and the running game in step. Showing the
 * panel reads the settings into the buttons; a press then goes the other way, swapping its pair
 * and storing the new value, with sound and music also taking effect at once. The social buttons
 * store a flag and open a page. Clicks and closing go through MainMenu's instance, which has to be
 * set before those buttons are used.
 */
#include "frontend/Setting.h"

#include "frontend/AdPlaces.h"
#include "frontend/MainMenu.h"
#include "platform/ads.h"
#include "platform/links.h"
#include "platform/world.h"
#include "state/Keys.h"
#include "state/Names.h"

namespace game {

namespace keys = state::keys;

void Setting::describe(engine::ClassBuilder<Setting>& c) {
    c.field("soundOffBtn", &Setting::soundOffBtn)
        .field("soundOnBtn", &Setting::soundOnBtn)
        .field("musicOnBtn", &Setting::musicOnBtn)
        .field("musicOffBtn", &Setting::musicOffBtn)
        .field("Music", &Setting::Music)
        .field("graphicsHighBtn", &Setting::graphicsHighBtn)
        .field("graphicsLowBtn", &Setting::graphicsLowBtn)
        .op("SoundOnFunc", &Setting::SoundOnFunc)
        .op("SoundOffFunc", &Setting::SoundOffFunc)
        .op("MusicOnFunc", &Setting::MusicOnFunc)
        .op("MusicOffFunc", &Setting::MusicOffFunc)
        .op("GraphicsLowFunc", &Setting::GraphicsLowFunc)
        .op("GraphicsHighFunc", &Setting::GraphicsHighFunc)
        .op("ok", &Setting::ok)
        .op("Youtube", &Setting::Youtube)
        .op("FB", &Setting::FB)
        .op("Insta", &Setting::Insta);
}

void Setting::onEnable() {
    auto& prefs = world().prefs();
    int sound = prefs.getInt(keys::Sound, 0);
    // Sound and music match 0 and 1 exactly; another stored value leaves their buttons as they
    // were.
    if (sound == 1) {
        soundOffBtn.setActive(true);
        soundOnBtn.setActive(false);
    } else if (sound == 0) {
        soundOffBtn.setActive(false);
        soundOnBtn.setActive(true);
    }
    int music = prefs.getInt(keys::Music, keys::MusicDefault);
    if (music == 0) {
        musicOffBtn.setActive(true);
        musicOnBtn.setActive(false);
        // Music is applied here as well as shown, while for sound this method sets just the
        // buttons and leaves the muting alone.
        Music.setActive(false);
    } else if (music == 1) {
        musicOffBtn.setActive(false);
        musicOnBtn.setActive(true);
        Music.setActive(true);
    }
    // Unlike the two switches above, any value other than 0 counts as high.
    showGraphics(prefs.getInt(keys::Graphics, keys::GraphicsDefault) != 0);
}

// The choice is read when the next scene starts, so the level after this menu uses it.
void Setting::showGraphics(bool high) {
    graphicsHighBtn.setActive(high);
    graphicsLowBtn.setActive(!high);
}

void Setting::GraphicsLowFunc() {
    showGraphics(false);
    world().prefs().setInt(keys::Graphics, 0);
}

void Setting::GraphicsHighFunc() {
    showGraphics(true);
    world().prefs().setInt(keys::Graphics, 1);
}

void Setting::click() {
    MainMenu::instance->click();
}

// "As" 1 is the sound off: the switch silences the game as it says, from now on and at every
// later start.
void Setting::SoundOnFunc() {
    soundOnBtn.setActive(false);
    soundOffBtn.setActive(true);
    world().prefs().setInt(keys::Sound, 1);
    world().setSoundMuted(true);
}

void Setting::SoundOffFunc() {
    soundOffBtn.setActive(false);
    soundOnBtn.setActive(true);
    world().prefs().setInt(keys::Sound, 0);
    world().setSoundMuted(false);
}

// As with sound, the name tells which button was pressed, not the result: pressing the "on" button
// turns the music off and stores 0.
void Setting::MusicOnFunc() {
    musicOnBtn.setActive(false);
    musicOffBtn.setActive(true);
    Music.setActive(false);
    world().prefs().setInt(keys::Music, 0);
}

void Setting::MusicOffFunc() {
    musicOnBtn.setActive(true);
    musicOffBtn.setActive(false);
    Music.setActive(true);
    world().prefs().setInt(keys::Music, 1);
}

// Hides the panel through the menu's own reference to it, then asks for the top-left banner.
void Setting::ok() {
    MainMenu::instance->settingPanel.setActive(false);
    click();
    world().ads().showBanner(ads::kBannerTopLeft, ads::kBannerType);
}

// The key is stored before the page opens, so the bonus is earned even if it cannot open.
void Setting::Youtube() {
    world().prefs().setInt(keys::YouTube, 1);
    world().links().openNamed(state::links::YouTubeChannelPage);
    click();
}

void Setting::FB() {
    world().prefs().setInt(keys::Facebook, 1);
    world().links().openNamed(state::links::FacebookPage);
    click();
}

void Setting::Insta() {
    world().prefs().setInt(keys::Instagram, 1);
    world().links().openNamed(state::links::InstagramPage);
    click();
}

}  // namespace game
