// What the kit's chase cameras share: the target they follow (or the tag that names it), how
// far behind and above it they sit, the heading that trails the target's, and the speed feel:
// as the target nears `fullSpeed` the camera drops back up to `speedPullBack` metres further
// and its Camera opens its view by up to `speedFieldOfView` degrees, eased over
// `speedSmoothing` seconds. Each camera adds how it moves between those spots.
#pragma once

#include <string>

#include "platform/kits/follow.h"
#include "platform/script.h"
#include "platform/world.h"

namespace engine {

class FollowCamera : public Script {
  public:
    Object target;
    std::string targetTag;
    float distance;
    float height;
    float lookAhead;
    float lookHeight = 1.0f;
    float turnSmoothing;            // s the heading trails the target's
    float wallMargin = 0.5f;        // m kept in front of a wall between target and camera
    float fullSpeed;                // m/s at which the speed effects are full
    float speedPullBack;            // m further behind at fullSpeed
    float speedFieldOfView = 8.0f;  // degrees wider at fullSpeed
    float speedSmoothing;           // s the speed effects trail the target's speed

    void setTarget(Object t);  // and jump behind it
    void followTagged();       // the active object tagged `targetTag`, or nothing
    void snap();               // jump behind the target
    // A short kick of up to `amount` metres that decays over `seconds` (a hit felt).
    void shake(float amount, float seconds) { shake_.start(amount, seconds); }

    // As of the last frame: the smoothed speed share (0..1), the distance behind the target
    // the camera aims for, and the rig's field of view (its resting one before any frame).
    float speedShare() const { return feel_.share(); }
    float followDistance() const { return distance + speedPullBack * feel_.share(); }
    float fieldOfView() const;

  protected:
    struct Defaults {
        float distance, height, lookAhead, turnSmoothing, fullSpeed, speedPullBack, speedSmoothing;
    };
    explicit FollowCamera(const Defaults& d);

    // The shared fields under their scene names, for a camera's own describe().
    template <class T>
    static void describeShared(ClassBuilder<T>& c) {
        c.field("target", static_cast<Object T::*>(&FollowCamera::target))
            .field("targetTag", static_cast<std::string T::*>(&FollowCamera::targetTag));
        for (auto [name, member] : kFloatFields) c.field(name, static_cast<float T::*>(member));
    }

    // Called every lateUpdate: steps the speed feel and the trailing heading, true when the
    // camera is to move this frame (false with no target, or on the frame it was placed).
    bool stepFollow(float dt);
    // Called at the end of lateUpdate, once the camera is placed: adds this frame's shake,
    // which the next stepFollow takes off again so the camera's smoothing never sees it.
    void applyShake(float dt);
    // The camera's own jump to its spot behind the target, `yaw_` already set.
    virtual void placeBehind() = 0;

    float yaw_ = 0;  // degrees, the heading the camera sits behind

  private:
    struct FloatField {
        const char* name;
        float FollowCamera::*member;
    };
    static constexpr FloatField kFloatFields[] = {
        {"distance", &FollowCamera::distance},
        {"height", &FollowCamera::height},
        {"lookAhead", &FollowCamera::lookAhead},
        {"lookHeight", &FollowCamera::lookHeight},
        {"turnSmoothing", &FollowCamera::turnSmoothing},
        {"wallMargin", &FollowCamera::wallMargin},
        {"fullSpeed", &FollowCamera::fullSpeed},
        {"speedPullBack", &FollowCamera::speedPullBack},
        {"speedFieldOfView", &FollowCamera::speedFieldOfView},
        {"speedSmoothing", &FollowCamera::speedSmoothing},
    };

    void widenView();

    bool placed_ = false;
    kits::SpeedFeel feel_;
    kits::CameraShake shake_;
    glm::vec3 shakeOffset_{0};
    glm::vec3 lastTargetPosition_{0};
    float restFieldOfView_ = -1;  // the Camera's own, read at the first frame
};

}  // namespace engine
