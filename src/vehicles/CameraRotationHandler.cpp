/*
 * Updates a camera pivot and the object it follows once a frame. The pivot moves first, towards
 * the rotation the target had after the last update, and only then does a drag or the idle spin
 * turn the target, so the pivot trails it.
 */
#include "vehicles/CameraRotationHandler.h"

#include "platform/input.h"
#include "platform/math.h"
#include "platform/world.h"

namespace game {

void CameraRotationHandler::describe(engine::ClassBuilder<CameraRotationHandler>& c) {
    c.field("targetObject", &CameraRotationHandler::targetObject)
        .field("cameraParentPivot", &CameraRotationHandler::cameraParentPivot)
        .field("cameraSpeed", &CameraRotationHandler::cameraSpeed)
        .field("prevPos", &CameraRotationHandler::prevPos);
}

void CameraRotationHandler::update() {
    float dt = static_cast<float>(time().deltaTime);
    cameraParentPivot.setRotation(
        engine::slerp(cameraParentPivot.rotation(), targetObject.rotation(), cameraSpeed * dt));
    const engine::PointerInfo* pointer = world().input().primaryPointer();
    if (pointer && pointer->pressed) {
        // A press only records the start point, so the first held frame doesn't measure from the
        // previous drag.
        prevPos = glm::vec3(pointer->position, 0.0f);
    } else if (pointer && pointer->held) {
        // A move from x 100 to 150 turns the target by 50 / 5 = 10 degrees.
        float turn = (pointer->position.x - prevPos.x) / kPixelsPerDegree;
        targetObject.rotate(glm::vec3(0.0f, turn, 0.0f));
        prevPos = glm::vec3(pointer->position, 0.0f);
    } else {
        targetObject.rotate(glm::vec3(0.0f, cameraSpeed * dt, 0.0f));
    }
}

}  // namespace game
