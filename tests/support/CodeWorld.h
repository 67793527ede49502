// An empty gameplay world for tests that build their scene in code: the whole engine
// headless, every game script declared, the trace kept in memory.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/GameScripts.h"
#include "platform/install.h"
#include "platform/world.h"

namespace gametest {

inline std::unique_ptr<engine::World> codeWorld(engine::WorldConfig cfg = {}) {
    auto world = std::make_unique<engine::World>(cfg);
    world->trace().keepInMemory(true);
    engine::installEngine(*world, true);
    game::registerAll(world->registry());
    return world;
}

// The texts of the "error" records the world's trace holds.
inline std::vector<std::string> errorsIn(engine::World& world) {
    std::vector<std::string> out;
    for (const auto& r : world.trace().records())
        if (r["ev"] == "error") out.push_back(r["text"]);
    return out;
}

}  // namespace gametest
