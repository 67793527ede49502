// The helicopter's flight model and mission side on a fixture helicopter (tests/fixtures/heli):
// a body without drag, so the forces show in its velocity.
#include "vehicles/HelicopterController.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/GameScripts.h"
#include "platform/install.h"
#include "platform/kits/heli.h"  // the test reads the kit's camera and rotor
#include "platform/math.h"
#include "platform/world.h"

namespace {

using game::HelicopterController;

// Flies a fixture helicopter through real frames and checks its lift, steering, tilt, landing
// zones, passenger check and reset. The Flight fixture loads the scene and finds the helicopter;
// tests then set the engine slider, stick, body or script fields, step frames, and read the
// results from the body, the scene objects and the trace. Zones adds a stored rescue level and a
// fly-through for the landing cases. The static instances and the seated count outlive a world, so
// the destructor clears them between tests.
class Flight : public ::testing::Test {
  protected:
    explicit Flight(std::vector<std::pair<std::string, int>> keys = {}) {
        engine::WorldConfig cfg;
        cfg.contentDir = PURSUIT_FIXTURES_DIR "/heli";
        world = std::make_unique<engine::World>(cfg);
        // Recording starts before anything is loaded, so logs() and errors() also see what the
        // scene load leaves in the trace.
        world->trace().keepInMemory(true);
        engine::installEngine(*world, true);
        game::registerAll(world->registry());
        // The keys must be stored before the scene loads, so that scripts reading them while they
        // start up see the test's values.
        for (const auto& [k, v] : keys) world->prefs().setInt(k, v);
        // An EXPECT, because gtest's ASSERT macros cannot be used in a constructor. The test body
        // still runs after a failed load.
        EXPECT_TRUE(world->loadSceneNow(world->content().indexOf("Flight")));
        heli = world->find("Heli");
    }
    ~Flight() override {
        // The world goes first, so that nothing running during its teardown can fill the statics
        // again after they are cleared.
        world.reset();
        HelicopterController::instance = {};
        HelicopterController::passengerSittingCount = 0;
        engine::HeliFollowCamera::instance = {};
    }
    void setKey(std::string_view key, int value) { world->prefs().setInt(key, value); }

    HelicopterController& hc() { return *heli.get<HelicopterController>(); }
    engine::RigidBody& body() { return *heli.get<engine::RigidBody>(); }
    engine::Object find(std::string_view name) { return world->find(name); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) world->frame(1.0 / 60.0);
    }
    // Frames until one physics step has run (the body's velocity changed), at most three.
    void oneStep() {
        glm::vec3 v = body().velocity();
        // A 1/60 s frame is shorter than the 0.02 s physics step, so some frames run no step and
        // none needs more than one. The first change in velocity therefore marks a single step.
        // The limit of three ends the loop when no force acts and the velocity never changes.
        for (int i = 0; i < 3 && body().velocity() == v; ++i) world->frame(1.0 / 60.0);
    }
    // In the air, away from the ground, with gravity off: only the helicopter's own forces act.
    void hangInTheAir(float height) {
        heli.setPosition({0.0f, height, -100.0f});
        body().setUseGravity(false);
    }
    void engineAt(float value) { find("Engine").get<engine::Slider>()->value = value; }
    void stick(float horizontal, float vertical) {
        world->input().holdAxis("Horizontal", horizontal);
        world->input().holdAxis("Vertical", vertical);
    }
    std::vector<std::string> logs() const {
        std::vector<std::string> out;
        for (const auto& r : world->trace().records())
            if (r["ev"] == "log") out.push_back(r["text"]);
        return out;
    }
    std::vector<std::string> errors() const {
        std::vector<std::string> out;
        for (const auto& r : world->trace().records())
            if (r["ev"] == "error") out.push_back(r["text"]);
        return out;
    }

    std::unique_ptr<engine::World> world;
    engine::Object heli;
};

TEST_F(Flight, WithTheEngineAtZeroItFallsAndTheRotorTurnsAt360) {
    // A second of free fall takes about 5 m, so from 40 m it is still falling when the velocity is
    // read.
    heli.setPosition({0.0f, 40.0f, 0.0f});
    auto rotor = find("Rotor").get<engine::RotorSpinner>();
    EXPECT_EQ(rotor->speed, 100.0f) << "the scene's speed until the first physics step";
    frames(60);
    // One 0.02 s step adds about 0.2 m/s, so the tolerance allows for two steps more or fewer in
    // the second.
    EXPECT_NEAR(body().velocity().y, -9.81f, 0.4f);
    EXPECT_EQ(rotor->speed, HelicopterController::kRotorSpeed);
    EXPECT_EQ(hc().EngineForce(), 0.0f);
}

TEST_F(Flight, PlacedInTheAirItIgnoresTheJoystickUntilItHasTouchedAndLeftABody) {
    hangInTheAir(30.0f);
    stick(1.0f, 1.0f);
    frames(60);
    // The flag starts true and does not follow height: 30 m up it is still set, and while it is
    // set the stick has no effect.
    EXPECT_TRUE(hc().IsOnGround);
    EXPECT_EQ(hc().hMove, glm::vec2(0.0f));
    EXPECT_EQ(hc().hTurn, 0.0f);
    EXPECT_NEAR(glm::length(body().velocity()), 0.0f, 1e-4f);
    EXPECT_NEAR(glm::distance(heli.position(), glm::vec3(0, 30, -100)), 0.0f, 1e-3f);
}

TEST_F(Flight, LiftingOffEndsTheGroundContactAndHandsOverTheJoystick) {
    // Lift-off is the end of a contact, so the helicopter first needs a few frames resting on the
    // ground.
    frames(5);
    EXPECT_TRUE(hc().IsOnGround);
    // 1500 x 0.02 gives 30 m/s^2 of lift near the ground, about three times gravity.
    engineAt(1500.0f);
    stick(0.0f, 1.0f);
    for (int i = 0; i < 120 && hc().IsOnGround; ++i) frames(1);
    EXPECT_FALSE(hc().IsOnGround);
    frames(30);
    EXPECT_GT(heli.position().y, 1.0f);
    EXPECT_EQ(hc().hMove, glm::vec2(0.0f, 1.0f));
    EXPECT_GT(hc().hTilt.y, 0.0f);
}

// Engine force 1000 x 0.02 = 20 m/s^2 of lift at the street, fading to nothing at 100 m.
TEST_F(Flight, LiftFadesLinearlyToNothingAtTheEffectiveHeight) {
    struct Case {
        float height, fraction;
    };
    // The fraction is 1 - height / 100 held within 0..1: 25 m gives 0.75, while -20 m stays at 1
    // and 140 m at 0.
    for (Case c : {Case{-20.0f, 1.0f}, Case{25.0f, 0.75f}, Case{50.0f, 0.5f}, Case{100.0f, 0.0f},
                   Case{140.0f, 0.0f}}) {
        SCOPED_TRACE(c.height);
        hangInTheAir(c.height);
        body().setVelocity(glm::vec3(0.0f));
        engineAt(1000.0f);
        // Two frames last longer than one physics step, so the new slider value is already at work
        // when the first velocity is read.
        frames(2);
        float before = body().velocity().y;
        int steps = 0;
        for (; steps < 5; ++steps) oneStep();
        // Without lift the velocity never changes, and these extra frames give an unwanted force
        // more time to show.
        if (c.fraction == 0.0f) frames(6);
        float perStep = (body().velocity().y - before) / static_cast<float>(steps);
        // Dividing by the 0.02 s step turns the gain into an acceleration: at 25 m, 0.3 m/s per
        // step is 15 m/s^2, or 20 x 0.75. The small climb during the measurement lowers the lift
        // slightly, which the tolerance covers.
        EXPECT_NEAR(perStep / 0.02f, 20.0f * c.fraction, 0.2f);
        EXPECT_NEAR(hc().EngineForce(), 1000.0f * 0.02f, 1e-4f);
    }
}

// Turn commands and tilt targets for a stick position (default tuning: turn factor 1.5,
// pitch 20 and roll 30 degrees at full deflection).
TEST_F(Flight, TurnAndTiltFollowTheStick) {
    struct Case {
        float h, v, turn, pitch, roll;
    };
    frames(2);
    hc().IsOnGround = false;  // as after a lift-off
    // Full forward stick halves the turn command, while a centred or pulled-back stick leaves it
    // whole. Roll has the opposite sign to the sideways stick.
    for (Case c : {Case{1.0f, 1.0f, 0.5f, 20.0f, -30.0f}, Case{1.0f, 0.0f, 1.0f, 0.0f, -30.0f},
                   Case{1.0f, -1.0f, 1.0f, -20.0f, -30.0f}, Case{-1.0f, 0.0f, -1.0f, 0.0f, 30.0f},
                   Case{0.5f, 0.5f, 0.5f, 10.0f, -15.0f}}) {
        SCOPED_TRACE(testing::Message() << "stick " << c.h << ", " << c.v);
        // High up, where the nose-down push of the forward force has room.
        hangInTheAir(600.0f);
        body().setVelocity(glm::vec3(0.0f));
        stick(c.h, c.v);
        // Tilt and turn carry over from the previous case, so eight seconds are given to close the
        // gap, for example from 20 degrees of pitch to 0.
        frames(60 * 8);
        ASSERT_FALSE(hc().IsOnGround);
        EXPECT_NEAR(hc().hTurn, hc().TurnForce * c.turn, 1e-3f);
        EXPECT_NEAR(hc().hTilt.y, c.pitch, 0.05f);
        EXPECT_NEAR(hc().hTilt.x, -c.roll, 0.05f);
        // The model shows the tilt (the physics step after it turns the yaw on a little).
        glm::vec3 e = heli.localEulerAngles();
        // The yaw is taken from the model itself, so only pitch and roll are compared. A
        // quaternion and its negative are the same rotation, hence the absolute value; 1 means
        // equal.
        EXPECT_NEAR(std::abs(glm::dot(heli.localRotation(),
                                      engine::eulerToQuat({hc().hTilt.y, e.y, -hc().hTilt.x}))),
                    1.0f, 2e-3f);
    }
}

TEST_F(Flight, TheStickPushesForwardOnlyAndPullingBackGivesNoForce) {
    hangInTheAir(30.0f);
    hc().IsOnGround = false;
    // Pulling back is tried first, from rest: the body has no drag, so speed from the forward push
    // would remain and hide the result.
    stick(0.0f, -1.0f);
    frames(60);
    EXPECT_NEAR(glm::length(body().velocity()), 0.0f, 1e-3f);
    stick(0.0f, 1.0f);
    frames(60);
    // 10 m/s^2 along the nose for a second (the nose tilting down as it goes).
    EXPECT_NEAR(glm::length(body().velocity()), 10.0f, 0.4f);
    EXPECT_GT(glm::dot(body().velocity(), glm::vec3(0, 0, 1)), 9.0f);
}

TEST_F(Flight, RotorDustShowsOverLandGroundAndGoesHigherUp) {
    frames(3);
    EXPECT_TRUE(find("Dust").activeSelf());
    hangInTheAir(10.0f);
    frames(3);
    EXPECT_FALSE(find("Dust").activeSelf());
}

struct ZoneCase {
    const char* zone;
    int rescueLevel;
    bool lands;
};

class Zones : public Flight, public ::testing::WithParamInterface<ZoneCase> {
  protected:
    Zones() : Flight({{"Rescuelevelno", GetParam().rescueLevel}}) {}
    // Flies through the zone at 10 m/s, one metre up.
    void flyInto(engine::Object zone) {
        // The approach starts 12 m from the zone on the side nearer x = 0 and heads outwards. At
        // 10 m/s, 90 frames cover 15 m, so a helicopter that is not caught ends 3 m past the
        // centre.
        float side = zone.position().x > 0 ? 1.0f : -1.0f;
        body().setUseGravity(false);
        heli.setPosition(zone.position() + glm::vec3(-side * 12.0f, 1.0f, 0.0f));
        body().setVelocity({side * 10.0f, 0.0f, 0.0f});
        frames(90);
    }
};

TEST_P(Zones, LandingSnapsFreezesAndHidesTheZone) {
    const ZoneCase& c = GetParam();
    engine::Object zone = find(c.zone);
    auto camera = engine::HeliFollowCamera::instance;
    frames(1);
    EXPECT_TRUE(find("HeliControl").activeSelf()) << "shown when the helicopter is created";
    EXPECT_FALSE(find("TakeOff").activeSelf()) << "no TAKE OFF while flying";
    flyInto(zone);
    EXPECT_EQ(find("TakeOff").activeSelf(), c.lands) << "TAKE OFF only once landed";
    EXPECT_EQ(body().isKinematic(), c.lands);
    EXPECT_EQ(zone.activeSelf(), !c.lands);
    EXPECT_EQ(find("HeliControl").activeSelf(), !c.lands);
    bool parking = std::string_view(c.zone) == "Parking1";
    // Only a landing at Parking1 switches the camera to Cam2; a landing at Picking leaves the
    // target alone.
    EXPECT_EQ(camera->target == find("Cam2"), c.lands && parking);
    int parkingLogs = 0;
    for (const auto& l : logs()) parkingLogs += l == "parking";
    // The "parking" text is logged once for the Picking zone and not at all for Parking1, even
    // when the helicopter lands there.
    EXPECT_EQ(parkingLogs, parking ? 0 : 1);
    if (!c.lands) return;
    EXPECT_NEAR(glm::distance(heli.position(), zone.position()), 0.0f, 1e-4f);
    EXPECT_NEAR(std::abs(glm::dot(heli.rotation(), zone.rotation())), 1.0f, 1e-5f);
    frames(60);
    EXPECT_NEAR(glm::distance(heli.position(), zone.position()), 0.0f, 1e-4f) << "frozen";

    // Handed back, it flies through the same place again and nothing happens.
    hc().ControlActive();
    EXPECT_FALSE(body().isKinematic());
    EXPECT_TRUE(find("HeliControl").activeSelf());
    EXPECT_FALSE(find("TakeOff").activeSelf());
    EXPECT_EQ(camera->target, find("Cam1"));
    // The zone has been inactive since the landing, so the same flight now passes without being
    // caught.
    flyInto(zone);
    EXPECT_FALSE(body().isKinematic());
    EXPECT_TRUE(errors().empty());
}

// Parking1 accepts levels 7, 8 and 10 but not 9, so the condition is not a plain minimum level.
INSTANTIATE_TEST_SUITE_P(
    Heli, Zones,
    ::testing::Values(ZoneCase{"Picking", 0, true}, ZoneCase{"Parking1", 0, false},
                      ZoneCase{"Parking1", 1, false}, ZoneCase{"Parking1", 7, true},
                      ZoneCase{"Parking1", 8, true}, ZoneCase{"Parking1", 9, false},
                      ZoneCase{"Parking1", 10, true}));

TEST_F(Flight, SeatCheckHandsBackWhenTheCountsAgreeAndMovesTheCameraOnlyForRescueLevelOne) {
    for (int rescue : {0, 1}) {
        SCOPED_TRACE(rescue);
        setKey("Rescuelevelno", rescue);
        frames(1);
        // Sets up the landed state by hand: frozen body, hidden controls and the camera on Cam2.
        body().setKinematic(true);
        find("HeliControl").setActive(false);
        engine::HeliFollowCamera::instance->setTarget(find("Cam2"));

        // The seated count is 0 here, so a counter of 1 disagrees and the check must change
        // nothing; 0 against 0 hands control back.
        hc().passengersCounter = 1;  // one passenger still to board
        hc().WaitSomeForSit();
        EXPECT_TRUE(body().isKinematic());
        EXPECT_FALSE(find("HeliControl").activeSelf());

        hc().passengersCounter = 0;
        hc().passengerBool = true;
        hc().WaitSomeForSit();
        EXPECT_FALSE(body().isKinematic());
        EXPECT_TRUE(find("HeliControl").activeSelf());
        EXPECT_FALSE(hc().passengerBool);
        EXPECT_EQ(engine::HeliFollowCamera::instance->target, find(rescue == 1 ? "Cam1" : "Cam2"));
    }
}

TEST_F(Flight, PositionResetMovesAHundredAndTwentyAlongTheBankedUpAxis) {
    hangInTheAir(30.0f);
    body().setKinematic(true);  // landed at a zone: it stays frozen up there
    // Pitch and roll tip the up axis away from the vertical; in a level pose a move straight up
    // would pass as well.
    heli.setEulerAngles({20.0f, 35.0f, -15.0f});
    glm::vec3 from = heli.position();
    glm::vec3 up = heli.up();
    hc().positionreset();
    EXPECT_NEAR(glm::distance(heli.position(), from + up * 120.0f), 0.0f, 1e-3f);
    EXPECT_GT(glm::distance(up, glm::vec3(0, 1, 0)), 0.2f) << "not the world vertical";
    // The physics steps that follow must not pull the body back to where it was.
    frames(30);
    EXPECT_NEAR(glm::distance(heli.position(), from + up * 120.0f), 0.0f, 0.05f);
}

TEST_F(Flight, EnablingAHelicopterResetsTheSeatedPassengers) {
    HelicopterController::passengerSittingCount = 3;
    heli.setActive(false);
    // Switching the object off and on enables its scripts again, which must clear the count of 3.
    heli.setActive(true);
    EXPECT_EQ(HelicopterController::passengerSittingCount, 0);
    EXPECT_EQ(HelicopterController::instance.get(), &hc());
}

}  // namespace
