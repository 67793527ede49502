/*
 * A derived camera calls stepFollow, moves itself when that returns true, then calls applyShake;
 * the shake added at the end of a frame is taken off at the start of the next. Yaw, the speed
 * share and the target's last position carry over between frames, and setTarget clears the share
 * and places the camera afresh.
 */
#include "platform/kits/follow_camera.h"

#include "platform/kits/walls.h"
#include "platform/render.h"

namespace engine {

FollowCamera::FollowCamera(const Defaults& d)
    : distance(d.distance),
      height(d.height),
      lookAhead(d.lookAhead),
      turnSmoothing(d.turnSmoothing),
      fullSpeed(d.fullSpeed),
      speedPullBack(d.speedPullBack),
      speedSmoothing(d.speedSmoothing) {}

void FollowCamera::followTagged() {
    setTarget(targetTag.empty() ? Object() : world().findWithTag(targetTag));
}

void FollowCamera::setTarget(Object t) {
    target = t.withLabel("target");
    placed_ = false;
    feel_.reset();
    if (target) snap();
}

void FollowCamera::snap() {
    yaw_ = kits::headingOf(target.forward(), yaw_);
    placeBehind();
    lastTargetPosition_ = target.position();
    placed_ = true;
}

float FollowCamera::fieldOfView() const {
    if (auto camera = object().get<Camera>()) return camera->fieldOfView;
    return restFieldOfView_;
}

void FollowCamera::widenView() {
    auto camera = object().get<Camera>();
    if (!camera) return;
    // Negative means not read yet. The resting view is read once, before any widening; reading it
    // again would add the widening onto itself frame after frame.
    if (restFieldOfView_ < 0) restFieldOfView_ = camera->fieldOfView;
    camera->fieldOfView = restFieldOfView_ + speedFieldOfView * feel_.share();
}

void FollowCamera::applyShake(float dt) {
    shakeOffset_ = shake_.step(dt);
    object().setPosition(object().position() + shakeOffset_);
}

bool FollowCamera::stepFollow(float dt) {
    object().setPosition(object().position() - shakeOffset_);
    shakeOffset_ = glm::vec3(0);
    if (!target) return false;
    if (!placed_) {
        snap();
        return false;
    }
    glm::vec3 at = target.position();
    // Runs before lastTargetPosition_ is overwritten, because the speed is worked out with the
    // previous position.
    feel_.step(kits::speedOf(target, lastTargetPosition_, dt), fullSpeed, speedSmoothing, dt);
    lastTargetPosition_ = at;
    widenView();
    yaw_ = kits::approachAngle(yaw_, kits::headingOf(target.forward(), yaw_), turnSmoothing, dt);
    return true;
}

}  // namespace engine
