// The hold-and-release scene load both loading overlays use: a background load that may not
// switch scenes until it is released, ready once its progress reaches 0.9.
#pragma once

#include <algorithm>
#include <memory>
#include <string_view>

#include "platform/objects.h"
#include "platform/scenes.h"
#include "platform/script.h"
#include "platform/world.h"

namespace game::holdAndRelease {

inline constexpr float kReady = 0.9f;

// A load that fails at once (a scene not in the list) is a script error of the caller.
inline std::shared_ptr<engine::AsyncLoad> begin(engine::World& world, std::string_view scene) {
    auto load = world.loadSceneAsync(scene);
    if (!load || load->failed())
        throw engine::ScriptError("no scene named '" + std::string(scene) + "' to load");
    load->allowSceneActivation = false;
    return load;
}

// Done (switched) or failed while loading: nothing more to wait for.
inline bool over(const engine::AsyncLoad& load) {
    return load.isDone() || load.failed();
}

inline bool ready(const engine::AsyncLoad& load) {
    return load.progress() >= kReady;
}

// Progress as the overlay's bar shows it: full once the load is ready.
inline float shown(const engine::AsyncLoad& load) {
    return std::clamp(load.progress() / kReady, 0.0f, 1.0f);
}

}  // namespace game::holdAndRelease
