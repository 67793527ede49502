// The road car on the raycast-wheel model, driven through real frames: its throttle,
// brakes, steering and handbrake, the on-screen pedals and its camera.
#include <gtest/gtest.h>

#include "support/KitsFixture.h"

namespace {

using namespace engine;
using namespace kitstest;

TEST_F(Kits, CarAcceleratesUnderThrottleToItsTopSpeedOnFourWheelsInAStraightLine) {
    load("Drive");
    seconds(0.5f);  // settle on the springs
    Object car = world.find("Car");
    auto& driver = script<CarController>("Car");
    ASSERT_EQ(driver.groundedWheels(), 4);
    EXPECT_NEAR(car.position().y, 0.15f, 0.1f) << "rides on its suspension, not its body";
    float idlePitch = car.get<AudioSource>()->pitch;

    world.input().holdAxis(axes::Vertical, 1);
    float to100 = until([&] { return driver.forwardSpeed() >= kKmh100; }, 20);
    EXPECT_GT(to100, 2.5f);
    EXPECT_LT(to100, 7.0f);
    seconds(25);
    EXPECT_GT(driver.forwardSpeed(), 0.9f * driver.maxSpeed);
    EXPECT_LE(driver.forwardSpeed(), 1.01f * driver.maxSpeed);
    EXPECT_NEAR(car.position().x, 0.0f, 0.5f);
    EXPECT_GT(car.up().y, 0.99f);
    EXPECT_EQ(driver.groundedWheels(), 4);
    EXPECT_GT(car.get<AudioSource>()->pitch, idlePitch + 1.0f) << "engine pitch follows speed";
    // The wheel visuals ride the suspension and spin.
    EXPECT_NEAR(world.find("WheelFL").position().y, driver.wheelRadius, 0.05f);
    EXPECT_TRUE(errors().empty());
}

// A car shoved down onto its belly, its wheel anchors at or under the ground, gets back onto
// its wheels by itself and drives on. Its body box's bottom is 0.45 above its origin.
TEST_F(Kits, CarShovedOntoItsBellyGetsBackOnItsWheelsAndDrivesOn) {
    for (float y : {-0.45f, -0.55f}) {
        SCOPED_TRACE(y);
        load("Drive");
        seconds(0.5f);
        Object car = world.find("Car");
        auto& driver = script<CarController>("Car");
        ASSERT_EQ(driver.groundedWheels(), 4);
        car.setPosition({0, y, 0});
        frames(1);
        float back =
            until([&] { return car.position().y > 0.05f && driver.groundedWheels() == 4; }, 3);
        EXPECT_LT(back, 3.0f) << "still on its belly at y " << car.position().y;
        seconds(1);
        EXPECT_NEAR(car.position().y, 0.15f, 0.1f) << "rides on its suspension again";
        EXPECT_GT(car.up().y, 0.99f);
        world.input().holdAxis(axes::Vertical, 1);
        seconds(3);
        world.input().holdAxis(axes::Vertical, 0);
        EXPECT_GT(car.position().z, 10.0f) << "drives on";
        EXPECT_TRUE(errors().empty());
    }
}

struct TurnCase {
    float speed;
    float steer;
};

class CarTurns : public Kits, public ::testing::WithParamInterface<TurnCase> {};

TEST_P(CarTurns, SteeringTurnsTheCarThatWayWithoutRollingItOver) {
    const TurnCase tc = GetParam();
    load("Drive");
    seconds(0.5f);
    Object car = world.find("Car");
    auto& driver = script<CarController>("Car");
    world.input().holdAxis(axes::Vertical, 1);
    until([&] { return driver.forwardSpeed() >= tc.speed; }, 20);
    world.input().holdAxis(axes::Vertical, 0.3f);
    world.input().holdAxis(axes::Horizontal, tc.steer);
    float start = heading(car), turned = 0, lowestUp = 1;
    for (int i = 0; i < 120; ++i) {
        frame();
        turned += wrap(heading(car) - start);
        start = heading(car);
        lowestUp = std::min(lowestUp, car.up().y);
    }
    EXPECT_GT(turned * tc.steer, 45.0f) << "turned " << turned << " degrees";
    EXPECT_GT(lowestUp, 0.85f) << "stays on its wheels";
    EXPECT_GE(driver.groundedWheels(), 3);
}

INSTANTIATE_TEST_SUITE_P(Kits, CarTurns,
                         ::testing::Values(TurnCase{10, 1}, TurnCase{10, -1}, TurnCase{33, 1},
                                           TurnCase{33, -1}));

TEST_F(Kits, CarBrakesToAStopAndThenReversesWhileTheBrakeIsHeld) {
    load("Drive");
    seconds(0.5f);
    Object car = world.find("Car");
    auto& driver = script<CarController>("Car");
    world.input().holdAxis(axes::Vertical, 1);
    until([&] { return driver.forwardSpeed() >= 20; }, 20);
    float from = car.position().z;

    world.input().holdAxis(axes::Vertical, -1);
    float stopTime = until([&] { return driver.forwardSpeed() < 0.3f; }, 10);
    EXPECT_LT(stopTime, 3.5f);
    EXPECT_LT(car.position().z - from, 40.0f) << "stopping distance from 20 m/s";

    float stoppedAt = car.position().z;
    seconds(4);
    EXPECT_TRUE(driver.reversing());
    EXPECT_LT(driver.forwardSpeed(), -3.0f);
    EXPECT_GE(driver.forwardSpeed(), -driver.maxReverseSpeed - 0.5f);
    EXPECT_LT(car.position().z, stoppedAt - 5.0f);

    world.input().holdAxis(axes::Vertical, 0);
    seconds(5);
    EXPECT_NEAR(driver.forwardSpeed(), 0.0f, 0.3f) << "rolls to a stop and stays parked";
}

// The handbrake at speed with the wheel turned: the tail steps out into a slide the driver
// can hold, never a spin; let go, the car straightens: its yaw rate dies away and it points
// where it goes again. Both ways, from town speed and from near the top.
struct HandbrakeCase {
    float speed;  // m/s when the handbrake goes on
    float steer;
    float hold;  // s the handbrake is held
};

class CarHandbrake : public Kits, public ::testing::WithParamInterface<HandbrakeCase> {};

TEST_P(CarHandbrake, SlidesUnderControlAndStraightensOnceLetGo) {
    const HandbrakeCase hc = GetParam();
    load("Drive");
    seconds(0.5f);
    Object car = world.find("Car");
    auto& driver = script<CarController>("Car");
    auto body = car.get<RigidBody>();
    auto& controls = script<CarControls>("RoadControl");
    world.input().holdAxis(axes::Vertical, 1);
    until([&] { return driver.forwardSpeed() >= hc.speed; }, 20);

    // Slip: the angle from the car's heading to its path over the ground, degrees.
    auto slip = [&] {
        glm::vec3 v = body->velocity();
        if (glm::length(glm::vec2(v.x, v.z)) < 2.0f) return 0.0f;
        return wrap(glm::degrees(std::atan2(v.x, v.z)) - heading(car));
    };
    auto yawRate = [&] { return glm::degrees(body->angularVelocity().y); };
    float last = heading(car), turned = 0, maxSlip = 0, maxYaw = 0;
    auto track = [&] {
        frame();
        turned += wrap(heading(car) - last);
        last = heading(car);
        maxSlip = std::max(maxSlip, std::abs(slip()));
    };

    world.input().holdAxis(axes::Vertical, 0);
    world.input().holdAxis(axes::Horizontal, hc.steer);
    controls.HandbrakeDown();
    for (int i = 0; i < static_cast<int>(hc.hold * 60); ++i) {
        track();
        maxYaw = std::max(maxYaw, std::abs(yawRate()));
    }
    const float slideSlip = maxSlip;
    EXPECT_GT(slideSlip, 10.0f) << "the tail steps out";
    EXPECT_GT(turned * hc.steer, 20.0f) << "the slide turns the car the way it is steered";

    controls.HandbrakeUp();
    world.input().holdAxis(axes::Horizontal, 0);
    world.input().holdAxis(axes::Vertical, 0.3f);
    std::vector<float> yaw, slips;
    for (int i = 0; i < 150; ++i) {
        track();
        yaw.push_back(std::abs(yawRate()));
        slips.push_back(std::abs(slip()));
    }
    EXPECT_LT(std::abs(turned), 120.0f) << "never spins round";
    EXPECT_LT(maxSlip, 60.0f);
    // Within a second of letting go the yaw rate has fallen well below its peak and the car
    // points where it goes; it stays that way.
    for (size_t i = 60; i < yaw.size(); ++i) {
        EXPECT_LT(yaw[i], std::max(8.0f, 0.25f * maxYaw)) << "frame " << i << " after release";
        EXPECT_LT(slips[i], 4.0f) << "frame " << i << " after release";
    }
    EXPECT_LT(yaw.back(), 3.0f);
    EXPECT_GT(driver.forwardSpeed(), 5.0f) << "drives on";
    EXPECT_GT(car.up().y, 0.9f);
    EXPECT_TRUE(errors().empty());
}

INSTANTIATE_TEST_SUITE_P(Kits, CarHandbrake,
                         ::testing::Values(HandbrakeCase{18, 1, 1.0f}, HandbrakeCase{18, -1, 1.0f},
                                           HandbrakeCase{30, 1, 1.5f},
                                           HandbrakeCase{30, -0.6f, 1.5f}));

TEST_F(Kits, OnScreenPedalsDriveTheCarAndTheSteeringWheelReplacesTheButtons) {
    load("Drive");
    seconds(0.5f);
    auto* ui = world.subsystem<UiSystem>();
    ASSERT_NE(ui, nullptr);
    auto& driver = script<CarController>("Car");
    Object accelerate = world.find("Accelerate");
    ASSERT_FALSE(ui->automationPointer(RefTarget{accelerate, {}}, true, false));
    seconds(2);
    EXPECT_GT(driver.forwardSpeed(), 5.0f) << "held accelerator";
    ASSERT_FALSE(ui->automationPointer(RefTarget{accelerate, {}}, false, true));
    frames(2);
    EXPECT_FLOAT_EQ(driver.throttleInput(), 0.0f);

    EXPECT_TRUE(world.find("SteerButtons").activeSelf());
    EXPECT_FALSE(world.find("Wheel").activeSelf());
    CarControlSettings::setSteeringWheel(world, true);
    frame();
    EXPECT_FALSE(world.find("SteerButtons").activeSelf());
    ASSERT_TRUE(world.find("Wheel").activeSelf());

    // Wheel: 360 x 360 at (60, 60) from the bottom left; its centre is at (240, 840) on screen.
    // Grab it at the top and drag a quarter turn clockwise.
    auto& wheel = script<SteeringWheel>("Wheel");
    ui->pointerDown(3, 240, 700);
    frame();
    ui->pointerMove(3, 310, 719);
    frame();
    ui->pointerMove(3, 380, 840);
    frames(30);
    EXPECT_NEAR(wheel.angle(), 90.0f, 1.0f);
    EXPECT_NEAR(world.find("Wheel").localEulerAngles().z, 270.0f, 1.0f);
    EXPECT_GT(driver.steerInput(), 0.45f) << "the wheel steers the car right";
    ui->pointerUp(3, 380, 840);
    seconds(0.5f);
    EXPECT_FLOAT_EQ(wheel.angle(), 0.0f) << "springs back";

    CarControlSettings::setSteeringWheel(world, false);
    CarControlSettings::setTiltSteering(world, true);
    frame();
    EXPECT_FALSE(world.find("Wheel").activeSelf());
    EXPECT_FALSE(world.find("SteerButtons").activeSelf());
    EXPECT_EQ(script<CarControls>("RoadControl").steer(), 0.0f) << "no tilt sensor: straight";

    // A phone feeds its accelerometer: turned 15 degrees clockwise steers right.
    struct Turned : TiltSensor {
        std::optional<glm::vec3> gravity() const override {
            float a = glm::radians(15.0f);
            return glm::vec3(std::sin(a), -std::cos(a), 0) * 9.81f;
        }
    };
    DeviceTilt::setSensor(world, std::make_shared<Turned>());
    float tilted = script<CarControls>("RoadControl").steer();
    DeviceTilt::setSensor(world, nullptr);
    EXPECT_NEAR(tilted, (15.0f - 2.0f) / (25.0f - 2.0f), 1e-4f);
}

// The steering switches and the flight kit's inputs belong to one world: another world
// keeps its own, and the declared field prints the value of the registry's own world.
TEST_F(Kits, SharedControlValuesBelongToTheirWorld) {
    World other(config());
    registerKitComponents(other.registry());
    CarControlSettings::setTiltSteering(world, true);
    AeroplaneUserControl::HorizontalInput.in(world) = 0.5f;
    EXPECT_EQ(CarControlSettings::steering(world), CarControlSettings::Steering::Tilt);
    EXPECT_EQ(CarControlSettings::steering(other), CarControlSettings::Steering::Buttons);
    EXPECT_EQ(AeroplaneUserControl::HorizontalInput.in(other), 0.0f);
    auto printed = [](World& w, const char* cls, const char* field) {
        return w.registry().find(cls)->field(field)->print(nullptr);
    };
    EXPECT_EQ(printed(world, "CarControls", "tiltSteering"), true);
    EXPECT_EQ(printed(other, "CarControls", "tiltSteering"), false);
    EXPECT_EQ(printed(world, "AeroplaneUserControl", "HorizontalInput"), 0.5f);
    EXPECT_EQ(printed(other, "AeroplaneUserControl", "HorizontalInput"), 0.0f);
}

TEST_F(Kits, CamerasettingFollowsTheTaggedCarFromBehindThroughATurn) {
    load("Drive");
    Object car = world.find("Car");
    Object cam = world.find("RoadCamera");
    call("RoadCamera/CarCamera.Camerasetting");
    EXPECT_EQ(script<CarCamera>("RoadCamera").target, car);
    world.input().holdAxis(axes::Vertical, 1);
    seconds(3);
    world.input().holdAxis(axes::Horizontal, 1);
    float worst = 1;
    for (int i = 0; i < 120; ++i) {
        frame();
        glm::vec3 toCar = glm::normalize(car.position() - cam.position());
        worst = std::min(worst, glm::dot(cam.forward(), toCar));
    }
    EXPECT_GT(worst, 0.9f) << "the car stays in the middle of the picture in the turn";
    world.input().holdAxis(axes::Horizontal, 0);
    seconds(2);
    glm::vec3 d = cam.position() - car.position();
    glm::vec3 back = -glm::normalize(glm::vec3(car.forward().x, 0, car.forward().z));
    // Set 7 m behind, and a little more at speed.
    auto& follow = script<CarCamera>("RoadCamera");
    EXPECT_NEAR(glm::dot(glm::vec3(d.x, 0, d.z), back),
                7.0f + follow.speedPullBack * follow.speedShare(), 1.0f);
    EXPECT_NEAR(d.y, 3.0f, 0.5f);
    EXPECT_TRUE(errors().empty());
}

TEST_F(Kits, CamerasettingWithNoTaggedCarLeavesTheCameraWithoutOne) {
    load("Drive");
    world.find("Car").setTag("Untagged");
    Object cam = world.find("RoadCamera");
    glm::vec3 before = cam.position();
    call("RoadCamera/CarCamera.Camerasetting");
    seconds(1);
    EXPECT_FALSE(script<CarCamera>("RoadCamera").target);
    EXPECT_EQ(cam.position(), before);
    EXPECT_TRUE(errors().empty());
}

}  // namespace
