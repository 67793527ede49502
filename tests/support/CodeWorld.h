// An empty gameplay world for tests that build their scene in code: the whole engine
// headless, every game script declared, the trace kept in memory.
#pragma once

#include <memory>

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

}  // namespace gametest
