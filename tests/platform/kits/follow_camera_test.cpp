// The kits' follow cameras through real frames: walls they back into, the shake, and the
// speed feel.
#include <gtest/gtest.h>

#include "support/KitsFixture.h"

namespace {

using namespace engine;
using namespace kitstest;

// A wall across the line behind the target: the road camera and the flying camera come in
// along the line to their target and never sit behind the wall's face.
TEST_F(Kits, RoadAndFlyingCamerasStayOutsideAWallTheyBackInto) {
    struct Case {
        const char* scene;
        const char* target;
        const char* camera;
        const char* setTarget;
        float wallZ;  // the wall's middle; it is 1 m thick, its face half a metre nearer
        float margin;
    };
    const Case cases[] = {
        {"Drive", "Car", "RoadCamera", "RoadCamera/CarCamera.Camerasetting", -4.0f, 0.5f},
        {"Fly", "FlyingCar", "MultipurposeCameraRig", "MultipurposeCameraRig/AutoCam.Flyingcam",
         -6.0f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        load(c.scene);
        Object target = world.find(c.target);
        Object cam = world.find(c.camera);
        Object wall = world.createObject("Wall");
        wall.setPosition({0.0f, target.position().y, c.wallZ});
        world.addComponent<BoxCollider>(wall)->setSize({40, 40, 1});
        auto body = target.get<RigidBody>();
        body->setUseGravity(false);
        const glm::vec3 start = target.position();
        frame();
        call(c.setTarget);
        const float face = c.wallZ + 0.5f;
        float nearest = -1e9f;
        auto step = [&] {
            target.setPosition(start);  // held still, as if pressed against the wall
            body->setVelocity({0, 0, 0});
            frame();
        };
        for (int i = 0; i < 60; ++i) {
            step();
            EXPECT_GE(cam.position().z, face + 0.1f) << "frame " << i;
            // On the line out from the target's look height (1 m), the margin short of the
            // face.
            glm::vec3 d = cam.position() - (target.position() + glm::vec3(0, 1, 0));
            float along = d.z / glm::length(d);
            nearest = std::max(nearest, cam.position().z);
            EXPECT_NEAR(cam.position().z, face - along * c.margin, 0.05f) << "frame " << i;
        }
        EXPECT_LT(nearest, target.position().z) << "still behind the target";
        wall.setActive(false);
        for (int i = 0; i < 120; ++i) step();
        EXPECT_LT(cam.position().z, face - 1.0f) << "back out once the wall is gone";
        EXPECT_TRUE(errors().empty());
    }
}

// A hit felt: shakeCameras kicks every live kit camera, the kick dies away over its seconds
// and the camera is back on its own path, neither drifted nor still shaking.
TEST_F(Kits, ShakeKicksEveryKitCameraAndDiesAwayLeavingItWhereItWouldBe) {
    struct Case {
        const char* scene;
        const char* target;
        const char* camera;
        const char* setTarget;  // empty: the helicopter camera, given its target directly
    };
    const Case cases[] = {
        {"Drive", "Car", "RoadCamera", "RoadCamera/CarCamera.Camerasetting"},
        {"Fly", "FlyingCar", "MultipurposeCameraRig", "MultipurposeCameraRig/AutoCam.Flyingcam"},
        {"Heli", "Heli", "heliCamTarget", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        load(c.scene);
        Object target = world.find(c.target);
        Object cam = world.find(c.camera);
        auto body = target.get<RigidBody>();
        if (body) body->setUseGravity(false);
        const glm::vec3 start = target.position();
        frame();
        if (*c.setTarget)
            call(c.setTarget);
        else
            HeliFollowCamera::instance->setTarget(target);
        auto step = [&] {
            target.setPosition(start);
            if (body) body->setVelocity({0, 0, 0});
            frame();
        };
        for (int i = 0; i < 180; ++i) step();  // settled behind the still target
        const glm::vec3 rest = cam.position();

        kits::shakeCameras(world, 0.5f, 0.3f);
        float early = 0, late = 0;
        for (int i = 0; i < 18; ++i) {
            step();
            float off = glm::length(cam.position() - rest);
            EXPECT_LE(off, 0.5f * 1.5f) << "frame " << i << ": no more than the kick";
            (i < 6 ? early : late) = std::max(i < 6 ? early : late, off);
        }
        EXPECT_GT(early, 0.1f) << "kicked";
        EXPECT_LT(late, early) << "dying away";
        for (int i = 0; i < 3; ++i) step();
        EXPECT_LT(glm::length(cam.position() - rest), 1e-3f) << "back where it would be";
        EXPECT_TRUE(errors().empty());
    }
}

// Speed shows on both follow cameras: at rest they sit at their set distance with the rig's
// own field of view; speeding up, they drop back and widen the view, smoothly and never past
// their limits; stopped again, both ease back to rest.
TEST_F(Kits, FollowCamerasDropBackAndWidenTheirViewWithSpeedAndComeBackAtRest) {
    enum class Phase { Rest, Fast, Stop };
    struct Case {
        const char* scene;
        const char* target;
        const char* camera;
        const char* setTarget;
        float fastSpeed;  // m/s the fast phase reaches
    };
    const Case cases[] = {
        {"Drive", "Car", "RoadCamera", "RoadCamera/CarCamera.Camerasetting", 30.0f},
        {"Fly", "FlyingCar", "MultipurposeCameraRig", "MultipurposeCameraRig/AutoCam.Flyingcam",
         45.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        load(c.scene);
        Object target = world.find(c.target);
        Object cam = world.find(c.camera);
        auto body = target.get<RigidBody>();
        const bool flying = std::string(c.scene) == "Fly";
        if (flying) body->setUseGravity(false);
        const glm::vec3 start = target.position();
        seconds(0.5f);
        call(c.setTarget);
        auto* road = cam.get<CarCamera>().get();
        auto* air = cam.get<AutoCam>().get();
        const float setDistance = road ? road->distance : air->distance;
        const float widest = 60.0f + (road ? road->speedFieldOfView : air->speedFieldOfView);
        auto fov = [&] { return cam.get<Camera>()->fieldOfView; };
        auto behind = [&] {  // the camera's ground distance from the target
            glm::vec3 d = cam.position() - target.position();
            return glm::length(glm::vec2(d.x, d.z));
        };
        auto speed = [&] { return glm::length(body->velocity()); };
        // One phase: the car drives itself (throttle, then brake); the flying car is held
        // still or flies on at full throttle.
        auto run = [&](Phase phase, float secs, std::vector<float>& fovs,
                       std::vector<float>& distances) {
            for (int i = 0; i < static_cast<int>(secs * 60); ++i) {
                if (!flying) {
                    world.input().holdAxis(axes::Vertical, phase == Phase::Fast ? 1.0f
                                                           : speed() > 0.5f     ? -1.0f
                                                                                : 0.0f);
                } else if (phase == Phase::Fast) {
                    world.input().holdAxis(axes::Vertical, 1);
                    if (i == 0) body->setVelocity(target.forward() * 20.0f);
                } else {
                    world.input().holdAxis(axes::Vertical, 0);
                    target.setPosition(start);
                    body->setVelocity({0, 0, 0});
                }
                frame();
                fovs.push_back(fov());
                distances.push_back(behind());
            }
        };
        std::vector<float> restFov, restDist, fastFov, fastDist, stopFov, stopDist;
        run(Phase::Rest, 1.0f, restFov, restDist);
        for (size_t i = 0; i < restFov.size(); ++i) {
            EXPECT_NEAR(restFov[i], 60.0f, 0.05f) << "rest frame " << i;
            EXPECT_NEAR(restDist[i], setDistance, 0.3f) << "rest frame " << i;
        }

        run(Phase::Fast, 10.0f, fastFov, fastDist);
        EXPECT_GT(speed(), c.fastSpeed);
        float biggestStep = 0;
        for (size_t i = 1; i < fastFov.size(); ++i) {
            EXPECT_GE(fastFov[i], fastFov[i - 1] - 1e-3f) << "widens steadily, frame " << i;
            biggestStep = std::max(biggestStep, fastFov[i] - fastFov[i - 1]);
        }
        EXPECT_LT(biggestStep, 0.25f) << "no jump in the view";
        EXPECT_GT(fastFov.back(), 60.0f + 4.0f);
        EXPECT_LE(fastFov.back(), widest + 1e-3f);
        EXPECT_GT(fastDist.back(), setDistance + 1.0f) << "drops back at speed";
        EXPECT_LT(fastDist.back(), setDistance + 12.0f) << "but keeps the target close";

        run(Phase::Stop, 8.0f, stopFov, stopDist);
        EXPECT_LT(speed(), 0.5f);
        EXPECT_NEAR(stopFov.back(), 60.0f, 0.2f) << "back to rest";
        EXPECT_NEAR(stopDist.back(), setDistance, 0.4f);
        EXPECT_LT(*std::max_element(stopFov.begin(), stopFov.end()), fastFov.back() + 0.1f);
        EXPECT_TRUE(errors().empty());
    }
}

}  // namespace
