// The helicopter kit through real frames: its rotors and its follow camera.
#include <gtest/gtest.h>

#include "support/KitsFixture.h"

namespace {

using namespace engine;
using namespace kitstest;

TEST_F(Kits, RotorSpinnerTurnsOneAxisKeepsTheOthersAndHoldsItsSpeedToTheLimits) {
    load("Heli");
    auto& rotor = script<RotorSpinner>("Rotor");
    auto& tail = script<RotorSpinner>("TailRotor");
    EXPECT_EQ(tail.getSpeed(), 3000.0f) << "a scene value above the limit is clamped";
    seconds(1);
    // Angles read back within one turn, so 600 degrees appears as 600 - 360 = 240 about y, while x
    // and z must still be 10 and 20.
    glm::vec3 e = world.find("Rotor").localEulerAngles();
    EXPECT_NEAR(e.x, 10.0f, 0.01f);
    EXPECT_NEAR(e.z, 20.0f, 0.01f);
    EXPECT_NEAR(e.y, 240.0f, 0.05f) << "600 degrees in a second";
    // The tail rotor spins about X through every angle; its yaw and roll never drift.
    glm::quat expected = eulerToQuat({std::fmod(3000.0f, 360.0f), 30, 0});
    // The pitch here is 3000 - 8 * 360 = 120. Quaternions are compared because past 90 degrees of
    // pitch the same rotation can also read back as other Euler angles, and the absolute dot
    // product because q and -q are one rotation.
    EXPECT_NEAR(std::abs(glm::dot(world.find("TailRotor").localRotation(), expected)), 1.0f, 1e-4f);

    // Only the first entry spells out std::pair; the loop's element type is deduced from it and
    // the other braces convert to it. The cases are below 0, above 3000 and inside the range.
    for (auto [in, out] : {std::pair{-5.0f, 0.0f}, {4000.0f, 3000.0f}, {1200.0f, 1200.0f}}) {
        rotor.setSpeed(in);
        EXPECT_EQ(rotor.getSpeed(), out) << in;
    }
    rotor.setSpeed(0);
    glm::quat held = world.find("Rotor").localRotation();
    seconds(0.5f);
    EXPECT_NEAR(std::abs(glm::dot(world.find("Rotor").localRotation(), held)), 1.0f, 1e-6f);
}

TEST_F(Kits, RotorsTurningInStepEachKeepTheirOwnAngleAndSpeed) {
    load("Heli");
    Object a = world.find("PropA"), b = world.find("PropB"), c = world.find("PropC");
    seconds(0.5f);
    // PropC starts half a second late. At 900 degrees a second it has turned 225 when PropA, at
    // 675, reads 675 - 360 = 315. A further 0.25 s takes them to 450 and 900, read back as 90 and
    // 180.
    c.setActive(true);
    seconds(0.25f);
    EXPECT_EQ(a.localRotation(), b.localRotation());  // started together: in step
    EXPECT_NEAR(a.localEulerAngles().z, 315.0f, 0.05f) << "675 degrees in 0.75 s";
    EXPECT_NEAR(c.localEulerAngles().z, 225.0f, 0.05f) << "its own 0.25 s";

    script<RotorSpinner>("PropB").setSpeed(0);
    seconds(0.25f);
    EXPECT_NEAR(a.localEulerAngles().z, 180.0f, 0.05f);
    EXPECT_NEAR(b.localEulerAngles().z, 315.0f, 0.05f) << "stopped where it was";
    EXPECT_NEAR(c.localEulerAngles().z, 90.0f, 0.05f);

    world.setTimeScale(0);  // a paused game holds every rotor
    glm::quat heldA = a.localRotation(), heldC = c.localRotation();
    seconds(0.25f);
    EXPECT_EQ(a.localRotation(), heldA);
    EXPECT_EQ(c.localRotation(), heldC);
    EXPECT_NEAR(b.localEulerAngles().z, 315.0f, 0.05f);
}

TEST_F(Kits, HeliFollowCameraIsReachableAndFollowsTheTargetItIsGiven) {
    load("Heli");
    ASSERT_TRUE(HeliFollowCamera::instance);
    EXPECT_EQ(HeliFollowCamera::instance.object(), world.find("heliCamTarget"));
    Object heli = world.find("Heli");  // heading along +X
    HeliFollowCamera::instance->setTarget(heli);
    seconds(0.5f);
    // The target moves after the camera has taken it up. The checks are on the offset between the
    // two, so a camera left where it was would be 5 m out in x and fail.
    heli.setPosition(heli.position() + glm::vec3(5, 0, 0));
    seconds(1);
    Object cam = world.find("heliCamTarget");
    glm::vec3 d = cam.position() - heli.position();
    EXPECT_NEAR(d.x, -10.0f, 1.0f) << "behind";
    EXPECT_NEAR(d.y, 4.0f, 0.5f) << "above";
    EXPECT_NEAR(d.z, 0.0f, 0.5f);
    EXPECT_LT(cam.forward().y, -0.1f) << "a slight downward look";
    EXPECT_GT(cam.forward().y, -0.5f);
    EXPECT_GT(cam.forward().x, 0.85f);
}

TEST_F(Kits, HeliFollowCameraComesInFrontOfAWallButLooksPastBodies) {
    load("Heli");
    Object heli = world.find("Heli");  // at x = 100, heading along +X: the camera sits at x = 90
    Object wall = world.createObject("Wall");
    wall.setPosition({94.0f, 60.0f, 40.0f});
    world.addComponent<BoxCollider>(wall)->setSize({1, 40, 40});
    Object crate = world.createObject("Crate");  // a body between: not a wall
    crate.setPosition({97.5f, 62.0f, 40.0f});
    world.addComponent<RigidBody>(crate)->setUseGravity(false);
    world.addComponent<BoxCollider>(crate);
    frame();
    HeliFollowCamera::instance->setTarget(heli);
    seconds(1);
    Object cam = world.find("heliCamTarget");
    // On the line from the target to its usual spot, the margin short of the wall's face.
    glm::vec3 along = glm::normalize(glm::vec3(-10.0f, 4.0f, 0.0f));
    float margin = HeliFollowCamera::instance->wallMargin;
    // The 1 m box centred on x = 94 puts the face towards the target at 94.5. along.x is about
    // -0.93, so subtracting along.x * margin moves the expected place from the face towards the
    // target.
    EXPECT_NEAR(cam.position().x, 94.5f - along.x * margin, 0.05f);
    EXPECT_GT(cam.position().x, 94.5f);
    wall.setActive(false);
    seconds(2);
    EXPECT_NEAR(cam.position().x, 90.0f, 0.5f) << "back out once the wall is gone";
}

}  // namespace
