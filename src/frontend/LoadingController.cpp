/*
 * Runs a scene load in the background and holds the switch until the player taps. LoadLevel shows
 * the overlay and starts LoadLevelWait, which keeps the load in operatios and moves the bar each
 * frame; TabToContinue then lets that same load switch scenes.
 */
#include "frontend/LoadingController.h"

#include <algorithm>

#include "frontend/HoldAndRelease.h"
#include "platform/world.h"

namespace game {

engine::Ref<LoadingController> LoadingController::instance;

void LoadingController::describe(engine::ClassBuilder<LoadingController>& c) {
    c.field("LoadingImage", &LoadingController::LoadingImage)
        .field("StartToContinueBtn", &LoadingController::StartToContinueBtn)
        .field("ProgressSlider", &LoadingController::ProgressSlider)
        .staticField("instance", &LoadingController::instance)
        .op("LoadLevel", &LoadingController::LoadLevel)
        .op("TabToContinue", &LoadingController::TabToContinue);
}

void LoadingController::start() {
    instance = engine::Ref<LoadingController>(&world(), id());
    StartToContinueBtn.setActive(false);
}

void LoadingController::LoadLevel(const std::string& SceneName) {
    LoadingImage.setActive(true);
    startRoutine(LoadLevelWait(SceneName));
}

engine::Routine LoadingController::LoadLevelWait(std::string sceneName) {
    operatios = holdAndRelease::begin(world(), sceneName);
    while (!holdAndRelease::over(*operatios)) {
        co_await engine::waitFrame();
        if (ProgressSlider) ProgressSlider->value = holdAndRelease::shown(*operatios);
        // A held load cannot switch and so be done, which is why the wait ends at readiness
        // instead.
        if (holdAndRelease::ready(*operatios)) {
            StartToContinueBtn.setActive(true);
            co_return;
        }
    }
}

void LoadingController::TabToContinue() {
    // Null until LoadLevel has run, so an early tap does nothing.
    if (operatios) operatios->allowSceneActivation = true;
}

}  // namespace game
