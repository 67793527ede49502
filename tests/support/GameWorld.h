// A gameplay world for tests: the whole engine headless, every game script declared, the City
// scene of some content folder loaded, the trace kept in memory and an automation runner on it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/GameScripts.h"
#include "assets/GameAssets.h"
#include "hud/Uicontrol.h"
#include "level/GameControl.h"
#include "pickups/Pickup.h"
#include "platform/automation.h"
#include "platform/install.h"
// The harness reads the kits' own state (cameras, controls, the flying car), so it sees
// their internal headers; the game itself goes through platform/kits.h.
#include "platform/kits/car.h"
#include "platform/kits/flight.h"
#include "platform/kits/heli.h"
#include "platform/physics.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "state/Scenes.h"
#include "support/GameStatics.h"

namespace gametest {

inline constexpr double kFrame = 1.0 / 60.0;

using Keys = std::vector<std::pair<std::string, int>>;

class GameWorld {
  public:
    // Writes the keys, then loads the City scene (or the scene given); nothing has started
    // until the first frame. `headless` false installs the real sound backend.
    GameWorld(const std::string& contentDir, const Keys& keys, uint64_t seed = 1,
              int scene = state::scenes::City, bool headless = true) {
        engine::WorldConfig cfg;
        cfg.contentDir = contentDir;
        cfg.seed = seed;
        world_ = std::make_unique<engine::World>(cfg);
        world_->trace().keepInMemory(true);
        game::registerAssets(world_->assets());
        engine::installEngine(*world_, headless);
        game::registerAll(world_->registry());
        for (const auto& [key, value] : keys) world_->prefs().setInt(key, value);
        loaded_ = world_->loadSceneNow(scene);
        EXPECT_TRUE(loaded_) << logText();
        runner_ = std::make_unique<engine::AutomationRunner>(*world_,
                                                             engine::AutomationHost{[this] {
                                                                                        frame();
                                                                                        return true;
                                                                                    },
                                                                                    {}},
                                                             "city.txt");
        runner_->setHooks(engine::engineAutomationHooks(*world_));
    }

    // The game's statics hold handles into this world; none may outlive it.
    ~GameWorld() {
        runner_.reset();
        world_.reset();
        testsupport::forgetGameStatics();
    }

    GameWorld(const GameWorld&) = delete;
    GameWorld& operator=(const GameWorld&) = delete;

    engine::World& world() { return *world_; }
    bool loaded() const { return loaded_; }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    // Called after every frame (a recording test keeps the game in step with the sound).
    void setAfterFrame(std::function<void()> f) { afterFrame_ = std::move(f); }
    // Whole frames until `s` more seconds of real time have passed.
    void seconds(double s) { frames(static_cast<int>(s * 60.0 + 0.5)); }
    void run(const std::string& line) { runner_->runLine(line); }

    engine::Object object(std::string_view name) {
        engine::Object o = world_->find(name);
        EXPECT_TRUE(o.alive()) << "no object " << name;
        return o;
    }
    bool active(std::string_view name) { return object(name).activeInScene(); }
    std::string text(std::string_view name) { return object(name).get<engine::Text>()->text; }
    game::GameControl& gc() { return *object("GameControl").get<game::GameControl>(); }
    game::Uicontrol& hud() { return *object("RoadCanvas").get<game::Uicontrol>(); }
    game::Pickup& pickup(std::string_view vehicle) { return *object(vehicle).get<game::Pickup>(); }

    std::vector<nlohmann::json> records(std::string_view ev) const {
        std::vector<nlohmann::json> out;
        for (const auto& r : world_->trace().records())
            if (r["ev"] == ev) out.push_back(r);
        return out;
    }
    std::vector<std::string> logs() const {
        std::vector<std::string> out;
        for (const auto& r : records("log")) out.push_back(r["text"].get<std::string>());
        return out;
    }
    int logCount(std::string_view line) const {
        int n = 0;
        for (const auto& l : logs()) n += l == line;
        return n;
    }
    std::vector<std::string> errors() const {
        std::vector<std::string> out;
        for (const auto& r : records("error")) out.push_back(r["text"].get<std::string>());
        return out;
    }
    std::string logText() const {
        std::string out;
        for (const auto& r : world_->trace().records())
            if (r["ev"] == "log" || r["ev"] == "error") out += r["text"].get<std::string>() + "\n";
        return out;
    }
    // Ad requests as "banner 4", "interstitial 0", ...
    std::vector<std::string> ads() const {
        std::vector<std::string> out;
        for (const auto& r : records("ad")) {
            std::string op = r["op"];
            if (op == "banner") op += " " + std::to_string(r["position"].get<int>());
            if (op == "interstitial") op += " " + std::to_string(r["network"].get<int>());
            out.push_back(op);
        }
        return out;
    }
    int key(std::string_view k, int fallback = 0) { return world_->prefs().getInt(k, fallback); }
    std::optional<engine::RayHit> ray(glm::vec3 from, glm::vec3 dir, float length) {
        return engine::raycast(*world_, from, dir, length);
    }

  private:
    void frame() {
        world_->frame(kFrame);
        if (afterFrame_) afterFrame_();
    }

    std::function<void()> afterFrame_;
    std::unique_ptr<engine::World> world_;
    std::unique_ptr<engine::AutomationRunner> runner_;
    bool loaded_ = false;
};

// World position and rotation agree within a small tolerance.
inline void expectSamePose(engine::Object a, engine::Object b, glm::vec3 offset = {0, 0, 0}) {
    glm::vec3 pa = a.position(), pb = b.position() + offset;
    EXPECT_NEAR(pa.x, pb.x, 1e-4f) << a.name() << " at " << b.name();
    EXPECT_NEAR(pa.y, pb.y, 1e-4f) << a.name() << " at " << b.name();
    EXPECT_NEAR(pa.z, pb.z, 1e-4f) << a.name() << " at " << b.name();
    EXPECT_NEAR(std::abs(glm::dot(a.rotation(), b.rotation())), 1.0f, 1e-5f)
        << a.name() << " turned as " << b.name();
}

}  // namespace gametest
