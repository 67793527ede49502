// Level set-up and the vehicle conversions, on the compact City fixture.
#include "level/GameControl.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/CityWorld.h"

namespace {

using citytest::CityWorld;
using citytest::expectSamePose;
using ::testing::Contains;
using ::testing::Not;

// Level (4) and car (2) are given different numbers, so a mix-up of the two indices shows. The
// neighbours on either side, Level 3 and 5 and RoadCar 1 and 3, must stay off, which catches an
// index that is one out as well as start-up code that switches on too much.
TEST(GameControlTest, ModeOneStartsTheChosenLevelAndCarAtTheStartMarker) {
    CityWorld city({{"Mode", 1}, {"Levels", 4}, {"aero_cars", 2}});
    game::Pickup::destroyCars.in(city.world()) = 9;  // left over from an earlier level
    // The level's start-up has to run after the count is seeded with 9. Seeded later, or left
    // alone, the count could read 0 at the end without anything having reset it.
    city.frames(1);
    EXPECT_THAT(city.errors(), testing::IsEmpty());
    auto& gc = city.gc();
    EXPECT_EQ(gc.levelno, 4);
    EXPECT_EQ(gc.vec, 2);
    for (const char* on : {"Level 4", "AeroAi", "RoadControl", "AeroIcon", "RoadCar 2"})
        EXPECT_TRUE(city.active(on)) << on;
    for (const char* off : {"Level 3", "Level 5", "RoadCar 1", "RoadCar 3", "FlyingControl",
                            "HeliAi", "ObjectivePanel", "Fading"})
        EXPECT_FALSE(city.active(off)) << off;
    expectSamePose(city.object("RoadCar 2"), city.object("strpos"));
    EXPECT_EQ(gc.player_position, city.object("RoadCar 2"));
    // The three goals differ in the fixture, so a goal written to another goal's label fails here.
    EXPECT_EQ(city.text("CheckpointGoal"), "7");
    EXPECT_EQ(city.text("CarGoal"), "6");
    EXPECT_EQ(city.text("ChaseGoal"), "5");
    EXPECT_EQ(city.object("FlyingButton").get<engine::Image>()->sprite.name, "car");
    EXPECT_EQ(city.world().time().timeScale, 1.0);
    EXPECT_EQ(game::Pickup::destroyCars.in(city.world()), 0);
    EXPECT_EQ(city.object("RoadCamera").get<engine::CarCamera>()->target, city.object("RoadCar 2"));
}

// The row is the arrangement number `pic` and the column is the portrait, counted from 0 here but
// from 1 in the scene. With pic 1, Portrait 1 shows criminal_4 and Portrait 5 shows criminal_2.
TEST(GameControlTest, EveryPortraitArrangementFollowsItsRow) {
    // The criminal (criminal_N) each of the five portraits shows, by arrangement.
    const int expected[5][5] = {
        {0, 1, 2, 3, 4}, {4, 3, 1, 0, 2}, {0, 4, 2, 3, 1}, {3, 1, 2, 0, 4}, {2, 1, 0, 3, 4}};
    bool seen[5] = {};
    // A world draws its arrangement from its seed, so a fixed range of seeds gives the same draws
    // on each run. If the five rows are equally likely, the chance that 40 draws miss one of them
    // is below one in a thousand.
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        CityWorld city({{"Mode", 1}}, seed);
        city.frames(1);
        int pic = city.gc().pic;
        // The range is asserted, not merely expected, because `pic` indexes both arrays below.
        ASSERT_GE(pic, 0);
        ASSERT_LT(pic, 5);
        seen[pic] = true;
        for (int k = 0; k < 5; ++k) {
            std::string portrait = "Portrait " + std::to_string(k + 1);
            EXPECT_EQ(city.object(portrait).get<engine::Image>()->sprite.name,
                      "criminal_" + std::to_string(expected[pic][k]))
                << portrait << " with pic " << pic;
        }
    }
    for (int p = 0; p < 5; ++p) EXPECT_TRUE(seen[p]) << "arrangement " << p << " never drawn";
}

}  // namespace

namespace {

// Tolerance for times found by stepping: an event is noticed only at the end of a whole frame, so
// it may be seen up to one frame late. The tiny extra part absorbs rounding in the subtraction of
// two clock readings.
constexpr double kOneFrame = 1.0 / 60 + 1e-9;

// Steps frames until `done` holds (at most `limit` game seconds); the game time since
// `origin` at that frame, or -1.
template <class F>
double stepUntil(CityWorld& city, double origin, double limit, F done) {
    // The condition is tested only after a frame, so one that already holds still costs a frame.
    // Times count from `origin` and not from the call, so successive calls with one origin read
    // off a single timeline, such as 1.5 and then 3.0. Game time must be running: with a time
    // scale of 0 the difference never reaches the limit.
    while (city.world().time().time - origin < limit) {
        city.frames(1);
        if (done()) return city.world().time().time - origin;
    }
    // No elapsed time is negative, so a timeout fails the caller's comparison instead of passing
    // as an early event.
    return -1;
}

TEST(GameControlTest, RoadToAirFollowsItsTimelineForBothKindsOfVehicle) {
    struct Case {
        int vehicle;
        const char* animationStart;  // where the transformation plays
        bool logsIsOk;
        float drop;  // how far below the animation the flying car appears
    };
    // The two kinds differ in three ways. Vehicle 2 transforms at a marker of its own, logs a line
    // and flies from the animation's exact place; vehicle 4 transforms where the car itself
    // stands, logs nothing and appears 2 units lower.
    const Case cases[] = {{2, "RoadCarPos 2", true, 0.0f}, {4, "RoadCar 4", false, 2.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE("vehicle " + std::to_string(c.vehicle));
        CityWorld city({{"Mode", 1}, {"aero_cars", c.vehicle}});
        city.frames(1);
        std::string n = std::to_string(c.vehicle);
        engine::Object car = city.object("RoadCar " + n);
        engine::Object animation = city.object("AirAnimation " + n);
        engine::Object flyingCar = city.object("FlyingCar " + n);
        engine::Object fading = city.object("Fading");
        // Where the animation must start, taken before the press moves anything.
        engine::Object start = city.object(c.animationStart);
        glm::vec3 startPos = start.position();
        glm::quat startRot = start.rotation();

        double pressed = city.world().time().time;
        city.run("call GameControl.FlyingButton");
        EXPECT_FALSE(car.activeSelf());
        EXPECT_TRUE(animation.activeSelf());
        EXPECT_NEAR(glm::distance(animation.position(), startPos), 0.0f, 1e-4f);
        // A quaternion and its negative are the same rotation, so the absolute dot product is
        // compared with 1.
        EXPECT_NEAR(std::abs(glm::dot(animation.rotation(), startRot)), 1.0f, 1e-5f);
        EXPECT_EQ(city.logCount("Is Ok"), c.logsIsOk ? 1 : 0);

        // The animation may move while it plays; the flying car takes its pose at 1.5 s.
        animation.setPosition(animation.position() + glm::vec3(0, 3, 1));
        // This is read after the move, so a flying car placed by the pose at the time of the press
        // would miss it by more than 3 units. For vehicle 4 an animation at height 5 puts the car
        // at height 3.
        glm::vec3 below = animation.position() - glm::vec3(0, c.drop, 0);
        double flies = stepUntil(city, pressed, 4, [&] { return flyingCar.activeSelf(); });
        EXPECT_NEAR(flies, 1.5, kOneFrame);
        EXPECT_TRUE(fading.activeSelf());
        EXPECT_FALSE(animation.activeSelf());
        EXPECT_FALSE(city.object("AeroAi").activeSelf());
        EXPECT_NEAR(glm::distance(flyingCar.position(), below), 0.0f, 1e-4f);
        EXPECT_NEAR(std::abs(glm::dot(flyingCar.rotation(), animation.rotation())), 1.0f, 1e-5f);
        for (const char* on : {"MultipurposeCameraRig", "FlyingControl"})
            EXPECT_TRUE(city.active(on)) << on;
        for (const char* off : {"RoadCamera", "RoadControl"}) EXPECT_FALSE(city.active(off)) << off;
        EXPECT_EQ(city.object("MultipurposeCameraRig").get<engine::AutoCam>()->target, flyingCar);

        // Still counted from the press: the fade came on with the flying car at 1.5 s and so lasts
        // another 1.5 s.
        double fadeOff = stepUntil(city, pressed, 4, [&] { return !fading.activeSelf(); });
        EXPECT_NEAR(fadeOff, 3.0, kOneFrame);
    }
}

}  // namespace

namespace {

TEST(GameControlTest, FlyconvertShowsTheFlyingControlSchemeStoredAtThatMoment) {
    struct Case {
        int control;
        bool joystick, arrows;
    };
    // Every image starts enabled in the scene, so "changes nothing" keeps them all on.
    const Case cases[] = {{0, true, false}, {1, false, true}, {5, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("control " + std::to_string(c.control));
        CityWorld city({{"Mode", 1}});
        city.frames(1);
        city.run("call GameControl.FlyingButton");
        // The setting is stored after the press and before the conversion ends, so a value read at
        // the press would show the wrong controls. The third case, 5, belongs to neither scheme
        // and leaves both sets of images enabled.
        city.run("key control " + std::to_string(c.control));
        city.seconds(1.5);
        ASSERT_TRUE(city.active("FlyingCar 0"));
        for (const char* name : {"JoyBase", "JoyKnob"})
            EXPECT_EQ(city.object(name).get<engine::Image>()->enabled(), c.joystick) << name;
        for (const char* name : {"ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown"})
            EXPECT_EQ(city.object(name).get<engine::Image>()->enabled(), c.arrows) << name;
    }
}

TEST(GameControlTest, AirToRoadBringsTheCarBackAtTwoSecondsUnderTheFade) {
    CityWorld city({{"Mode", 1}, {"aero_cars", 3}});
    city.frames(1);
    city.run("call GameControl.FlyingButton");
    // The change to the air ends with its fade going off at 3.0 s. Waiting past that matters,
    // because a fade still on from it would satisfy the first wait below at once.
    city.seconds(3.1);
    ASSERT_TRUE(city.active("FlyingCar 3"));

    engine::Object car = city.object("RoadCar 3");
    engine::Object landing = city.object("RoadAnimation 3");
    engine::Object fading = city.object("Fading");
    double pressed = city.world().time().time;
    city.run("call GameControl.RoadButton");
    EXPECT_FALSE(city.active("FlyingCar 3"));
    EXPECT_TRUE(landing.activeSelf());
    expectSamePose(landing, city.object("FlyCarPos 3"));

    // The waits share the origin `pressed` and must follow the order of events: fade on at 1.5 s,
    // car back at 2.0 s, fade off at 2.5 s. The scene is inspected between the last two, in the
    // frame where the car returns.
    EXPECT_NEAR(stepUntil(city, pressed, 3, [&] { return fading.activeSelf(); }), 1.5, kOneFrame);
    EXPECT_NEAR(stepUntil(city, pressed, 3, [&] { return car.activeSelf(); }), 2.0, kOneFrame);
    expectSamePose(car, landing);
    EXPECT_FALSE(landing.activeSelf());
    for (const char* on : {"RoadCamera", "RoadControl"}) EXPECT_TRUE(city.active(on)) << on;
    for (const char* off : {"MultipurposeCameraRig", "FlyingControl"})
        EXPECT_FALSE(city.active(off)) << off;
    EXPECT_EQ(city.object("RoadCamera").get<engine::CarCamera>()->target, car);
    EXPECT_NEAR(stepUntil(city, pressed, 3, [&] { return !fading.activeSelf(); }), 2.5, kOneFrame);
}

TEST(GameControlTest, ModeTwoTurnsTheCarIntoTheHelicopterByItself) {
    CityWorld city({{"Mode", 2}, {"heli_cars", 1}, {"Levels", 3}});
    city.frames(1);
    for (const char* on :
         {"ObjectivePanel", "HeliAi", "HeliLevel 3", "CarDestroyIcon", "RoadCar 1"})
        EXPECT_TRUE(city.active(on)) << on;
    EXPECT_EQ(city.object("FlyingButton").get<engine::Image>()->sprite.name, "helicopter");

    engine::Object animation = city.object("HeliAnimation 1");
    engine::Object helicopter = city.object("Helicopter 1");
    // No button starts this change, so the timeline counts from 0, the start of the world's clock.
    // The animation comes at 1.5 s and the helicopter at 3.0 s, both including the frame already
    // run above.
    EXPECT_NEAR(stepUntil(city, 0, 4, [&] { return animation.activeSelf(); }), 1.5, kOneFrame);
    expectSamePose(animation, city.object("RoadCarPos1 1"));
    EXPECT_FALSE(city.active("RoadCar 1"));
    EXPECT_FALSE(city.active("RoadControl"));

    EXPECT_NEAR(stepUntil(city, 0, 4, [&] { return helicopter.activeSelf(); }), 3.0, kOneFrame);
    EXPECT_FALSE(animation.activeSelf());
    EXPECT_TRUE(city.active("HeliCamera"));
    EXPECT_TRUE(city.active("HeliControl"));
    EXPECT_FALSE(city.active("RoadCamera"));
    // The camera follows a marker belonging to the helicopter, not the helicopter object, so
    // comparing with "Helicopter 1" would fail.
    EXPECT_EQ(city.object("HeliCamTarget").get<engine::HeliFollowCamera>()->target,
              city.object("CamTargetHeli 1"));
    EXPECT_EQ(city.logCount("2"), 1);
    EXPECT_FALSE(city.active("Fading"));  // the start's own change has no fade
}

TEST(GameControlTest, ModeThreeCutSceneBringsAThiefCarEveryFiveRealSecondsWhilePaused) {
    // Level 2 has three thief cars.
    CityWorld city({{"Mode", 3}, {"Levels", 2}});
    city.frames(1);
    // The clock is kept for an exact comparison at the end of the cut scene. That works for a
    // double because a paused clock does not advance at all, so no rounding builds up.
    const double frozenAt = city.world().time().time;
    EXPECT_EQ(city.world().time().timeScale, 0.0);
    for (const char* on :
         {"CutsceneCamera", "SceneCars", "ObjectivePanel3", "ChaseLevel 2", "Fading"})
        EXPECT_TRUE(city.active(on)) << on;
    for (const char* off : {"RoadCamera", "RoadControl", "NavCanvas", "NavSystem"})
        EXPECT_FALSE(city.active(off)) << off;

    // Counts the thief cars now shown over the 13 traffic slots; each true adds 1.
    auto thieves = [&] {
        int n = 0;
        for (int s = 0; s < 13; ++s) n += city.active("Thief " + std::to_string(s));
        return n;
    };
    // Checks that each slot is consistent. Where a thief is shown, the traffic car of that number
    // is off and its cut-scene car is on; where none is shown, it is the other way round. One slot
    // that breaks either rule makes the result false.
    auto replaced = [&] {
        for (int s = 0; s < 13; ++s) {
            std::string k = std::to_string(s);
            bool thief = city.active("Thief " + k);
            if (thief == city.object("TrafficCar " + k).activeSelf()) return false;
            if (thief != city.object("CutsceneCar " + k).activeSelf()) return false;
        }
        return true;
    };
    // The first thief and its portrait are there from the start, without waiting for the first
    // interval.
    EXPECT_EQ(thieves(), 1);
    EXPECT_TRUE(city.active("Portrait 1"));
    // Waiting goes by `seconds` here, since stepUntil measures game time, which stands still. The
    // steps of 4.9 and 0.2 bracket the 5 s mark, and the next 5 pass the 10 s mark. The last 10
    // run beyond 15 s and 20 s, where a fourth or fifth car would show if the level's number did
    // not stop them.
    city.seconds(4.9);
    EXPECT_EQ(thieves(), 1);
    city.seconds(0.2);
    EXPECT_EQ(thieves(), 2);
    EXPECT_TRUE(city.active("Portrait 2"));
    EXPECT_FALSE(city.active("Portrait 1"));
    city.seconds(5);
    EXPECT_EQ(thieves(), 3);
    EXPECT_TRUE(replaced());
    city.seconds(10);
    EXPECT_EQ(thieves(), 3);                        // the level's three, and no more
    EXPECT_EQ(city.world().time().time, frozenAt);  // all of it on real time

    // The OK button ends the pause and swaps the cut scene for the chase: what was checked as off
    // before, the road camera, road controls and navigation, must now be on.
    city.run("call GameControl.Objective_okBtn");
    EXPECT_EQ(city.world().time().timeScale, 1.0);
    for (const char* on : {"ChaseCar 0", "Traffic", "ThiefCars", "ChaseDestroyIcon", "RoadCamera",
                           "RoadControl", "NavCanvas", "NavSystem", "Fading"})
        EXPECT_TRUE(city.active(on)) << on;
    for (const char* off : {"CutsceneCamera", "SceneCars", "FlyingButton"})
        EXPECT_FALSE(city.active(off)) << off;
    expectSamePose(city.object("ChaseCar 0"), city.object("strpos"));
    EXPECT_EQ(city.text("ChaseGoal"), "3");
    city.seconds(5.1);
    EXPECT_FALSE(city.active("Fading"));
}

}  // namespace
