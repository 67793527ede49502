// Starts the advertising service as soon as its scene creates it, before any script of the
// scene asks for a banner. Loading the scene again asks again, which the service ignores.
#pragma once

#include "platform/script.h"

namespace game {

class AdServiceStarter : public engine::Script {
  public:
    static void describe(engine::ClassBuilder<AdServiceStarter>& c);
    void awake() override;
};

}  // namespace game
