// A level of the City played on a world of its own, for the harnesses that play whole levels
// with the game's own drivers: headless, or in a real window and renderer that draws every
// `drawEvery`-th frame (every frame is 1/60 s either way, so the simulation is the same), with
// an automation runner whose lines step it and whose shots picture the window.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/GameScripts.h"
#include "app/windowed.h"
#include "assets/GameAssets.h"
#include "platform/automation.h"
#include "platform/install.h"
#include "platform/world.h"
#include "state/Scenes.h"
#include "support/GameStatics.h"

namespace testsupport {

struct PlaySetup {
    std::string contentDir;
    uint64_t seed = 1;
    int drawEvery = 0;                              // 0: headless
    std::vector<std::pair<std::string, int>> keys;  // written before the City loads
    std::string runnerName;                         // what the runner's errors are put down to
};

class PlayWorld {
  public:
    // Builds the world, loads the City and opens the window; error() says what failed.
    explicit PlayWorld(const PlaySetup& s) : drawEvery_(s.drawEvery) {
        engine::WorldConfig cfg;
        cfg.contentDir = s.contentDir;
        cfg.seed = s.seed;
        cfg.headless = s.drawEvery == 0;
        world_ = std::make_unique<engine::World>(cfg);
        game::registerAssets(world_->assets());
        engine::installEngine(*world_, true);
        game::registerAll(world_->registry());
        for (const auto& [key, value] : s.keys) world_->prefs().setInt(key, value);
        if (!world_->loadSceneNow(state::scenes::City)) {
            error_ = "the City did not load";
            return;
        }
        if (s.drawEvery > 0) {
            app::WindowedOptions options;
            options.pauseOnFocusLoss = false;
            options.fixedFrameTime = 1.0 / 60.0;
            session_ = std::make_unique<app::WindowedSession>(*world_, options, nullptr);
            if (!session_->open(error_)) return;
        }
        engine::AutomationHost host;
        host.advanceFrame = [this] {
            if (session_ && ++frame_ % drawEvery_ == 0) return session_->step();
            world_->frame(1.0 / 60.0);
            return true;
        };
        host.screenshot = [this](const std::string& file, std::string& why) {
            if (!session_) {
                why = "no window";
                return false;
            }
            return session_->shoot(file, why);
        };
        runner_ = std::make_unique<engine::AutomationRunner>(*world_, host, s.runnerName);
        runner_->setHooks(engine::engineAutomationHooks(*world_));
    }

    ~PlayWorld() {
        runner_.reset();
        session_.reset();
        world_.reset();
        forgetGameStatics();
    }

    PlayWorld(const PlayWorld&) = delete;
    PlayWorld& operator=(const PlayWorld&) = delete;

    bool ready() const { return runner_ != nullptr; }
    const std::string& error() const { return error_; }
    bool windowed() const { return session_ != nullptr; }
    engine::World& world() { return *world_; }
    engine::AutomationRunner& runner() { return *runner_; }

    // A screenshot `folder`/`name`.png, in a window and when a folder is given.
    void shot(const std::string& folder, const std::string& name) {
        if (session_ && !folder.empty()) runner_->runLine("shot " + folder + "/" + name + ".png");
    }

  private:
    int drawEvery_;
    long frame_ = 0;
    std::string error_;
    std::unique_ptr<engine::World> world_;
    std::unique_ptr<app::WindowedSession> session_;
    std::unique_ptr<engine::AutomationRunner> runner_;
};

}  // namespace testsupport
