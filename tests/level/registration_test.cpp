// Every game script is declared by name, once, whoever declared the engine's parts first.
#include <gtest/gtest.h>

#include <set>

#include "app/GameScripts.h"
#include "platform/install.h"
#include "platform/world.h"

namespace {

// The engine's parts go in first and the game's twice, so a second entry could come from either
// repeat. The list mixes game scripts with engine components to cover both.
TEST(GameScriptsTest, RegisteringTwiceDeclaresEachClassOnce) {
    engine::World world(engine::WorldConfig{});
    engine::registerEngineComponents(world.registry());
    game::registerAll(world.registry());
    game::registerAll(world.registry());
    // A multiset keeps duplicates, which a set would merge into one and hide. A count of 0 exposes
    // a class that was never declared.
    std::multiset<std::string> names;
    for (const auto& info : world.registry().classes()) names.insert(info->name);
    for (const char* name :
         {"GameControl", "Uicontrol", "TimeManager", "Pickup", "checkpointPos", "coinsrotation",
          "autorotate", "levelFailed", "Mode2Fail", "RigidBody", "Image", "AudioSource",
          "MeshRenderer", "CarCamera", "AutoCam", "HeliFollowCamera", "KeyframeAnimation"})
        EXPECT_EQ(names.count(name), 1u) << name;
}

}  // namespace
