// The cut-scene camera's script: registers itself so that the cut scene can be reached; it
// does nothing else.
#pragma once

#include "platform/script.h"

namespace game {

class CutScene_Cam : public engine::Script {
  public:
    static void describe(engine::ClassBuilder<CutScene_Cam>& c);

    engine::Object Scene_cars;
    static engine::Ref<CutScene_Cam> instance;

    void start() override;
    void onDestroy() override;

  private:
    engine::Array<engine::Object> CutScene_Cars;
};

}  // namespace game
