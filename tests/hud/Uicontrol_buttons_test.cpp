// The in-level buttons: pausing and the ways back to play, the control schemes, the arrow
// input of the flying controls, leaving the level, and the flying car's position reset.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "hud/Uicontrol.h"
#include "support/CityWorld.h"

namespace {

using citytest::CityWorld;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Counts every click recorded since the last clearRecords, so a test clears the records just
// before the press it wants to measure.
int clicks(CityWorld& city) {
    int n = 0;
    for (const auto& r : city.records("sound")) n += r["op"] == "one_shot" && r["clip"] == "click";
    return n;
}

TEST(UicontrolButtonsTest, EachPauseFreezesAndSilencesAndResumeBringsPlayBackAtEightTenths) {
    struct Case {
        const char* op;
        const char* panel;
        std::vector<std::string> ads;
    };
    const Case cases[] = {
        {"Pause_Button", "PausePanel", {"banner 4", "interstitial 0"}},
        {"pause2", "Pause2Panel", {"interstitial 0"}},
        {"pause3", "Pause3Panel", {"interstitial 0"}},
    };
    // Each case gets its own city, plays one frame, pauses through a different method and then
    // comes back through the shared Resume_Button.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        CityWorld city({{"Mode", 1}});
        city.frames(1);
        // Level start has already asked for "banner 2". Without this clear it would turn up in the
        // list compared with the pause's own ads.
        city.world().trace().clearRecords();
        city.run(std::string("call Uicontrol.") + c.op);
        EXPECT_TRUE(city.active(c.panel));
        EXPECT_EQ(city.world().time().timeScale, 0.0);
        EXPECT_EQ(city.world().listenerVolume(), 0.0f);
        EXPECT_EQ(city.ads(), c.ads);
        EXPECT_EQ(clicks(city), 1);
        double frozen = city.world().time().time;
        // Two seconds of frames run at time scale 0. They add nothing to the game time, so an
        // exact comparison is right here.
        city.seconds(2);
        EXPECT_EQ(city.world().time().time, frozen);

        city.world().trace().clearRecords();
        city.run("call Uicontrol.Resume_Button");
        // One resume button serves all three pauses, so each panel is checked, whichever of them
        // this case opened.
        for (const char* panel : {"PausePanel", "Pause2Panel", "Pause3Panel"})
            EXPECT_FALSE(city.active(panel)) << panel;
        EXPECT_EQ(city.world().time().timeScale, 1.0);
        EXPECT_FLOAT_EQ(city.world().listenerVolume(), 0.8f);
        EXPECT_THAT(city.ads(), ElementsAre("banner 2"));
        EXPECT_EQ(clicks(city), 1);
    }
}

TEST(UicontrolButtonsTest, SteeringChoicesSetTheCarKitSwitchesAndPlayOn) {
    struct Case {
        const char* op;
        bool tilt, wheel;
    };
    const Case cases[] = {{"Steering_Button", false, true},
                          {"Arrow_Button", false, false},
                          {"Tile_Button", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        CityWorld city({{"Mode", 1}});
        city.frames(1);
        // Both switches start at the opposite of the expected value, so a button that leaves one
        // unwritten fails. Arrow_Button, for example, finds both true and has to turn both false.
        engine::CarControlSettings::tiltSteering.in(city.world()) = !c.tilt;
        engine::CarControlSettings::steeringWheel.in(city.world()) = !c.wheel;
        // Two pause panels are opened on top of each other so that the test can tell which of them
        // the steering button closes.
        city.run("call Uicontrol.Pause_Button");
        city.run("call Uicontrol.pause2");
        // Drops the ads and clicks of the two pauses; the single click and "banner 2" expected
        // below then belong to the steering button.
        city.world().trace().clearRecords();
        city.run(std::string("call Uicontrol.") + c.op);
        EXPECT_EQ(engine::CarControlSettings::tiltSteering.in(city.world()), c.tilt);
        EXPECT_EQ(engine::CarControlSettings::steeringWheel.in(city.world()), c.wheel);
        EXPECT_FALSE(city.active("PausePanel"));
        EXPECT_TRUE(city.active("Pause2Panel"));  // only the first pause panel closes
        EXPECT_EQ(city.world().time().timeScale, 1.0);
        EXPECT_FLOAT_EQ(city.world().listenerVolume(), 0.8f);
        EXPECT_THAT(city.ads(), ElementsAre("banner 2"));
        EXPECT_EQ(clicks(city), 1);
    }
}

TEST(UicontrolButtonsTest, FlyingSchemeButtonsStoreTheSchemeAndSwapTheImagesWithoutAClick) {
    struct Case {
        const char* op;
        int control;
        bool joystick;
    };
    const Case cases[] = {{"Buttoncontrol", 1, false}, {"joystickcontrol", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        CityWorld city({{"Mode", 1}});
        city.frames(1);
        // Pausing first gives the scheme button a panel to close and a frozen game to set going
        // again. The clear that follows removes the pause's own click, so a count of 0 speaks for
        // the scheme button.
        city.run("call Uicontrol.pause2");
        city.world().trace().clearRecords();
        city.run(std::string("call Uicontrol.") + c.op);
        EXPECT_EQ(city.key("control", -1), c.control);
        for (const char* name : {"JoyBase", "JoyKnob"})
            EXPECT_EQ(city.object(name).get<engine::Image>()->enabled(), c.joystick) << name;
        // The arrows are hidden by disabling their images while their objects stay active, so both
        // states are checked in either scheme.
        for (const char* name : {"ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown"}) {
            EXPECT_EQ(city.object(name).get<engine::Image>()->enabled(), !c.joystick) << name;
            EXPECT_TRUE(city.object(name).activeSelf()) << name;
        }
        EXPECT_FALSE(city.active("Pause2Panel"));
        EXPECT_EQ(city.world().time().timeScale, 1.0);
        EXPECT_FLOAT_EQ(city.world().listenerVolume(), 0.8f);
        EXPECT_EQ(clicks(city), 0);
    }
}

// Steps frames until the shared value first changes from `from`; its new value.
float firstChange(CityWorld& city, const engine::WorldValue<float>& shared, float from) {
    // The reference stays bound to the world's own value, so the loop sees it change as frames
    // run. A frame of 1/60 s is shorter than a physics step of 0.02 s and may contain none, hence
    // up to ten tries. If nothing changes, `from` comes back and the caller's comparison fails.
    const float& value = shared.in(city.world());
    for (int i = 0; i < 10 && value == from; ++i) city.frames(1);
    return value;
}

TEST(UicontrolButtonsTest, ArrowsDriveTheFlightKitInputsOnGameTime) {
    const auto& v = engine::AeroplaneUserControl::VerticalInput;
    const auto& h = engine::AeroplaneUserControl::HorizontalInput;
    struct Case {
        const char* op;
        const engine::WorldValue<float>& value;
        float firstStep;
    };
    // An arrow not held pulls its value towards 0 first: from rest the down and left
    // arrows move two steps' worth in their first step.
    const Case cases[] = {
        {"Up", v, 0.02f}, {"Down", v, -0.04f}, {"Right", h, 0.02f}, {"Left", h, -0.04f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        CityWorld city({{"Mode", 1}});
        city.frames(1);
        city.run(std::string("call Uicontrol.") + c.op + " true");
        EXPECT_FLOAT_EQ(firstChange(city, c.value, 0.0f), c.firstStep);
        city.run(std::string("call Uicontrol.") + c.op + " false");
        // Letting go brings the value back to rest in a single change: 0.02 to 0 for up and right,
        // -0.04 to 0 for down and left.
        EXPECT_FLOAT_EQ(firstChange(city, c.value, c.firstStep), 0.0f);
    }

    CityWorld city({{"Mode", 1}});
    city.frames(1);
    const float& vertical = v.in(city.world());
    const float& horizontal = h.in(city.world());
    city.run("call Uicontrol.Up true");
    city.seconds(0.5);
    // Half a second holds 25 physics steps of 0.02 s, each adding 0.02, which makes 0.5. The
    // tolerance allows for one step more or less.
    EXPECT_NEAR(vertical, 0.5f, 0.021f);
    // The arrow has now been held for 2.5 s, which would give about 2.5 if nothing stopped the
    // climb.
    city.seconds(2);
    EXPECT_GT(vertical, 1.0f);
    EXPECT_LE(vertical, 1.02f);            // stops within one step past full deflection
    city.run("call Uicontrol.Down true");  // both arrows of the axis: the value holds
    float held = vertical;
    city.seconds(0.5);
    EXPECT_NEAR(vertical, held, 0.021f);
    // Time is frozen before the arrows are released, so the releases find no physics step in which
    // to pull the value back.
    city.world().setTimeScale(0);
    city.run("call Uicontrol.Up false");
    city.run("call Uicontrol.Down false");
    float paused = vertical;
    city.seconds(1);
    EXPECT_EQ(vertical, paused);  // no physics steps while paused
    EXPECT_EQ(horizontal, 0.0f);
}

TEST(UicontrolButtonsTest, RestartNextAndBackLeaveTheLevelAtNormalSpeed) {
    struct Case {
        const char* end;
        const char* op;
        int scene;
        int levelsAfter;
        std::vector<std::string> ads;
    };
    // The win itself moves Levels from 6 to 7, before Next_Button is pressed. Failing and running
    // out of time leave it at 6, so Restart_Button loads the same level again.
    const Case cases[] = {
        {"Game_Fail_Panel", "Restart_Button", 3, 6, {}},
        {"Game_Complete_panel", "Next_Button", 3, 7, {}},
        {"Time_over_Panel", "Back_menu", 0, 6, {"interstitial 4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        CityWorld city({{"Mode", 1}, {"Levels", 6}});
        city.frames(1);
        // The level is ended first, which freezes the game; the button then has to restore the
        // time scale before the next scene runs.
        city.run(std::string("call Uicontrol.") + c.end);
        city.world().trace().clearRecords();
        city.run(std::string("call Uicontrol.") + c.op);
        EXPECT_EQ(city.world().time().timeScale, 1.0);
        EXPECT_FLOAT_EQ(city.world().listenerVolume(), 0.8f);
        EXPECT_EQ(city.ads(), c.ads);
        EXPECT_EQ(clicks(city), 1);
        city.frames(2);
        EXPECT_EQ(city.world().sceneIndex(), c.scene);
        EXPECT_EQ(city.key("Levels"), c.levelsAfter);
        EXPECT_THAT(city.errors(), IsEmpty());
        // Scene 3 is a level again: its number has to follow the stored key, and its new HUD must
        // not inherit the ended state. Scene 0 has no such checks.
        if (c.scene == 3) {
            EXPECT_EQ(city.gc().levelno, c.levelsAfter);
            EXPECT_TRUE(city.active("Level " + std::to_string(c.levelsAfter)));
            EXPECT_FALSE(city.hud().levelEnded());
        }
    }
}

TEST(UicontrolButtonsTest, PositionResetLiftsTheFlyingCarAlongItsOwnUp) {
    CityWorld city({{"Mode", 1}, {"aero_cars", 1}});
    city.frames(1);
    city.run("call Uicontrol.PositionRest");  // no flying car yet: nothing happens
    EXPECT_THAT(city.errors(), IsEmpty());

    // The same call did nothing while the car was off, so the car is switched on and given a frame
    // before the second try.
    engine::Object car = city.object("FlyingCar 1");
    car.setActive(true);
    city.frames(1);
    // With a roll of 90 degrees the car's own up lies level. A lift of 120 along the world's up
    // would end about 170 units from the expected place, so the two directions cannot be confused.
    car.setEulerAngles({0, 0, 90});  // rolled on its side
    glm::vec3 before = car.position();
    glm::vec3 up = car.up();
    city.run("call Uicontrol.PositionRest");
    EXPECT_NEAR(glm::distance(car.position(), before + 120.0f * up), 0.0f, 1e-3f);
}

}  // namespace
