// A loading overlay any scene can carry: a button passes a scene name, the overlay shows,
// the scene loads in the background, and once it is ready a tap-to-continue button
// appears; only the tap switches to the new scene.
#pragma once

#include <memory>
#include <string>

#include "platform/scenes.h"
#include "platform/script.h"
#include "platform/time.h"
#include "platform/ui.h"

namespace game {

class LoadingController : public engine::Script {
  public:
    static void describe(engine::ClassBuilder<LoadingController>& c);

    engine::Object LoadingImage;
    engine::Object StartToContinueBtn;
    engine::Ref<engine::Slider> ProgressSlider;  // shows the load's progress when present
    std::shared_ptr<engine::AsyncLoad> operatios;

    static engine::Ref<LoadingController> instance;

    void start() override;

    void LoadLevel(const std::string& SceneName);
    void TabToContinue();

  private:
    engine::Routine LoadLevelWait(std::string sceneName);
};

}  // namespace game
