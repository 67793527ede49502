/*
 * Stateless lookups that query the world afresh on each call, so callers follow a change of
 * camera, screen size or vehicle.
 */
#include "hud/ScreenPoint.h"

#include <algorithm>

#include "platform/ui.h"
#include "state/Tags.h"

namespace game::screen {

engine::Ref<engine::Camera> viewCamera(engine::World& world) {
    const engine::ClassInfo* info = world.registry().of<engine::Camera>();
    if (!info) return {};
    engine::Camera* best = nullptr;
    for (engine::Component* c : world.liveInstances(*info)) {
        auto* cam = static_cast<engine::Camera*>(c);
        // At equal depth the camera listed later wins.
        if (cam->clearsSky() && (!best || cam->depth >= best->depth)) best = cam;
    }
    return best ? engine::Ref<engine::Camera>(&world, best->id()) : engine::Ref<engine::Camera>();
}

float aspect(engine::World& world) {
    // This size gives the aspect when there is no UI system; the height is held to at least 1 to
    // avoid dividing by zero.
    glm::ivec2 size{1920, 1080};
    if (auto* ui = world.subsystem<engine::UiSystem>()) size = ui->screenSize();
    return static_cast<float>(size.x) / static_cast<float>(std::max(size.y, 1));
}

engine::Object playerVehicle(engine::World& world) {
    engine::Object player = world.findWithTag(state::tags::Roadcar);
    if (!player) player = world.findWithTag(state::tags::FlyingCar);
    return player;
}

}  // namespace game::screen
