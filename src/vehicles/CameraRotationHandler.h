// An orbit view: the driver object spins slowly on its own, a horizontal drag spins it by
// hand (5 pixels a degree), and the camera pivot follows the driver's rotation with a
// smooth lag, so a camera on the pivot circles its subject.
#pragma once

#include "platform/script.h"

namespace game {

class CameraRotationHandler : public engine::Script {
  public:
    static void describe(engine::ClassBuilder<CameraRotationHandler>& c);

    engine::Object targetObject;
    engine::Object cameraParentPivot;
    float cameraSpeed = 0.0f;
    glm::vec3 prevPos{0.0f};

    static constexpr float kPixelsPerDegree = 5.0f;

    void update() override;
};

}  // namespace game
