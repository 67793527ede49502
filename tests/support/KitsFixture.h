// The kits' test world: a fixture scene with the kits' components, physics and the UI,
// stepped through real frames.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/automation.h"
#include "platform/kits/car.h"
#include "platform/kits/flight.h"
#include "platform/kits/heli.h"
#include "platform/kits/nav.h"
#include "platform/kits/tilt.h"
#include "platform/math.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace kitstest {

using namespace engine;

constexpr float kKmh100 = 100.0f / 3.6f;

struct Kits : ::testing::Test {
    Kits() : world(config()) {
        registerKitComponents(world.registry());
        registerAudioComponents(world.registry());
        registerRenderComponents(world.registry());
        // The fixture's controls and engine sound, as names only: the kits draw and play
        // whatever the catalogue holds.
        for (const char* sprite : {"accelerate", "arrow", "arrow_left", "arrow_right", "brake",
                                   "marker", "steering_wheel"})
            world.assets().add(SpriteDef{.name = sprite});
        world.assets().add(ClipDef{.name = "engine"});
        installPhysics(world);
        installUi(world);
        world.trace().keepInMemory(true);
    }
    static WorldConfig config() {
        WorldConfig c;
        c.contentDir = PURSUIT_FIXTURES_DIR "/kits";
        return c;
    }
    void load(std::string_view scene) {
        ASSERT_TRUE(world.loadSceneNow(world.content().indexOf(scene))) << scene;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) world.frame(1.0 / 60.0);
    }
    void seconds(float s) { frames(static_cast<int>(std::lround(s * 60.0f))); }
    // Runs a declared operation by name, as buttons and automation do.
    void call(const std::string& line) {
        AutomationRunner runner(world, AutomationHost{[this] { return frame(), true; }, {}},
                                "kits");
        runner.runLine("call " + line);
    }
    void frame() { world.frame(1.0 / 60.0); }
    std::vector<std::string> errors() {
        std::vector<std::string> out;
        for (const auto& r : world.trace().records())
            if (r["ev"] == "error") out.push_back(r["text"]);
        return out;
    }
    template <class T>
    T& script(std::string_view object) {
        auto ref = world.find(object).get<T>();
        EXPECT_TRUE(ref) << object;
        return *ref;
    }
    // Frames until `done` holds (or `limit` seconds); the seconds it took.
    template <class F>
    float until(F done, float limit) {
        int n = 0;
        while (!done() && static_cast<float>(n) < limit * 60) {
            frame();
            ++n;
        }
        return static_cast<float>(n) / 60.0f;
    }

    World world;
};

inline float heading(Object o) {
    return glm::degrees(std::atan2(o.forward().x, o.forward().z));
}
inline float wrap(float d) {
    return std::remainder(d, 360.0f);
}

}  // namespace kitstest
