// The flying car driven through real frames: its climb, its cruise setting and its camera.
#include <gtest/gtest.h>

#include "support/KitsFixture.h"

namespace {

using namespace engine;
using namespace kitstest;

// The lift is 120 along the car's own up axis. Rolled by 90 degrees, that axis is world -X, so x
// drops by 120 while the height stays the same; a lift along world up would fail here.
TEST_F(Kits, PositionresetLiftsTheFlyingCarAlongItsOwnTiltedUpAxis) {
    load("Fly");
    frame();
    Object plane = world.find("FlyingCar");
    plane.setRotation(eulerToQuat({0, 0, 90}));  // rolled onto its left side: up is -X
    auto body = plane.get<RigidBody>();
    body->setVelocity({0, -8, 25});
    glm::vec3 before = plane.position();
    glm::quat turn = plane.rotation();
    call("FlyingCar/AeroplaneController.positionreset");
    glm::vec3 moved = plane.position() - before;
    EXPECT_NEAR(moved.x, -120.0f, 1e-3f);
    EXPECT_NEAR(moved.y, 0.0f, 1e-3f);
    EXPECT_NEAR(moved.z, 0.0f, 1e-3f);
    // A quaternion and its negative are the same rotation, so the absolute dot product is what
    // must be 1.
    EXPECT_NEAR(std::abs(glm::dot(plane.rotation(), turn)), 1.0f, 1e-5f);
    // In this roll world Y lies along the car's wings and Z along its nose, so of (0, -8, 25) only
    // the 25 remains.
    EXPECT_NEAR(body->velocity().y, 0.0f, 1e-4f) << "the fall is cleared";
    EXPECT_NEAR(body->velocity().z, 25.0f, 1e-3f) << "the speed along the nose is kept";
}

TEST_F(Kits, TheAeroplaneControllerThatStartedLastIsInst) {
    load("Fly");
    frame();
    EXPECT_EQ(AeroplaneController::inst.id(),
              world.find("FlyingCar").get<AeroplaneController>().id());
    // Activating the spare does not touch inst at once; its start runs in the next frame, which is
    // why the same check is made before and after frame().
    world.find("SpareFlyingCar").setActive(true);
    EXPECT_EQ(AeroplaneController::inst.id(),
              world.find("FlyingCar").get<AeroplaneController>().id())
        << "set when it starts, not when it is enabled";
    frame();
    EXPECT_EQ(AeroplaneController::inst.id(),
              world.find("SpareFlyingCar").get<AeroplaneController>().id());
}

TEST_F(Kits, UserControlPicksTheStickFromTheSchemeKey) {
    load("Fly");
    struct Case {
        int scheme;
        float h, v, mouseX, mouseY;
        float roll, pitch;
    };
    const Case cases[] = {
        {1, 0.5f, 0, 0.9f, 0.9f, 0.9f, 0}, {1, 0, 0.5f, 0, 0, 0, -0.6f},
        {0, 0.5f, 0.5f, 0.4f, 0, 0.8f, 0}, {0, 0, 0, 0, 0.5f, 0, 0.6f},
        {7, 0, 0, -0.25f, 0, -0.5f, 0},
    };
    auto& control = script<AeroplaneUserControl>("FlyingCar");
    for (const Case& c : cases) {
        world.prefs().setInt("control", c.scheme);
        AeroplaneUserControl::HorizontalInput.in(world) = c.h;
        AeroplaneUserControl::VerticalInput.in(world) = c.v;
        world.input().holdAxis(axes::MouseX, c.mouseX);
        world.input().holdAxis(axes::MouseY, c.mouseY);
        frames(2);
        EXPECT_NEAR(control.rollInput, c.roll, 1e-5f) << "scheme " << c.scheme;
        EXPECT_NEAR(control.pitchInput, c.pitch, 1e-5f) << "scheme " << c.scheme;
        // rollInput is the raw scaled value; roll is the same value after the dead zone of 0.05
        // and the power curve of 1.5.
        EXPECT_FLOAT_EQ(control.roll, AeroplaneUserControl::adjust(c.roll, 0.05f, 1.5f));
    }
    // The mobile adjustment: dead zone, rescale from its edge, clamp, curve, sign kept.
    EXPECT_EQ(AeroplaneUserControl::adjust(0.04f, 0.05f, 1.5f), 0.0f);
    // 0.9 lies 0.85 past the dead zone, out of a possible 0.95: about 0.895, and about 0.846 after
    // the curve.
    EXPECT_NEAR(AeroplaneUserControl::adjust(0.9f, 0.05f, 1.5f), std::pow(0.85f / 0.95f, 1.5f),
                1e-6f);
    // Full stick to the left, -1 * 1.8, goes past the range; its size is clamped to 1 before the
    // sign is put back.
    EXPECT_EQ(AeroplaneUserControl::adjust(-1.8f, 0.05f, 1.5f), -1.0f);
}

TEST_F(Kits, TheFlyingCarClimbsWithThrottleAndNoseUpAndLevelsItselfWhenLetGo) {
    load("Fly");
    frame();
    Object plane = world.find("FlyingCar");
    auto& flyer = script<AeroplaneController>("FlyingCar");
    // The car is given speed up front, so the first second tests holding height and not gathering
    // speed from rest.
    plane.get<RigidBody>()->setVelocity({0, 0, 30});
    world.prefs().setInt("control", 1);
    world.input().holdAxis(axes::Vertical, 1);
    seconds(1);
    float level = plane.position().y;
    EXPECT_NEAR(level, 200.0f, 3.0f) << "holds its height at speed";

    AeroplaneUserControl::VerticalInput.in(world) = 0.5f;  // pitch -0.6: nose up
    seconds(2);
    EXPECT_GT(flyer.pitchAngle(), 15.0f);
    // These inputs keep their value until written again, so letting go of the stick means setting
    // it to 0.
    AeroplaneUserControl::VerticalInput.in(world) = 0;
    AeroplaneUserControl::HorizontalInput.in(world) = 0.6f;  // and a bank to the right
    seconds(1);
    EXPECT_GT(flyer.bankAngle(), 20.0f);
    AeroplaneUserControl::HorizontalInput.in(world) = 0;
    // With both inputs at zero nothing steers the car back; pitch and bank have to die away by the
    // controller's own levelling.
    seconds(6);
    EXPECT_GT(plane.position().y, level + 20.0f);
    EXPECT_NEAR(flyer.pitchAngle(), 0.0f, 5.0f);
    EXPECT_NEAR(flyer.bankAngle(), 0.0f, 5.0f);
    EXPECT_NEAR(plane.get<RigidBody>()->velocity().y, 0.0f, 3.0f) << "level flight again";
    EXPECT_GT(flyer.forwardSpeed(), 25.0f);
}

// The cruise setting asks for a speed from the slowest cruise to the top speed, and the
// flying car settles there in level flight; the throttle keys move the setting.
TEST_F(Kits, TheCruiseSettingSetsTheFlyingCarsSpeedAndTheThrottleKeysMoveIt) {
    load("Fly");
    frame();
    Object plane = world.find("FlyingCar");
    auto& flyer = script<AeroplaneController>("FlyingCar");
    auto& control = script<AeroplaneUserControl>("FlyingCar");
    // A reference to this world's own setting: writing it below moves the setting directly, and
    // the throttle keys' changes are read back through it.
    float& cruise = kits::flightCruise(world);
    plane.get<RigidBody>()->setVelocity({0, 0, 40});
    world.prefs().setInt("control", 1);
    struct Case {
        float setting;
        float speed;  // m/s it asks for
    };
    const float slow = control.minCruiseSpeed, top = flyer.maxSpeed;
    // The order gives every step a large change of speed: down from the starting 40, up to the
    // top, down to the middle, then down again. The middle case shows the setting is linear
    // between the two ends.
    const Case cases[] = {{0.0f, slow}, {1.0f, top}, {0.5f, (slow + top) / 2}, {0.0f, slow}};
    float lastSpeed = flyer.forwardSpeed();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        cruise = c.setting;
        EXPECT_FLOAT_EQ(control.cruiseSpeed(), c.speed);
        // Compared with the speed actually reached in the step before, as this decides which way
        // the first two seconds must go.
        const bool faster = c.speed > lastSpeed;
        float before = flyer.forwardSpeed();
        seconds(2);
        if (faster)
            EXPECT_GT(flyer.forwardSpeed(), before + 3.0f) << "speeds up";
        else
            EXPECT_LT(flyer.forwardSpeed(), before - 3.0f) << "slows down";
        // Together with the two seconds above, each setting gets 20 seconds to settle.
        seconds(18);
        EXPECT_NEAR(flyer.forwardSpeed(), c.speed, 2.0f);
        EXPECT_NEAR(plane.get<RigidBody>()->velocity().y, 0.0f, 1.5f) << "in level flight";
        lastSpeed = flyer.forwardSpeed();
    }
    EXPECT_GT(plane.position().y, 150.0f) << "never sank at its slowest";

    // W held for a second raises the setting by cruiseChangeRate; S lowers it, down to 0.
    cruise = 0.2f;
    world.input().holdAxis(axes::Vertical, 1);
    seconds(1);
    EXPECT_NEAR(cruise, 0.2f + control.cruiseChangeRate, 0.02f);
    // Three seconds of S would carry the setting below zero, so an exact 0 shows that it stops at
    // the bottom.
    world.input().holdAxis(axes::Vertical, -1);
    seconds(3);
    EXPECT_FLOAT_EQ(cruise, 0.0f);
    world.input().holdAxis(axes::Vertical, 0);
    EXPECT_TRUE(errors().empty());
}

TEST_F(Kits, FlyingcamFollowsTheFlyingCarFromFurtherBack) {
    load("Fly");
    frame();
    Object plane = world.find("FlyingCar");
    Object rig = world.find("MultipurposeCameraRig");
    plane.get<RigidBody>()->setVelocity({0, 0, 30});
    call("MultipurposeCameraRig/AutoCam.Flyingcam");
    EXPECT_EQ(script<AutoCam>("MultipurposeCameraRig").target, plane);
    // Under scheme 1 this is a roll input of 0.9, so the camera has to keep its place while the
    // car banks, not just in straight flight.
    AeroplaneUserControl::HorizontalInput.in(world) = 0.5f;
    world.prefs().setInt("control", 1);
    seconds(3);
    glm::vec3 d = rig.position() - plane.position();
    // The nose direction is flattened to the ground plane so that pitch does not alter the
    // distance measured behind the car.
    glm::vec3 ahead = glm::normalize(glm::vec3(plane.forward().x, 0, plane.forward().z));
    // A negative product means the rig is behind the nose direction, here by more than 8 m.
    EXPECT_LT(glm::dot(glm::vec3(d.x, 0, d.z), ahead), -8.0f) << "behind";
    EXPECT_GT(d.y, 2.0f) << "above";
    // A dot product above 0.9 keeps the car within about 26 degrees of the centre of the view.
    EXPECT_GT(glm::dot(rig.forward(), glm::normalize(-d)), 0.9f) << "looking at it";
}

}  // namespace
