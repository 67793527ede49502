/*
 * Runs a door component's Play operation and checks what it changes. Keys and values pair up by
 * index and reach the preferences during the call, while the scene load waits for the end of the
 * frame. The fixture hangs the door on an object in the loaded scene, so a reload kills the
 * reference, and the tests use that to tell whether a switch happened.
 */
#include "platform/quickplay.h"

#include <gtest/gtest.h>

#include "platform/world.h"

namespace {

using namespace engine;

struct QuickPlayTest : ::testing::Test {
    QuickPlayTest() : world(config()) {
        registerQuickPlay(world.registry());
        world.trace().keepInMemory(true);
        EXPECT_TRUE(world.loadSceneNow(world.content().indexOf("Empty")));
        door = world.createObject("Door").add<QuickPlay>();
    }
    static WorldConfig config() {
        WorldConfig c;
        c.contentDir = PURSUIT_FIXTURES_DIR "/core";
        return c;
    }
    World world;
    Ref<QuickPlay> door;
};

TEST_F(QuickPlayTest, WritesItsKeysThenSwitchesSceneAtTheEndOfTheFrame) {
    door->keys = Array<std::string>{"Mode", "Levels"};
    door->values = Array<int32_t>{1, 7};
    door->scene = "Empty";
    world.callOperation(*door, *door->classInfo().op("Play"), {});
    EXPECT_EQ(world.prefs().getInt("Mode"), 1);
    EXPECT_EQ(world.prefs().getInt("Levels"), 7);
    EXPECT_TRUE(door.alive());  // the rest of the frame still runs in this scene
    world.frame(1.0 / 60);
    // The same scene was open before, so the name alone cannot show a reload; the dead reference
    // does.
    EXPECT_EQ(world.sceneName(), "Empty");
    EXPECT_FALSE(door.alive());  // the scene was loaded afresh
}

TEST_F(QuickPlayTest, AnUnknownSceneIsAScriptErrorAndWritesNothing) {
    door->keys = Array<std::string>{"Mode"};
    door->values = Array<int32_t>{1};
    door->scene = "Nowhere";
    EXPECT_FALSE(world.callOperation(*door, *door->classInfo().op("Play"), {}));
    EXPECT_FALSE(world.prefs().hasKey("Mode"));
    world.frame(1.0 / 60);
    EXPECT_TRUE(door.alive());  // no scene switch happened
}

}  // namespace
