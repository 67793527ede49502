/*
 * Starts a scene with preset preferences: Play stores each key's value, then loads the scene by
 * name.
 */
#include "platform/quickplay.h"

#include <fmt/format.h>

#include "platform/world.h"

namespace engine {

void QuickPlay::describe(ClassBuilder<QuickPlay>& c) {
    c.field("keys", &QuickPlay::keys)
        .field("values", &QuickPlay::values)
        .field("scene", &QuickPlay::scene)
        .op("Play", &QuickPlay::Play)
        .check([](const QuickPlay& q) -> std::string {
            // Play reads both arrays by one index, so their lengths must match.
            if (q.keys.size() != q.values.size())
                return fmt::format("{} keys but {} values", q.keys.size(), q.values.size());
            return {};
        });
}

void QuickPlay::Play() {
    int index = world().content().indexOf(scene);
    // Checked before anything is stored, so an unknown scene leaves the preferences untouched.
    if (index < 0) throw ScriptError(fmt::format("no scene '{}' in the scene list", scene));
    // Stored before loadScene is called, so the values are in place by then.
    for (int i = 0; i < keys.size(); ++i) world().prefs().setInt(keys[i], values[i]);
    world().loadScene(index);
}

void registerQuickPlay(Registry& registry) {
    registry.declare<QuickPlay>("QuickPlay");
}

}  // namespace engine
