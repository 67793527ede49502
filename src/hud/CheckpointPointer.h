// The on-screen pointer to the nearest checkpoint not yet taken: an arrow turned, relative
// to the player vehicle's heading, towards that checkpoint (up is straight ahead), and its
// distance in metres. It follows the road car and the flying car alike, whichever is in
// play, keeps its reading through a conversion (when neither is active) and hides while
// there is no checkpoint left.
#pragma once

#include "platform/script.h"
#include "platform/ui.h"

namespace game {

class CheckpointPointer : public engine::Script {
  public:
    static void describe(engine::ClassBuilder<CheckpointPointer>& c);

    engine::Object arrow;  // turned about its local Z; shown only while there is a target
    engine::Ref<engine::Text> distanceText;

    // The checkpoint pointed at in the last frame (missing when none).
    engine::Object target() const { return target_; }

    void lateUpdate() override;

  private:
    engine::Object target_;
};

}  // namespace game
