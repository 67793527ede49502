// The helicopter level of the shipped City through the automation script: the car turns
// into the helicopter by itself, the goal dispatch, and the HUD's helicopter buttons.
#include <gtest/gtest.h>

#include "content/RealCity.h"
#include "platform/kits.h"
#include "platform/physics.h"
#include "vehicles/HelicopterController.h"

namespace {

using contenttest::RealCity;

contenttest::Keys heliLevel(int mode = 2) {
    return {{"Mode", mode}, {"Levels", 0}, {"heli_cars", 0}};
}

TEST(HelicopterLevel, TheCarTurnsIntoTheHelicopterAtOneAndAHalfAndFlysAtThree) {
    RealCity city(heliLevel());
    city.run("wait 1");
    EXPECT_TRUE(city.active("Roadcar0"));
    EXPECT_TRUE(city.active("objectivePanel"));
    // The checks sit on either side of each change. Counted from the opening wait, they fall at
    // 1.45 and 1.55 s for the first, then at 2.95 and 3.05 s for the second.
    city.run("wait 1.45s");
    EXPECT_TRUE(city.active("Roadcar0"));
    city.run("wait 0.1s");
    EXPECT_FALSE(city.active("Roadcar0"));
    EXPECT_TRUE(city.active("ToHeli0"));
    // The object shown during the change has to stand exactly where the car stood, or the vehicle
    // would appear to jump.
    gametest::expectSamePose(city.object("ToHeli0"), city.object("Roadcar0"));
    city.run("wait 1.4s");
    EXPECT_FALSE(city.active("Heli0"));
    city.run("wait 0.1s");
    EXPECT_TRUE(city.active("Heli0"));
    EXPECT_FALSE(city.active("ToHeli0"));
    EXPECT_TRUE(city.active("flyingcontrolheli"));
    EXPECT_TRUE(city.active("HeliCam"));
    EXPECT_FALSE(city.active("RoadCamera"));
    // The camera follows a child of the helicopter, so it moves along with it.
    engine::Object target = engine::HeliFollowCamera::instance->target;
    EXPECT_EQ(target.parent(), city.object("Heli0"));
    EXPECT_EQ(target.name(), "camTargetheli");
    city.run("wait 10");
    EXPECT_TRUE(city.errors().empty()) << city.logText();
}

TEST(HelicopterLevel, ReachingTheGoalOfDestroyedOpponentsWinsOneSecondLater) {
    RealCity city(heliLevel());
    city.seconds(3.2);
    // The goal is read from the shipped content, so the test still holds when that table is
    // retuned.
    const int goal = city.gc().cardestroy[0];
    // The shared count is set directly instead of destroying cars. One short of the goal,
    // ScoreCheck may update the text but must not start the win; the 1.5 s wait is longer than the
    // win's delay of one second.
    game::Pickup::destroyCars.in(city.world()) = goal - 1;
    city.run("call GameControl.ScoreCheck");
    city.frames(1);
    EXPECT_EQ(city.object("Heli0").get<game::Pickup>()->destroyTxt->text, std::to_string(goal - 1));
    city.seconds(1.5);
    EXPECT_FALSE(city.active("LevelComplete"));
    game::Pickup::destroyCars.in(city.world()) = goal;
    city.run("call GameControl.ScoreCheck");
    // 0.95 s and then 0.1 s more put the two checks just before and just after the one-second
    // delay.
    city.seconds(0.95);
    EXPECT_FALSE(city.active("LevelComplete"));
    city.seconds(0.1);
    EXPECT_TRUE(city.active("LevelComplete"));
    EXPECT_EQ(city.key("Levels"), 1);
}

TEST(HelicopterLevel, InTheChaseTheDispatchGoesToTheChaseCarsGoalTest) {
    RealCity city({{"Mode", 3}, {"Levels", 0}, {"chase_cars", 0}});
    city.frames(2);
    city.run("call GameControl.ScoreCheck");
    // The goal test that ran is recognised by the error it logs: in the chase, the call has to
    // leave exactly one, naming hitdestroy.
    ASSERT_EQ(city.errors().size(), 1u) << city.logText();
    EXPECT_NE(city.errors()[0].find("hitdestroy"), std::string::npos) << city.errors()[0];
}

TEST(HelicopterLevel, TheResetButtonLiftsTheBankedHelicopterAlongItsOwnUp) {
    RealCity city(heliLevel());
    city.seconds(4.1);
    city.run("tap OK");
    city.frames(2);
    engine::Object heli = city.object("Heli0");
    // A kinematic body is not moved by gravity or forces, so the button alone can change the
    // position set here.
    heli.get<engine::RigidBody>()->setKinematic(true);
    heli.setPosition({4.5f, 30.0f, -500.0f});
    // All three angles are tilted or turned, so the helicopter's own up differs from the world's.
    // Position and up are read before the tap, since the lift of 120 is measured from them.
    heli.setEulerAngles({15.0f, 40.0f, -25.0f});
    glm::vec3 from = heli.position(), up = heli.up();
    city.run("tap HeliResetButton");
    city.frames(1);
    EXPECT_NEAR(glm::distance(heli.position(), from + up * 120.0f), 0.0f, 1e-3f);
    EXPECT_TRUE(city.errors().empty()) << city.logText();
}

TEST(HelicopterLevel, TheResetWithNoHelicopterDoesNothing) {
    RealCity city({{"Mode", 1}, {"Levels", 0}, {"aero_cars", 0}});
    city.frames(2);
    // The case needs a level without a helicopter; if one existed, the call below would prove
    // nothing.
    ASSERT_FALSE(game::HelicopterController::instance);
    city.run("call Uicontrol.PositionRestHeli");
    city.frames(1);
    EXPECT_TRUE(city.errors().empty()) << city.logText();
}

TEST(HelicopterLevel, PauseFreezesTheFlyingHelicopterAndResumePlaysOnAtEightTenths) {
    RealCity city(heliLevel());
    city.seconds(4.1);
    city.run("tap OK");
    city.run("slider UpDwon 1200");
    city.seconds(1.0);
    engine::Object heli = city.object("Heli0");
    // The helicopter must have left the ground, otherwise holding still during the pause would say
    // nothing about the freeze.
    ASSERT_GT(heli.position().y, 3.0f);
    // Remembers how many ads came before the pause. They are cut off the list later, leaving those
    // of the pause and the resume in order.
    const size_t adsBefore = city.ads().size();
    city.run("tap PauseButton");
    city.frames(2);
    EXPECT_EQ(city.world().time().timeScale, 0.0);
    EXPECT_EQ(city.world().listenerVolume(), 0.0f);
    glm::vec3 held = heli.position();
    city.seconds(1.0);
    EXPECT_EQ(heli.position(), held);
    city.run("tap Resume");
    city.frames(2);
    EXPECT_EQ(city.world().time().timeScale, 1.0);
    EXPECT_FLOAT_EQ(city.world().listenerVolume(), 0.8f);
    auto ads = city.ads();
    ads.erase(ads.begin(), ads.begin() + static_cast<long>(adsBefore));
    EXPECT_EQ(ads, (std::vector<std::string>{"banner 4", "interstitial 0", "banner 2"}));
    city.seconds(0.5);
    // It goes on climbing without the slider being touched again, so the pause has kept the lift
    // setting.
    EXPECT_GT(heli.position().y, held.y);
}

TEST(HelicopterLevel, ArrowInputRunsOnEveryPhysicsStepOfTheHelicopterLevel) {
    RealCity city(heliLevel());
    city.seconds(3.2);
    struct Case {
        const char* op;
        float vertical, horizontal;
    };
    const float t = 0.02f;
    for (Case c : {Case{"Up", t, 0}, Case{"Down", -2 * t, 0}, Case{"Right", 0, t},
                   Case{"Left", 0, -2 * t}}) {
        SCOPED_TRACE(c.op);
        // All four cases share one city, so both inputs are put back to 0 before each press.
        engine::AeroplaneUserControl::VerticalInput.in(city.world()) = 0;
        engine::AeroplaneUserControl::HorizontalInput.in(city.world()) = 0;
        city.run(std::string("call Uicontrol.") + c.op + " true");
        float v = 0;
        // A 1/60 s frame may contain no 0.02 s physics step, so up to three are tried. Stopping at
        // the first non-zero sum catches the value after a single step: 0.02 for up and right,
        // -0.04 for down and left.
        for (int i = 0; i < 3 && v == 0.0f; ++i) {
            city.frames(1);
            v = engine::AeroplaneUserControl::VerticalInput.in(city.world()) +
                engine::AeroplaneUserControl::HorizontalInput.in(city.world());
        }
        EXPECT_NEAR(engine::AeroplaneUserControl::VerticalInput.in(city.world()), c.vertical,
                    1e-6f);
        EXPECT_NEAR(engine::AeroplaneUserControl::HorizontalInput.in(city.world()), c.horizontal,
                    1e-6f);
        // The arrow is released and two frames run, long enough for a physics step, so that no
        // held arrow carries over into the next case.
        city.run(std::string("call Uicontrol.") + c.op + " false");
        city.frames(2);
    }
}

}  // namespace
