// A chase level played in a window: the shipped City in a real window and renderer, the
// chase car driven by the game's own chase driver through automation input lines. Drawing every
// frame of a five-minute level on a software renderer takes far longer than the level, so
// the frames in between can be stepped without drawing (`drawEvery`); the simulation is the
// same either way (every frame is 1/60 s).
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "app/GameScripts.h"
#include "app/windowed.h"
#include "assets/GameAssets.h"
#include "autoplay/ChaseDriver.h"
#include "hud/Uicontrol.h"
#include "level/GameControl.h"
#include "platform/automation.h"
#include "platform/install.h"
#include "platform/kits/flight.h"
#include "platform/kits/heli.h"
#include "platform/world.h"
#include "state/Scenes.h"

namespace chasetest {

struct WindowedPlay {
    int level = 0;
    int vehicle = 0;
    uint64_t seed = 0;  // the world's random seed; 0: the level number plus one
    int drawEvery = 1;  // 0: no window at all (the same simulation, for quick sweeps)
    std::string shots;  // a folder for a few screenshots, or none
    std::FILE* narrate = nullptr;
};

// Empty `error` and the result, or why the window could not open.
inline autoplay::LevelReport playInWindow(const WindowedPlay& p, std::string& error) {
    autoplay::LevelReport result;
    {
        engine::WorldConfig cfg;
        cfg.contentDir = PURSUIT_CONTENT_DIR;
        cfg.seed = p.seed != 0 ? p.seed : static_cast<uint64_t>(p.level + 1);
        cfg.headless = p.drawEvery == 0;
        auto world = std::make_unique<engine::World>(cfg);
        game::registerAssets(world->assets());
        engine::installEngine(*world, true);
        game::registerAll(world->registry());
        for (const auto& [key, value] :
             {std::pair{"Mode", 3}, {"Levels", p.level}, {"chase_cars", p.vehicle}})
            world->prefs().setInt(key, value);
        if (!world->loadSceneNow(state::scenes::City)) {
            error = "the City did not load";
            return result;
        }
        app::WindowedOptions options;
        options.width = 1280;
        options.height = 720;
        options.pauseOnFocusLoss = false;
        options.fixedFrameTime = 1.0 / 60.0;
        std::unique_ptr<app::WindowedSession> session;
        if (p.drawEvery > 0) {
            session = std::make_unique<app::WindowedSession>(*world, options, nullptr);
            if (!session->open(error)) return result;
        }
        long frame = 0;
        engine::AutomationHost host;
        host.advanceFrame = [&] {
            if (session && ++frame % p.drawEvery == 0) return session->step();
            world->frame(1.0 / 60.0);
            return true;
        };
        host.screenshot = [&](const std::string& file, std::string& why) {
            if (!session) {
                why = "no window";
                return false;
            }
            return session->shoot(file, why);
        };
        engine::AutomationRunner runner(*world, host, "chase-play");
        runner.setHooks(engine::engineAutomationHooks(*world));
        auto shot = [&](const std::string& name) {
            if (!p.shots.empty() && session)
                runner.runLine("shot " + p.shots + "/level" + std::to_string(p.level) + "-" + name +
                               ".png");
        };
        autoplay::ChaseDriver driver(*world,
                                     [&](const std::string& line) { runner.runLine(line); });
        if (p.narrate) driver.narrate(p.narrate);
        driver.onEvent([&](const std::string& what) { shot(what); });
        result = driver.play(p.level);
        shot("end");
    }
    game::GameControl::inst = {};
    game::Uicontrol::inst = {};
    engine::AeroplaneController::inst = {};
    engine::HeliFollowCamera::instance = {};
    return result;
}

}  // namespace chasetest
