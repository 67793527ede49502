// Missile combat on the shipped City, helicopter level 0: the front checker, lock-on, guided
// and unguided pairs, the strike and its count.
#include <gtest/gtest.h>

#include "combat/FlyingAi.h"
#include "combat/bodymesh.h"
#include "combat/distancecheckingAi.h"
#include "combat/frontcheckCar.h"
#include "combat/movetowardEnemy.h"
#include "content/RealCity.h"
#include "platform/particles.h"
#include "platform/physics.h"
#include "platform/ui.h"

namespace {

using contenttest::RealCity;

// Level 0 of the helicopter mode with vehicle 0, flown in and hovering; every opponent of
// the level parked far away so that only the ones a test brings in can meet the helicopter.
class Combat : public ::testing::Test {
  protected:
    // The members stand in this order because the city must be built before `heli` can be looked
    // up in it. The test body starts with a helicopter that is free to move but still, and with
    // the opponents' own flying switched off, so a test decides who is in front and when.
    Combat() : city({{"Mode", 2}, {"Levels", 0}, {"heli_cars", 0}}) {
        city.seconds(3.1);
        city.object("objectivePanel").setActive(false);  // the briefing, confirmed
        heli = city.object("Heli0");
        EXPECT_TRUE(heli.activeInScene());
        for (int k = 0; k < 4; ++k) {
            engine::Object o = opponent(k);
            // Switched off before the move, so the opponent stays where a test puts it. The spots
            // are 40 m apart, x = 600, 640, 680 and 720, so no two share a place.
            o.get<game::FlyingAi>()->setEnabled(false);
            o.setPosition({600.0f + 40.0f * static_cast<float>(k), 300.0f, 600.0f});
        }
        // Hold the helicopter still in the air, facing north.
        body()->setKinematic(true);
        // Kinematic during the move and the three frames after it, so forces cannot push it off
        // the spot. It must be dynamic again before a test starts, because the tests read a
        // kinematic body as the sign of a guided shot's freeze.
        heli.setPosition({0.0f, 60.0f, -400.0f});
        heli.setRotation(glm::quat(1, 0, 0, 0));
        city.frames(3);
        engine::HeliFollowCamera::instance->snap();
        body()->setKinematic(false);
        body()->setUseGravity(false);
        body()->setVelocity(glm::vec3(0));
    }

    engine::Object opponent(int k) { return city.object("heliL0Ai" + std::to_string(k)); }
    engine::Ref<engine::RigidBody> body() { return heli.get<engine::RigidBody>(); }
    game::distancecheckingAi& launcher() { return *heli.get<game::distancecheckingAi>(); }
    game::frontcheckCar& checker() { return *launcher().frontObj; }
    // An opponent brought `ahead` metres in front of the helicopter's nose.
    void bringIn(int k, float ahead, float side = 0.0f) {
        // The offset is along the world's axes, so `ahead` means the nose only while the
        // helicopter keeps the unrotated heading set in the constructor.
        opponent(k).setPosition(heli.position() + glm::vec3(side, 0.0f, ahead));
    }
    int missiles() const { return static_cast<int>(city.world().findAllWithTag("missle").size()); }
    int oneShots(std::string_view clip) const {
        int n = 0;
        for (const auto& r : city.records("sound")) n += r["op"] == "one_shot" && r["clip"] == clip;
        return n;
    }
    // The tag sits on a child, while the movement script and the flare hang from its parent. A
    // pair therefore gives two tagged objects and two roots.
    std::vector<engine::Object> missileRoots() {
        std::vector<engine::Object> out;
        for (engine::Object m : city.world().findAllWithTag("missle")) out.push_back(m.parent());
        return out;
    }

    // Mutable so that the const counting helpers can query it. Declared before `heli`, it is
    // destroyed after that handle.
    mutable RealCity city;
    engine::Object heli;
};

TEST_F(Combat, FrontCheckerHoldsTheOpponentThatEnteredLastUntilAnyLeaves) {
    bringIn(0, 60.0f);
    city.frames(3);
    // The checker holds the tagged child, not the opponent's root that `opponent()` returns.
    EXPECT_EQ(checker().target, opponent(0).child(0));
    bringIn(1, 90.0f, 10.0f);
    city.frames(3);
    EXPECT_EQ(checker().target, opponent(1).child(0)) << "the last one in";
    opponent(0).setPosition({900.0f, 300.0f, 900.0f});
    city.frames(3);
    EXPECT_FALSE(checker().target) << "either leaving empties it";
    // The second opponent is still in front and still tagged as live, so an empty target does not
    // mean that nobody is there.
    EXPECT_TRUE(opponent(1).child(0).compareTag("aiheli"));
}

TEST_F(Combat, AimImageMarksALiveTargetInRedAndHidesWhiteWithout) {
    auto aim = city.object("AimImage").get<engine::Image>();
    city.frames(2);
    EXPECT_FALSE(aim->enabled());
    bringIn(0, 70.0f);
    city.frames(3);
    EXPECT_TRUE(aim->enabled());
    EXPECT_EQ(aim->colour, glm::vec4(1, 0, 0, 1));
    // Straight ahead of the camera behind the helicopter: near the middle of the screen.
    auto rect = city.object("AimImage").get<engine::RectTransform>();
    // Anchors are fractions of the screen, so this accepts 0.45 to 0.55 of its width.
    EXPECT_NEAR(rect->anchorMin.x, 0.5f, 0.05f);
    opponent(0).setPosition({900.0f, 300.0f, 900.0f});
    city.frames(3);
    EXPECT_FALSE(aim->enabled());
    EXPECT_EQ(aim->colour, glm::vec4(1));
}

TEST_F(Combat, GuidedPairFreezesTheHelicopterUntilTheStrikeWhichCountsOnce) {
    bringIn(0, 70.0f);
    city.frames(3);
    ASSERT_EQ(launcher().smallestdistance, opponent(0).child(0));
    opponent(0).get<game::FlyingAi>()->setEnabled(true);
    // Any value other than 1 would do: it lets the later check tell a reset from a scale that was
    // left alone.
    city.world().setTimeScale(0.5);  // the strike puts it back to 1

    city.run("tap FireButton");
    city.frames(1);
    ASSERT_EQ(missiles(), 2);
    auto roots = missileRoots();
    EXPECT_TRUE(roots[0].child(1).activeSelf()) << "the first guided missile shows its flare";
    EXPECT_FALSE(roots[1].child(1).activeSelf());
    EXPECT_TRUE(body()->isKinematic());
    EXPECT_EQ(opponent(0).get<game::FlyingAi>()->MoveSpeed, 0.0f);
    EXPECT_FALSE(city.active("MainHud"));
    // Nothing is counted at launch; the count belongs to the strike.
    EXPECT_EQ(game::Pickup::destroyCars.in(city.world()), 0);

    engine::Object wreck = opponent(0);
    auto mesh = wreck.get<game::bodymesh>();
    // Stops on the first frame with a count, so the checks below see the state right after the
    // first hit. The limit of 240 frames turns a miss into a failed assert instead of an endless
    // loop.
    for (int i = 0; i < 240 && game::Pickup::destroyCars.in(city.world()) == 0; ++i) city.frames(1);
    ASSERT_EQ(game::Pickup::destroyCars.in(city.world()), 1);
    EXPECT_TRUE(mesh->destroy);
    EXPECT_TRUE(mesh->explosion.activeSelf());
    EXPECT_TRUE(mesh->bodyMesh->burnt);
    EXPECT_EQ(heli.get<game::Pickup>()->destroyTxt->text, "1");
    EXPECT_TRUE(city.active("MainHud"));
    EXPECT_FALSE(body()->isKinematic());
    EXPECT_EQ(city.world().time().timeScale, 1.0);
    EXPECT_FALSE(checker().target);
    EXPECT_FALSE(launcher().smallestdistance);
    EXPECT_EQ(oneShots("explosion"), 1);

    // The second missile reaches the wreck too and is only put away.
    city.seconds(1.0);
    EXPECT_EQ(missiles(), 0);
    EXPECT_EQ(game::Pickup::destroyCars.in(city.world()), 1);
    EXPECT_EQ(heli.get<game::Pickup>()->destroyTxt->text, "1");
    // With the second above this makes 5.2 s since the strike, just past the removal.
    city.seconds(4.2);
    EXPECT_FALSE(wreck.alive()) << "removed 5 s after the strike";
    EXPECT_TRUE(city.errors().empty()) << city.logText();
}

// A launch that never strikes (a tower or a wreck in the way) must not leave the helicopter
// frozen and the HUD hidden for good.
TEST_F(Combat, AGuidedPairThatNeverStrikesHandsTheHelicopterBack) {
    struct Case {
        const char* how;
        bool putAway;          // both missiles put away at once, as a wreck in their way does
        double frozenFor;      // game seconds it still waits for a strike
        double releasedAfter;  // game seconds after the launch by which it is handed back
    } cases[] = {{"put away by a wreck", true, 0.0, 0.05}, {"out of their life", false, 4.0, 8.1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        bringIn(0, 70.0f);
        city.frames(3);
        ASSERT_EQ(launcher().smallestdistance, opponent(0).child(0));
        city.run("tap FireButton");
        city.frames(1);
        ASSERT_EQ(missiles(), 2);
        ASSERT_TRUE(body()->isKinematic());
        // Nothing can strike it now: its body takes no missile.
        opponent(0).child(0).get<engine::BoxCollider>()->setEnabled(false);
        if (c.putAway)
            for (engine::Object m : missileRoots()) m.setActive(false);
        if (c.frozenFor > 0) {
            city.seconds(c.frozenFor);
            EXPECT_FALSE(city.active("MainHud")) << "still waiting for a strike";
            EXPECT_TRUE(body()->isKinematic());
        }
        city.seconds(c.releasedAfter - c.frozenFor);
        EXPECT_EQ(missiles(), 0);
        EXPECT_TRUE(city.active("MainHud"));
        EXPECT_FALSE(body()->isKinematic());
        EXPECT_EQ(game::Pickup::destroyCars.in(city.world()), 0) << "no strike, no count";
        opponent(0).child(0).get<engine::BoxCollider>()->setEnabled(true);
        opponent(0).setPosition({600.0f, 300.0f, 600.0f});
        city.frames(3);
    }
    EXPECT_TRUE(city.errors().empty()) << city.logText();
}

// A struck opponent flashes, then its burnt wreck tumbles to the ground burning and smoking
// instead of hanging in the sky.
TEST_F(Combat, AStruckOpponentFallsAsABurningSmokingWreck) {
    bringIn(0, 70.0f);
    city.frames(3);
    city.run("tap FireButton");
    engine::Object wreck = opponent(0);
    for (int i = 0; i < 240 && game::Pickup::destroyCars.in(city.world()) == 0; ++i) city.frames(1);
    ASSERT_EQ(game::Pickup::destroyCars.in(city.world()), 1);
    engine::Object explosion = wreck.get<game::bodymesh>()->explosion;
    auto effect = [&](const char* name) {
        for (int i = 0; i < explosion.childCount(); ++i)
            if (explosion.child(i).name() == name)
                return explosion.child(i).get<engine::ParticleEffect>();
        return engine::Ref<engine::ParticleEffect>();
    };
    ASSERT_TRUE(effect("Flash") && effect("Fire") && effect("Smoke"));
    city.frames(1);
    EXPECT_TRUE(effect("Flash")->isAlive()) << "the flash shows at the strike";
    const float struckAt = wreck.position().y;
    city.seconds(1.5);
    EXPECT_LT(wreck.position().y, struckAt - 5.0f) << "falls";
    EXPECT_FALSE(effect("Flash")->isAlive()) << "the flash is gone in a blink";
    EXPECT_TRUE(effect("Fire")->isPlaying()) << "burns on the way down";
    EXPECT_TRUE(effect("Smoke")->isPlaying());
    EXPECT_GT(effect("Smoke")->particles().size(), 10u);
    EXPECT_FALSE(wreck.get<game::FlyingAi>()->enabled()) << "nobody flies it";
}

TEST_F(Combat, UnguidedPairFliesStraightAndIsRemovedAfterFiveSeconds) {
    city.run("tap FireButton");
    city.frames(1);
    ASSERT_EQ(missiles(), 2);
    auto roots = missileRoots();
    glm::vec3 from = roots[0].position();
    city.frames(10);
    glm::vec3 travelled = roots[0].position() - from;
    // `speed2` is a distance per frame, not per second, hence ten times it for ten frames.
    EXPECT_NEAR(travelled.z, 10 * roots[0].get<game::movetowardEnemy>()->speed2, 0.5f);
    EXPECT_NEAR(travelled.x, 0.0f, 0.05f);
    EXPECT_FALSE(body()->isKinematic());
    EXPECT_TRUE(city.active("MainHud"));
    // Frozen by the pause, it waits with the game.
    city.world().setTimeScale(0);
    glm::vec3 held = roots[0].position();
    city.frames(30);
    EXPECT_EQ(roots[0].position(), held);
    city.world().setTimeScale(1);
    // The ten frames already flown are taken off, so the missiles are about 4.6 s old here and
    // about 5 s after the next step. Had the 30 paused frames counted, another 0.5 s would have
    // removed them before the first check.
    city.seconds(4.6 - 10.0 / 60.0);
    EXPECT_EQ(missiles(), 2);
    city.seconds(0.4);
    EXPECT_EQ(missiles(), 0);
    EXPECT_FALSE(roots[0].alive());
}

TEST_F(Combat, AWreckInTheFrontCheckerIsNeitherMarkedNorFiredAt) {
    bringIn(0, 70.0f);
    city.frames(3);
    city.run("tap FireButton");
    for (int i = 0; i < 240 && game::Pickup::destroyCars.in(city.world()) == 0; ++i) city.frames(1);
    ASSERT_EQ(game::Pickup::destroyCars.in(city.world()), 1);
    // Leaves time for the second missile to go, since the end of the test expects none, yet stays
    // well within the 5 s before the wreck is removed.
    city.seconds(0.5);
    // The wreck drifts out and back in.
    engine::Object wreck = opponent(0);
    wreck.setPosition({900.0f, 300.0f, 900.0f});
    city.frames(3);
    bringIn(0, 70.0f);
    city.frames(3);
    // The launcher still holds the wreck as its nearest, so holding an object is not enough to
    // mark it or fire at it.
    EXPECT_EQ(launcher().smallestdistance, wreck.child(0));
    EXPECT_FALSE(city.object("AimImage").get<engine::Image>()->enabled());
    city.run("tap FireButton");
    city.frames(1);
    // Not even an unguided pair leaves while a wreck is held.
    EXPECT_EQ(missiles(), 0);
    EXPECT_FALSE(body()->isKinematic());
}

TEST_F(Combat, AGuidedMissileWhoseTargetVanishesFliesStraightOn) {
    // 20 m aside at 90 m is about 12.5 degrees off north, which helps tell a kept heading from a
    // return to due north.
    bringIn(0, 90.0f, 20.0f);
    city.frames(3);
    city.run("tap FireButton");
    city.frames(3);
    ASSERT_EQ(missiles(), 2);
    engine::Object m = missileRoots()[0];
    glm::vec3 heading = m.forward();
    city.world().remove(opponent(0));
    city.frames(2);
    glm::vec3 from = m.position();
    city.frames(10);
    float speed2 = m.get<game::movetowardEnemy>()->speed2;
    // One distance to the predicted point catches both a wrong speed and a sideways drift.
    EXPECT_NEAR(glm::distance(m.position(), from + heading * (10 * speed2)), 0.0f, 0.05f);
}

TEST_F(Combat, PuttingTheHelicopterAwayHidesTheAimMarker) {
    bringIn(0, 70.0f);
    city.frames(3);
    auto aim = city.object("AimImage").get<engine::Image>();
    // Without a marker on screen first, the last check would pass for nothing.
    ASSERT_TRUE(aim->enabled());
    city.run("tap HeliRoadButton");
    city.frames(1);
    EXPECT_FALSE(heli.activeInScene());
    EXPECT_FALSE(aim->enabled());
}

}  // namespace
