// A checkpoint marker's glow: a copy of the glow template placed under the marker.
#pragma once

#include "platform/script.h"

namespace game {

class checkpointPos : public engine::Script {
  public:
    static void describe(engine::ClassBuilder<checkpointPos>& c);

    engine::Template partcleGlow;

    void start() override;
};

}  // namespace game
