// A world on the shipped content with the real City scene loaded: the whole engine headless,
// every game script declared, the trace kept in memory and an automation runner on it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/GameScripts.h"
#include "hud/Pickup.h"
#include "hud/Uicontrol.h"
#include "level/GameControl.h"
#include "platform/automation.h"
#include "platform/engine.h"
#include "platform/kits.h"
#include "platform/physics.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "state/Scenes.h"

namespace contenttest {

inline constexpr double kFrame = 1.0 / 60.0;

using Keys = std::vector<std::pair<std::string, int>>;

class RealCity {
public:
    // Writes the keys, then loads the City scene; nothing has started until the first frame.
    explicit RealCity(const Keys& keys) {
        engine::WorldConfig cfg;
        cfg.contentDir = PURSUIT_CONTENT_DIR;
        world_ = std::make_unique<engine::World>(cfg);
        world_->trace().keepInMemory(true);
        engine::installEngine(*world_, true);
        game::registerAll(world_->registry());
        for (const auto& [key, value] : keys) world_->prefs().setInt(key, value);
        loaded_ = world_->loadSceneNow(state::scenes::City);
        EXPECT_TRUE(loaded_) << logText();
        runner_ = std::make_unique<engine::AutomationRunner>(
            *world_, engine::AutomationHost{[this] {
                world_->frame(kFrame);
                return true;
            }, {}},
            "city.txt");
        runner_->setHooks(engine::engineAutomationHooks(*world_));
    }

    // The game's statics hold handles into this world; none may outlive it.
    ~RealCity() {
        runner_.reset();
        world_.reset();
        game::GameControl::inst = {};
        game::Uicontrol::inst = {};
        game::Pickup::destroyCars = 0;
        engine::AeroplaneController::inst = {};
        engine::HeliFollowCamera::instance = {};
        engine::AeroplaneUserControl::HorizontalInput = 0;
        engine::AeroplaneUserControl::VerticalInput = 0;
    }

    RealCity(const RealCity&) = delete;
    RealCity& operator=(const RealCity&) = delete;

    engine::World& world() { return *world_; }
    bool loaded() const { return loaded_; }
    void frames(int n) {
        for (int i = 0; i < n; ++i) world_->frame(kFrame);
    }
    void seconds(double s) { frames(static_cast<int>(s * 60.0 + 0.5)); }
    void run(const std::string& line) { runner_->runLine(line); }

    engine::Object object(std::string_view name) {
        engine::Object o = world_->find(name);
        EXPECT_TRUE(o.alive()) << "no object " << name;
        return o;
    }
    game::GameControl& gc() { return *object("GameControl").get<game::GameControl>(); }
    game::Uicontrol& hud() { return *object("RoadCanvas").get<game::Uicontrol>(); }

    std::optional<engine::RayHit> ray(glm::vec3 from, glm::vec3 dir, float length) {
        return engine::raycast(*world_, from, dir, length);
    }

    std::vector<std::string> errors() const {
        std::vector<std::string> out;
        for (const auto& r : world_->trace().records())
            if (r["ev"] == "error") out.push_back(r["text"].get<std::string>());
        return out;
    }
    std::string logText() const {
        std::string out;
        for (const auto& r : world_->trace().records())
            if (r["ev"] == "log" || r["ev"] == "error") out += r["text"].get<std::string>() + "\n";
        return out;
    }

private:
    std::unique_ptr<engine::World> world_;
    std::unique_ptr<engine::AutomationRunner> runner_;
    bool loaded_ = false;
};

}  // namespace contenttest
