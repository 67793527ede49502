/*
 * Publishes the running camera script through a static reference at start, and clears it on
 * destruction only while it still names this very script.
 */
#include "level/CutScene_Cam.h"

#include "platform/world.h"

namespace game {

engine::Ref<CutScene_Cam> CutScene_Cam::instance;

void CutScene_Cam::describe(engine::ClassBuilder<CutScene_Cam>& c) {
    c.field("Scene_cars", &CutScene_Cam::Scene_cars)
        .staticField("instance", &CutScene_Cam::instance);
}

void CutScene_Cam::start() {
    instance = engine::Ref<CutScene_Cam>(&world(), id());
}

void CutScene_Cam::onDestroy() {
    if (instance.worldPtr() == &world() && instance.id() == id()) instance = {};
}

}  // namespace game
