// The vehicle kits driven through real frames: the road car on the raycast-wheel model, its
// controls and camera, the flying car and its camera, the helicopter kit and the minimap.
#include "platform/kits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/automation.h"
#include "platform/kits/car.h"
#include "platform/kits/flight.h"
#include "platform/kits/heli.h"
#include "platform/kits/nav.h"
#include "platform/kits/tilt.h"
#include "platform/math.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace {

using namespace engine;

// 100 km/h in metres a second, about 27.8, to compare with forwardSpeed().
constexpr float kKmh100 = 100.0f / 3.6f;

// GoogleTest builds a new fixture for each test, so each one starts with its own World, with the
// kits, audio, rendering, physics and UI set up. A test calls load(), looks objects up by name,
// holds input axes or calls operations, and then steps the world in frames of 1/60 s before it
// checks positions, speeds and the error trace. Time in the world moves by these fixed steps and
// not by the wall clock.
struct Kits : ::testing::Test {
    // config() is called to build the world before the constructor body runs, which is why it is
    // static and touches no member. The body then registers or installs everything on that world.
    Kits() : world(config()) {
        registerKitComponents(world.registry());
        registerAudioComponents(world.registry());
        registerRenderComponents(world.registry());
        // The fixture's controls and engine sound, as names only: the kits draw and play
        // whatever the catalogue holds.
        for (const char* sprite : {"accelerate", "arrow", "arrow_left", "arrow_right", "brake",
                                   "marker", "steering_wheel"})
            world.assets().add(SpriteDef{.name = sprite});
        world.assets().add(ClipDef{.name = "engine"});
        installPhysics(world);
        installUi(world);
        // errors() reads the trace records back, so they have to be kept in memory.
        world.trace().keepInMemory(true);
    }
    static WorldConfig config() {
        WorldConfig c;
        c.contentDir = PURSUIT_FIXTURES_DIR "/kits";
        return c;
    }
    // A failed ASSERT returns from load() alone, and it needs a function returning void; the
    // calling test carries on with the failure recorded. The looping tests load again in the same
    // world and look their objects up afresh after each load.
    void load(std::string_view scene) {
        ASSERT_TRUE(world.loadSceneNow(world.content().indexOf(scene))) << scene;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) world.frame(1.0 / 60.0);
    }
    // Rounds to whole frames instead of cutting off, so a product a hair under a whole number does
    // not lose a frame: 0.25 s is 15 frames and 0.5 s is 30.
    void seconds(float s) { frames(static_cast<int>(std::lround(s * 60.0f))); }
    // Runs a declared operation by name, as buttons and automation do.
    void call(const std::string& line) {
        // The host's first callback steps one frame of this fixture and, through the comma
        // operator, returns true; the second member is left empty. The runner lives for this one
        // line.
        AutomationRunner runner(world, AutomationHost{[this] { return frame(), true; }, {}},
                                "kits");
        runner.runLine("call " + line);
    }
    void frame() { world.frame(1.0 / 60.0); }
    // Collects the text of each trace record marked as an error, in the order recorded. Tests that
    // expect this to be empty fail on an error reported during their frames even when the numbers
    // came out right.
    std::vector<std::string> errors() {
        std::vector<std::string> out;
        for (const auto& r : world.trace().records())
            if (r["ev"] == "error") out.push_back(r["text"]);
        return out;
    }
    template <class T>
    T& script(std::string_view object) {
        auto ref = world.find(object).get<T>();
        EXPECT_TRUE(ref) << object;
        return *ref;
    }
    // Frames until `done` holds (or `limit` seconds); the seconds it took.
    template <class F>
    float until(F done, float limit) {
        int n = 0;
        // The condition is tested before each frame, so one that already holds costs no time and
        // gives 0. On a timeout the result is the limit itself: with a limit of 3 the loop stops
        // at n = 180 and returns 3.0, so a caller sees the timeout by checking that the time is
        // below a bound.
        while (!done() && static_cast<float>(n) < limit * 60) {
            frame();
            ++n;
        }
        return static_cast<float>(n) / 60.0f;
    }

    World world;
};

// Degrees from +Z, growing towards +X: 0 along +Z, 90 along +X, -90 along -X. The height part of
// forward() is left out.
float heading(Object o) {
    return glm::degrees(std::atan2(o.forward().x, o.forward().z));
}
// Brings a difference of headings into -180 to 180, the short way round. Going from 179 to -179
// gives -358, which becomes 2.
float wrap(float d) {
    return std::remainder(d, 360.0f);
}

// ------------------------------------------------------------------ car

TEST_F(Kits, CarAcceleratesUnderThrottleToItsTopSpeedOnFourWheelsInAStraightLine) {
    load("Drive");
    seconds(0.5f);  // settle on the springs
    Object car = world.find("Car");
    auto& driver = script<CarController>("Car");
    ASSERT_EQ(driver.groundedWheels(), 4);
    EXPECT_NEAR(car.position().y, 0.15f, 0.1f) << "rides on its suspension, not its body";
    float idlePitch = car.get<AudioSource>()->pitch;

    world.input().holdAxis(axes::Vertical, 1);
    // Reaching 27.8 m/s in 2.5 to 7 s means a mean acceleration between about 11 and 4 m/s per
    // second, so a car that is too strong fails as well as one that is too weak. If it never gets
    // there, until() returns 20 and the upper bound fails.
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
    // With the body box's bottom 0.45 above the origin, -0.45 puts it level with the ground at 0
    // and -0.55 puts it 0.1 below.
    for (float y : {-0.45f, -0.55f}) {
        SCOPED_TRACE(y);
        load("Drive");
        seconds(0.5f);
        Object car = world.find("Car");
        auto& driver = script<CarController>("Car");
        ASSERT_EQ(driver.groundedWheels(), 4);
        car.setPosition({0, y, 0});
        frames(1);
        // Height and wheels are both asked for: the height alone could be a bounce, and the wheel
        // count alone says nothing about the body having risen. On a timeout until() returns 3.0
        // and the next check fails.
        float back =
            until([&] { return car.position().y > 0.05f && driver.groundedWheels() == 4; }, 3);
        EXPECT_LT(back, 3.0f) << "still on its belly at y " << car.position().y;
        seconds(1);
        EXPECT_NEAR(car.position().y, 0.15f, 0.1f) << "rides on its suspension again";
        EXPECT_GT(car.up().y, 0.99f);
        world.input().holdAxis(axes::Vertical, 1);
        seconds(3);
        // Let the throttle go so that the next pass, in the same world, settles with the axis at
        // 0.
        world.input().holdAxis(axes::Vertical, 0);
        EXPECT_GT(car.position().z, 10.0f) << "drives on";
        EXPECT_TRUE(errors().empty());
    }
}

// speed is the m/s reached before the wheel is turned, and steer the axis value held after that,
// positive to the right. The test multiplies the measured turn by steer, so one bound serves both
// directions.
struct TurnCase {
    float speed;
    float steer;
};

// Kits is already a ::testing::Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring a second Test base with it.
class CarTurns : public Kits, public ::testing::WithParamInterface<TurnCase> {};

TEST_P(CarTurns, SteeringTurnsTheCarThatWayWithoutRollingItOver) {
    const TurnCase tc = GetParam();
    load("Drive");
    seconds(0.5f);
    Object car = world.find("Car");
    auto& driver = script<CarController>("Car");
    world.input().holdAxis(axes::Vertical, 1);
    until([&] { return driver.forwardSpeed() >= tc.speed; }, 20);
    // The case's speed is the one at which steering begins, not one that is held: the throttle
    // eases to 0.3 for the turn.
    world.input().holdAxis(axes::Vertical, 0.3f);
    world.input().holdAxis(axes::Horizontal, tc.steer);
    float start = heading(car), turned = 0, lowestUp = 1;
    for (int i = 0; i < 120; ++i) {
        frame();
        // Adds up the wrapped change of each frame, with start moved on to the latest heading.
        // Wrapping the total instead would fold a turn of 200 degrees into -160 and give a car
        // that turned more than half way round the wrong sign.
        turned += wrap(heading(car) - start);
        start = heading(car);
        lowestUp = std::min(lowestUp, car.up().y);
    }
    // A left turn is negative and so is its steer: -60 degrees times -1 is 60, which passes the
    // same bound as a right turn.
    EXPECT_GT(turned * tc.steer, 45.0f) << "turned " << turned << " degrees";
    // up().y is the cosine of the tilt, so 0.85 allows about 32 degrees of lean. The next check
    // lets one wheel be off the ground.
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

    // The one input does two jobs: -1 brakes while the car rolls forward and, once it has all but
    // stopped, drives it backwards. The axis is not touched between the stop and the reversing
    // checks.
    world.input().holdAxis(axes::Vertical, -1);
    float stopTime = until([&] { return driver.forwardSpeed() < 0.3f; }, 10);
    EXPECT_LT(stopTime, 3.5f);
    // Stopping from 20 m/s in 40 m takes a mean deceleration of 20 * 20 / (2 * 40) = 5 m/s per
    // second. Slowing to 0.3 m/s within 3.5 s takes about 5.6, so the time is the tighter bound.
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
        // At a crawl the direction of travel is mostly noise, so slip counts as none below 2 m/s.
        // Above that the difference is wrapped: a path of -175 with a heading of 175 differs by
        // -350, which becomes 10.
        if (glm::length(glm::vec2(v.x, v.z)) < 2.0f) return 0.0f;
        return wrap(glm::degrees(std::atan2(v.x, v.z)) - heading(car));
    };
    auto yawRate = [&] { return glm::degrees(body->angularVelocity().y); };
    float last = heading(car), turned = 0, maxSlip = 0, maxYaw = 0;
    // Runs one frame and updates the totals. turned and maxSlip go on through both phases, while
    // maxYaw is gathered in the handbrake loop alone, so that it is the peak the release is
    // measured against.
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
    // Copied now because maxSlip goes on being updated after the release, where it is checked
    // against its upper bound.
    const float slideSlip = maxSlip;
    EXPECT_GT(slideSlip, 10.0f) << "the tail steps out";
    // The product also scales the bound: with steer at -0.6 the car must have turned more than 20
    // / 0.6, about 33 degrees, to the left.
    EXPECT_GT(turned * hc.steer, 20.0f) << "the slide turns the car the way it is steered";

    controls.HandbrakeUp();
    world.input().holdAxis(axes::Horizontal, 0);
    // The wheel is centred and the throttle light, so the recovery has to come from the car,
    // without any counter-steering.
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
        // The bound is a quarter of the peak, but no less than 8 degrees a second: a peak of 60
        // allows 15, and a peak of 20 allows 8 and not 5. Starting at i = 60 skips the first
        // second after the release; the checks run on to the last of the 150 frames.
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
    // The two flags are press and release: this call presses the pedal and leaves it held while
    // the frames run, and the later one with (false, true) lets go.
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
    // Measured from the centre, with y growing downwards, (0, -140) is the top, (70, -121) is 30
    // degrees further round at the same radius, and (140, 0) is 90 degrees. The 3 names the
    // pointer, so the moves belong to the same grab.
    ui->pointerDown(3, 240, 700);
    frame();
    ui->pointerMove(3, 310, 719);
    frame();
    ui->pointerMove(3, 380, 840);
    frames(30);
    EXPECT_NEAR(wheel.angle(), 90.0f, 1.0f);
    // Z angles grow counter-clockwise, so 90 degrees clockwise reads as 360 - 90 = 270.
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
        // Gravity as the turned phone feels it: upright it would be (0, -9.81, 0), and 15 degrees
        // of roll move part of it to +x, giving about (2.54, -9.48, 0).
        std::optional<glm::vec3> gravity() const override {
            float a = glm::radians(15.0f);
            return glm::vec3(std::sin(a), -std::cos(a), 0) * 9.81f;
        }
    };
    DeviceTilt::setSensor(world, std::make_shared<Turned>());
    float tilted = script<CarControls>("RoadControl").steer();
    DeviceTilt::setSensor(world, nullptr);
    // The first 2 degrees are a dead zone and 25 degrees is full steering, so 15 degrees gives 13
    // / 23, about 0.57.
    EXPECT_NEAR(tilted, (15.0f - 2.0f) / (25.0f - 2.0f), 1e-4f);
}

// The steering switches and the flight kit's inputs belong to one world: another world
// keeps its own, and the declared field prints the value of the registry's own world.
TEST_F(Kits, SharedControlValuesBelongToTheirWorld) {
    // A second world beside the fixture's own. It loads no scene, so registering the kit
    // components is enough to read the settings and their declared fields.
    World other(config());
    registerKitComponents(other.registry());
    CarControlSettings::setTiltSteering(world, true);
    AeroplaneUserControl::HorizontalInput.in(world) = 0.5f;
    EXPECT_EQ(CarControlSettings::steering(world), CarControlSettings::Steering::Tilt);
    EXPECT_EQ(CarControlSettings::steering(other), CarControlSettings::Steering::Buttons);
    EXPECT_EQ(AeroplaneUserControl::HorizontalInput.in(other), 0.0f);
    auto printed = [](World& w, const char* cls, const char* field) {
        // No object is passed because these fields belong to a world and not to one component; the
        // value comes from the world whose registry is asked.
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
    // The lowest cosine of the angle between the view direction and the car over the turn; 0.9 is
    // about 26 degrees off centre. Keeping the worst frame catches a short swing that the last
    // frame would hide.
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
    // The car's heading flattened to the ground and reversed, so the dot product below is the
    // distance behind the car, and neither its pitch nor the camera's height enters into it.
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
    // The tag goes before the operation runs, since Camerasetting picks the car by it. With no car
    // found the target stays empty and the camera must not move at all, hence the exact comparison
    // of positions.
    world.find("Car").setTag("Untagged");
    Object cam = world.find("RoadCamera");
    glm::vec3 before = cam.position();
    call("RoadCamera/CarCamera.Camerasetting");
    seconds(1);
    EXPECT_FALSE(script<CarCamera>("RoadCamera").target);
    EXPECT_EQ(cam.position(), before);
    EXPECT_TRUE(errors().empty());
}

// ------------------------------------------------------------------ flight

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
    // The lift is 120 along the car's own up, here (-1, 0, 0). The z check also shows that no
    // frame passed inside the call: at 25 m/s one would move the car by about 0.42.
    EXPECT_NEAR(moved.x, -120.0f, 1e-3f);
    EXPECT_NEAR(moved.y, 0.0f, 1e-3f);
    EXPECT_NEAR(moved.z, 0.0f, 1e-3f);
    EXPECT_NEAR(std::abs(glm::dot(plane.rotation(), turn)), 1.0f, 1e-5f);
    EXPECT_NEAR(body->velocity().y, 0.0f, 1e-4f) << "the fall is cleared";
    // Rolling about Z leaves the nose along +Z, so the z part of the velocity is the speed that
    // must survive.
    EXPECT_NEAR(body->velocity().z, 25.0f, 1e-3f) << "the speed along the nose is kept";
}

TEST_F(Kits, TheAeroplaneControllerThatStartedLastIsInst) {
    load("Fly");
    frame();
    EXPECT_EQ(AeroplaneController::inst.id(),
              world.find("FlyingCar").get<AeroplaneController>().id());
    // Switching the spare car on does not yet start its controller; that happens in the next
    // frame, and inst moves to it then.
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
    // Scheme 1 takes HorizontalInput and VerticalInput: 0.5 gives roll 0.5 * 1.8 = 0.9 or pitch
    // 0.5 * -1.2 = -0.6, and the mouse is ignored. Scheme 0 takes the mouse: 0.4 across gives roll
    // 0.8 and 0.5 along gives pitch 0.6. Scheme 7 acts like 0, with -0.25 giving -0.5.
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
        EXPECT_FLOAT_EQ(control.roll, AeroplaneUserControl::adjust(c.roll, 0.05f, 1.5f));
    }
    // The mobile adjustment: dead zone, rescale from its edge, clamp, curve, sign kept.
    EXPECT_EQ(AeroplaneUserControl::adjust(0.04f, 0.05f, 1.5f), 0.0f);
    // (0.9 - 0.05) / (1 - 0.05) is about 0.895, and to the power 1.5 about 0.846. Rescaling from
    // the edge of the dead zone lets the output start from 0 there without a jump. In the next
    // check -1.8 is clamped to -1, which the power leaves as it is.
    EXPECT_NEAR(AeroplaneUserControl::adjust(0.9f, 0.05f, 1.5f), std::pow(0.85f / 0.95f, 1.5f),
                1e-6f);
    EXPECT_EQ(AeroplaneUserControl::adjust(-1.8f, 0.05f, 1.5f), -1.0f);
}

TEST_F(Kits, TheFlyingCarClimbsWithThrottleAndNoseUpAndLevelsItselfWhenLetGo) {
    load("Fly");
    frame();
    Object plane = world.find("FlyingCar");
    auto& flyer = script<AeroplaneController>("FlyingCar");
    plane.get<RigidBody>()->setVelocity({0, 0, 30});
    world.prefs().setInt("control", 1);
    world.input().holdAxis(axes::Vertical, 1);
    seconds(1);
    float level = plane.position().y;
    EXPECT_NEAR(level, 200.0f, 3.0f) << "holds its height at speed";

    AeroplaneUserControl::VerticalInput.in(world) = 0.5f;  // pitch -0.6: nose up
    seconds(2);
    EXPECT_GT(flyer.pitchAngle(), 15.0f);
    AeroplaneUserControl::VerticalInput.in(world) = 0;
    AeroplaneUserControl::HorizontalInput.in(world) = 0.6f;  // and a bank to the right
    seconds(1);
    EXPECT_GT(flyer.bankAngle(), 20.0f);
    AeroplaneUserControl::HorizontalInput.in(world) = 0;
    // The stick is centred for six seconds with the throttle still at 1, so the levelling has to
    // come from the controller.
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
    // A reference to the world's own setting: the test writes it for each case and later reads
    // through it what the throttle keys have done.
    float& cruise = kits::flightCruise(world);
    plane.get<RigidBody>()->setVelocity({0, 0, 40});
    world.prefs().setInt("control", 1);
    struct Case {
        float setting;
        float speed;  // m/s it asks for
    };
    const float slow = control.minCruiseSpeed, top = flyer.maxSpeed;
    // The speed asked for is slow + setting * (top - slow), so 0.5 is the middle of the two. After
    // the slowest cruise the order goes up to the top, down to the middle and down again, which
    // tries both directions.
    const Case cases[] = {{0.0f, slow}, {1.0f, top}, {0.5f, (slow + top) / 2}, {0.0f, slow}};
    float lastSpeed = flyer.forwardSpeed();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        cruise = c.setting;
        EXPECT_FLOAT_EQ(control.cruiseSpeed(), c.speed);
        // Decided from the speed at which the last case ended. The first two seconds must show a
        // change of more than 3 m/s the right way; the remaining 18 are for settling.
        const bool faster = c.speed > lastSpeed;
        float before = flyer.forwardSpeed();
        seconds(2);
        if (faster)
            EXPECT_GT(flyer.forwardSpeed(), before + 3.0f) << "speeds up";
        else
            EXPECT_LT(flyer.forwardSpeed(), before - 3.0f) << "slows down";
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
    world.input().holdAxis(axes::Vertical, -1);
    // Three seconds of S must reach 0 and stay there: the comparison fails if the setting runs on
    // below it.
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
    AeroplaneUserControl::HorizontalInput.in(world) = 0.5f;
    world.prefs().setInt("control", 1);
    seconds(3);
    glm::vec3 d = rig.position() - plane.position();
    glm::vec3 ahead = glm::normalize(glm::vec3(plane.forward().x, 0, plane.forward().z));
    EXPECT_LT(glm::dot(glm::vec3(d.x, 0, d.z), ahead), -8.0f) << "behind";
    EXPECT_GT(d.y, 2.0f) << "above";
    // -d points from the rig to the flying car, and 0.9 keeps the view within about 26 degrees of
    // that line.
    EXPECT_GT(glm::dot(rig.forward(), glm::normalize(-d)), 0.9f) << "looking at it";
}

// ------------------------------------------------------------------ helicopter

TEST_F(Kits, RotorSpinnerTurnsOneAxisKeepsTheOthersAndHoldsItsSpeedToTheLimits) {
    load("Heli");
    auto& rotor = script<RotorSpinner>("Rotor");
    auto& tail = script<RotorSpinner>("TailRotor");
    EXPECT_EQ(tail.getSpeed(), 3000.0f) << "a scene value above the limit is clamped";
    seconds(1);
    glm::vec3 e = world.find("Rotor").localEulerAngles();
    EXPECT_NEAR(e.x, 10.0f, 0.01f);
    EXPECT_NEAR(e.z, 20.0f, 0.01f);
    EXPECT_NEAR(e.y, 240.0f, 0.05f) << "600 degrees in a second";
    // The tail rotor spins about X through every angle; its yaw and roll never drift.
    glm::quat expected = eulerToQuat({std::fmod(3000.0f, 360.0f), 30, 0});
    // The dot product is 1 or -1 for equal rotations, depending on the sign each quaternion
    // happens to carry, so its size alone is compared.
    EXPECT_NEAR(std::abs(glm::dot(world.find("TailRotor").localRotation(), expected)), 1.0f, 1e-4f);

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
    // Started half a second late, PropC stays 450 degrees, or 90 within a turn, behind PropA: 225
    // against 315, and then 90 against 180.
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
    heli.setPosition(heli.position() + glm::vec3(5, 0, 0));
    seconds(1);
    Object cam = world.find("heliCamTarget");
    glm::vec3 d = cam.position() - heli.position();
    EXPECT_NEAR(d.x, -10.0f, 1.0f) << "behind";
    EXPECT_NEAR(d.y, 4.0f, 0.5f) << "above";
    EXPECT_NEAR(d.z, 0.0f, 0.5f);
    // Looking straight at the target from 10 behind and 4 above gives a forward of about (0.93,
    // -0.37, 0), which lies inside these bounds.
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
    // Without gravity the crate does not fall away during the frames. At x = 97.5 it is nearer the
    // target than the wall, so a camera that stopped for it would miss the expected x.
    world.addComponent<RigidBody>(crate)->setUseGravity(false);
    world.addComponent<BoxCollider>(crate);
    frame();
    HeliFollowCamera::instance->setTarget(heli);
    seconds(1);
    Object cam = world.find("heliCamTarget");
    // On the line from the target to its usual spot, the margin short of the wall's face.
    glm::vec3 along = glm::normalize(glm::vec3(-10.0f, 4.0f, 0.0f));
    float margin = HeliFollowCamera::instance->wallMargin;
    EXPECT_NEAR(cam.position().x, 94.5f - along.x * margin, 0.05f);
    EXPECT_GT(cam.position().x, 94.5f);
    wall.setActive(false);
    seconds(2);
    EXPECT_NEAR(cam.position().x, 90.0f, 0.5f) << "back out once the wall is gone";
}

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
        // Position and velocity are put back before each frame, so the camera moves while its
        // target stands still and the place expected of it stays fixed.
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
            // The share of the line that runs along Z, negative because the camera is behind. For
            // the road car the face is at -4 + 0.5 = -3.5; with a share of -0.9 the camera belongs
            // at -3.5 + 0.45 = -3.05.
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
        // Three seconds to settle, so that rest is a fixed place and the offsets measured later
        // come from the shake alone.
        for (int i = 0; i < 180; ++i) step();  // settled behind the still target
        const glm::vec3 rest = cam.position();

        // A kick of 0.5 lasting 0.3 s, which is 18 frames: the loop below covers just that time.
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
        // Three frames past the end of the kick, so it is over even if its last frame falls one
        // later through rounding.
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
        // Each rig carries one of the two cameras, so the other pointer is null; whether road is
        // set chooses between them below.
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
                    // Stopping means holding the brake until the car is at 0.5 m/s or less and
                    // then letting go, because a brake still held would drive it backwards. In the
                    // rest phase the car is already that slow, so the axis stays at 0.
                    world.input().holdAxis(axes::Vertical, phase == Phase::Fast ? 1.0f
                                                           : speed() > 0.5f     ? -1.0f
                                                                                : 0.0f);
                } else if (phase == Phase::Fast) {
                    world.input().holdAxis(axes::Vertical, 1);
                    if (i == 0) body->setVelocity(target.forward() * 20.0f);
                } else {
                    world.input().holdAxis(axes::Vertical, 0);
                    // Used for both Rest and Stop: after the fast phase the flying car is put back
                    // at its start at once, and the view has to ease back from there.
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
            // The largest widening in one frame; the bound of 0.25 degrees a frame is 15 degrees a
            // second.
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
        // The view may not go on widening once the target slows: its peak in the stop phase stays
        // within 0.1 of the value the fast phase ended on.
        EXPECT_LT(*std::max_element(stopFov.begin(), stopFov.end()), fastFov.back() + 0.1f);
        EXPECT_TRUE(errors().empty());
    }
}

// ------------------------------------------------------------------ minimap

TEST_F(Kits, MinimapPlacesMarkersByPositionRelativeToThePlayerAndItsHeading) {
    load("Nav");
    Object player = world.find("Player");
    Object beacon = world.find("Beacon");
    auto& map = script<Minimap>("Minimap");
    frame();
    ASSERT_EQ(map.player(), player);
    Object icon = map.iconOf(beacon);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon.parent(), world.find("Minimap"));

    struct Case {
        float playerYaw;
        glm::vec3 beacon;
        glm::vec2 at;  // reference units from the minimap's centre: 300 wide, 100 m range
    };
    // The map's half width of 150 units covers 100 m, so a metre is 1.5 units and 50 m is 75. At
    // 400 m the marker would be at -600; it is held at 136, which is 150 less half of a marker 28
    // wide.
    const Case cases[] = {
        {0, {50, 0, 0}, {75, 0}},      // right
        {0, {0, 0, 50}, {0, 75}},      // ahead is up
        {90, {0, 0, -50}, {75, 0}},    // facing +X, -Z is to the right
        {90, {50, 0, 0}, {0, 75}},     // facing +X, +X is ahead
        {0, {-400, 0, 0}, {-136, 0}},  // beyond the range: on the edge
    };
    for (const Case& c : cases) {
        player.setEulerAngles({0, c.playerYaw, 0});
        beacon.setPosition(c.beacon);
        frame();
        glm::vec2 at = icon.get<RectTransform>()->position;
        EXPECT_NEAR(at.x, c.at.x, 0.01f) << c.playerYaw << " " << c.beacon.x << "," << c.beacon.z;
        EXPECT_NEAR(at.y, c.at.y, 0.01f) << c.playerYaw << " " << c.beacon.x << "," << c.beacon.z;
        EXPECT_TRUE(icon.activeSelf());
    }
    EXPECT_EQ(icon.get<Image>()->sprite.name, "marker");
}

TEST_F(Kits, MinimapCarriesOnAfterItsCanvasIsSwitchedOffAndOnAndHidesInactiveMarkers) {
    load("Nav");
    Object beacon = world.find("Beacon");
    Object canvas = world.find("Hud_nav_canvas");
    auto& map = script<Minimap>("Minimap");
    frame();
    canvas.setActive(false);
    beacon.setPosition({-50, 0, 0});
    Object player = world.find("Player");
    // The player goes off while the canvas is off too. Once both are back, a single frame has to
    // pick the player up again and place the marker at its new spot, -50 * 1.5 = -75.
    player.setActive(false);
    frames(3);
    player.setActive(true);
    canvas.setActive(true);
    frame();
    Object icon = map.iconOf(beacon);
    ASSERT_TRUE(icon);
    EXPECT_NEAR(icon.get<RectTransform>()->position.x, -75.0f, 0.01f);
    EXPECT_TRUE(icon.activeInScene());

    beacon.setActive(false);
    frame();
    EXPECT_FALSE(icon.activeSelf()) << "an inactive object's marker is hidden";
    beacon.setActive(true);
    frame();
    EXPECT_TRUE(icon.activeSelf());
    world.remove(beacon);
    frames(2);
    EXPECT_FALSE(icon.alive()) << "a removed marker's icon goes too";
    EXPECT_TRUE(errors().empty());
}

TEST_F(Kits, ARoundMinimapPutsFarMarkersOnItsRimAsArrowsPointingTheWay) {
    load("NavRound");
    Object beacon = world.find("Beacon");
    auto& map = script<Minimap>("Minimap");
    frame();
    Object icon = map.iconOf(beacon);
    ASSERT_TRUE(icon);
    struct Case {
        glm::vec3 beacon;
        glm::vec2 at;  // 300 wide, 100 m range, marker 28: the rim is 136 from the centre
        float turn;    // counter-clockwise from up
        const char* sprite;
    };
    // A point on the rim at 45 degrees has equal x and y: 136 / sqrt(2), about 96.2. Holding each
    // axis to the edge by itself would give (136, 136).
    const float d = 136.0f / std::sqrt(2.0f);
    const Case cases[] = {
        {{-400, 0, 0}, {-136, 0}, 90, "arrow"},
        {{300, 0, 300}, {d, d}, -45, "arrow"},  // a circle, not the square's corner
        {{0, 0, -150}, {0, -136}, 180, "arrow"},
        {{30, 0, 40}, {45, 60}, 0, "marker"},  // inside: the marker itself, upright
    };
    for (const Case& c : cases) {
        beacon.setPosition(c.beacon);
        frame();
        SCOPED_TRACE(testing::Message() << c.beacon.x << "," << c.beacon.z);
        glm::vec2 at = icon.get<RectTransform>()->position;
        EXPECT_NEAR(at.x, c.at.x, 0.01f);
        EXPECT_NEAR(at.y, c.at.y, 0.01f);
        // Turns are compared by their remainder, so an angle read back as 315 matches an expected
        // -45.
        EXPECT_NEAR(std::remainder(icon.localEulerAngles().z - c.turn, 360.0f), 0.0f, 0.01f);
        EXPECT_EQ(icon.get<Image>()->sprite.name, c.sprite);
    }
}

TEST_F(Kits, MinimapFollowsTheOtherPlayerTagWhileThePlayerIsOff) {
    load("NavRound");
    auto& map = script<Minimap>("Minimap");
    Object player = world.find("Player");
    Object flyer = world.find("Flyer");
    flyer.setActive(false);
    frame();
    EXPECT_EQ(map.player(), player);
    player.setActive(false);
    flyer.setActive(true);
    // The beacon is at x = -400, so from -340 it is 60 m to the left, and 60 * 1.5 = 90 units.
    // Measured from the switched-off Player it would be out on the rim instead.
    flyer.setPosition({-340, 40, 0});
    frame();
    EXPECT_EQ(map.player(), flyer);
    Object icon = map.iconOf(world.find("Beacon"));
    ASSERT_TRUE(icon);
    EXPECT_TRUE(icon.activeSelf()) << "markers stay on the map in the air";
    EXPECT_NEAR(icon.get<RectTransform>()->position.x, -90.0f, 0.01f);  // 60 m to the left
    flyer.setActive(false);
    player.setActive(true);
    frame();
    EXPECT_EQ(map.player(), player);
    EXPECT_TRUE(errors().empty());
}

TEST_F(Kits, MinimapDrawsShapesAsBandsCutToItsCircle) {
    load("NavRound");
    auto& map = script<Minimap>("Minimap");
    world.find("Flyer").setActive(false);
    frame();
    struct Case {
        const char* shape;
        bool shown;
        glm::vec2 at, size;  // reference units; 1.5 a metre
        float turn;
    };
    // The length of the part of a street inside the 100 m circle, in map units. At 50 m from the
    // centre it is 2 * 86.6 = 173.2 m, or 259.8 units; at 30 m it is about 190.8 m, or 286.2
    // units.
    const float ns = 2.0f * std::sqrt(100.0f * 100.0f - 50.0f * 50.0f) * 1.5f;
    const float ew = 2.0f * std::sqrt(100.0f * 100.0f - 30.0f * 30.0f) * 1.5f;
    const Case cases[] = {
        {"StreetNS", true, {75, 0}, {15, ns}, 0},
        {"StreetEW", true, {0, -45}, {15, ew}, -90},
        {"FarStreet", false, {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        Object icon = map.iconOfShape(world.find(c.shape));
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon.parent(), world.find("Streets"));
        EXPECT_EQ(icon.activeSelf(), c.shown);
        // A street out of range still has an icon, but it is switched off, so its place and size
        // are not checked.
        if (!c.shown) continue;
        auto rt = icon.get<RectTransform>();
        EXPECT_NEAR(rt->position.x, c.at.x, 0.01f);
        EXPECT_NEAR(rt->position.y, c.at.y, 0.01f);
        EXPECT_NEAR(rt->size.x, c.size.x, 0.01f);
        EXPECT_NEAR(rt->size.y, c.size.y, 0.05f);
        EXPECT_NEAR(std::remainder(icon.localEulerAngles().z - c.turn, 360.0f), 0.0f, 0.01f);
    }
    // Facing east turns the map: the north-south street 50 m ahead runs across it.
    world.find("Player").setEulerAngles({0, 90, 0});
    frame();
    // With the player facing east, the street 50 m to the east is straight ahead: 50 * 1.5 = 75 up
    // and 0 across.
    Object icon = map.iconOfShape(world.find("StreetNS"));
    EXPECT_NEAR(icon.get<RectTransform>()->position.x, 0.0f, 0.01f);
    EXPECT_NEAR(icon.get<RectTransform>()->position.y, 75.0f, 0.01f);
    // A band looks the same after half a turn, so the angle is taken modulo 180 and both 90 and
    // 270 pass.
    EXPECT_NEAR(std::abs(std::remainder(icon.localEulerAngles().z, 180.0f)), 90.0f, 0.01f);
}

}  // namespace
