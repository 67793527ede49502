/*
 * Greets the player once per run and then answers the menu's buttons. start publishes the script
 * through instance, which the settings panel uses to play the click and to close itself, so start
 * must run before that panel's buttons are pressed. Opening the settings or exit panel asks for
 * the rectangle banner, and closing it asks for the top-left one again. The store and policy pages
 * are opened by name through the links service.
 */
#include "frontend/MainMenu.h"

#include "frontend/AdPlaces.h"
#include "platform/ads.h"
#include "platform/links.h"
#include "platform/world.h"
#include "state/Invokes.h"
#include "state/Keys.h"
#include "state/Names.h"

namespace game {

namespace keys = state::keys;

engine::Ref<MainMenu> MainMenu::instance;

void MainMenu::describe(engine::ClassBuilder<MainMenu>& c) {
    c.field("exitpanel", &MainMenu::exitpanel)
        .field("settingPanel", &MainMenu::settingPanel)
        .field("splash", &MainMenu::splash)
        .field("promo", &MainMenu::promo)
        .field("clicksoundsource", &MainMenu::clicksoundsource)
        .field("clicksoundclip", &MainMenu::clicksoundclip)
        .field("Music", &MainMenu::Music)
        .worldField("splahIndex", &MainMenu::splahIndex)
        .staticField("instance", &MainMenu::instance)
        .op("Play_Button", &MainMenu::Play_Button)
        .op("Rate_Us", &MainMenu::Rate_Us)
        .op("More_Game", &MainMenu::More_Game)
        .op("Privacy_Policy", &MainMenu::Privacy_Policy)
        .op("Setting", &MainMenu::Setting)
        .op("Exit", &MainMenu::Exit)
        .op("Notnow", &MainMenu::Notnow)
        .op("Yes", &MainMenu::Yes)
        .op("SplashOff", &MainMenu::SplashOff)
        .op("OpenLink", &MainMenu::OpenLink);
}

void MainMenu::start() {
    instance = engine::Ref<MainMenu>(&world(), id());
    world().ads().showBanner(ads::kBannerTopLeft, ads::kBannerType);
    // With no promotional object in the scene there is nothing to show.
    if (!promo.empty()) promo[world().random().range(0, promo.size())].setActive(true);
    // This is a reference to the world's stored value, so setting it to 1 makes the next start in
    // the same run skip the splash.
    int32_t& shown = splahIndex.in(world());
    if (shown == 0) {
        splash.setActive(true);
        // Schedules SplashOff to hide the splash again after the set delay.
        invoke(state::invokes::SplashOff, state::invokes::delay::SplashOff);
        shown = 1;
    }
    // Only 0 and 1 switch the Music object; another stored value leaves it as the scene has it.
    int music = world().prefs().getInt(keys::Music, keys::MusicDefault);
    if (music == 1) Music.setActive(true);
    if (music == 0) Music.setActive(false);
}

void MainMenu::click() {
    clicksoundsource->playOneShot(clicksoundclip);
}

void MainMenu::Play_Button() {
    world().loadScene(world().sceneIndex() + 1);
    click();
}

void MainMenu::Rate_Us() {
    click();
    world().links().openNamed(state::links::GameStorePage);
}

void MainMenu::More_Game() {
    click();
    world().links().openNamed(state::links::DeveloperStorePage);
}

void MainMenu::Privacy_Policy() {
    click();
    world().links().openNamed(state::links::PrivacyPolicyPage);
}

void MainMenu::Setting() {
    settingPanel.setActive(true);
    click();
    // The settings panel's ok button brings the top-left banner back.
    world().ads().showBanner(ads::kBannerRectangle, ads::kBannerType);
}

void MainMenu::Exit() {
    exitpanel.setActive(true);
    click();
    world().ads().showBanner(ads::kBannerRectangle, ads::kBannerType);
    world().ads().showInterstitial(ads::kAppLovin);
}

void MainMenu::Notnow() {
    world().ads().showBanner(ads::kBannerTopLeft, ads::kBannerType);
    exitpanel.setActive(false);
    click();
}

void MainMenu::Yes() {
    world().quit();
}

void MainMenu::SplashOff() {
    splash.setActive(false);
}

void MainMenu::OpenLink(const std::string& url) {
    // The caller supplies the address here, unlike the named pages above.
    world().links().open(url);
}

}  // namespace game
