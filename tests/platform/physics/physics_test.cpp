// Bodies, colliders, contact and trigger callbacks and ray casts, driven through a World.
#include "platform/physics.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace engine;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The expected values in FreshPose use a physics step of 0.02 s, longer than this frame, so some
// frames run no step. Tests that wait for a contact or trigger callback therefore run several
// frames.
constexpr double kFrame = 1.0 / 60;

// Leaves a "hit" trace record for every contact and trigger callback it gets.
class Hits : public Script {
  public:
    bool deactivateOther = false;  // switch off whatever it meets, from inside the callback
    // Makes the flag a field of the registered class under the same name as the member.
    static void describe(ClassBuilder<Hits>& c) {
        c.field("deactivateOther", &Hits::deactivateOther);
    }

    // Collisions pass themselves on so that note can add the other body and the normal; triggers
    // have neither and pass null.
    void onCollisionEnter(const Collision& c) override { note("collisionEnter", c.other, &c); }
    void onCollisionExit(const Collision& c) override { note("collisionExit", c.other, &c); }
    void onTriggerEnter(Object other) override { note("triggerEnter", other, nullptr); }
    void onTriggerExit(Object other) override { note("triggerExit", other, nullptr); }

  private:
    // Either end of a report may already be dead when an exit arrives, so names are read only
    // after an alive check and "(gone)" stands in otherwise.
    void note(const char* cb, Object other, const Collision* c) {
        nlohmann::json r = {{"who", object().name()},
                            {"cb", cb},
                            {"other", other.alive() ? other.name() : "(gone)"}};
        if (c) {
            r["body"] = c->otherBody.alive() ? c->otherBody.name() : "(gone)";
            r["normal"] = {c->normal.x, c->normal.y, c->normal.z};
        }
        // Emitted before the partner is switched off, because setActive(false) delivers exit
        // callbacks inside the call. The other order would put the exit ahead of its enter in the
        // trace.
        world().trace().emit("hit", r);
        // Only enter callbacks switch the partner off; an exit leaves it as it is.
        if (deactivateOther && other.alive() && std::string(cb).ends_with("Enter"))
            other.setActive(false);
    }
};

// How box() sets an object up: Static has a collider and no RigidBody, the other two have a body
// and differ in its kinematic flag.
enum class Kind { Static, Kinematic, Dynamic };

class PhysicsTest : public ::testing::Test {
  protected:
    // Runs before each test body. Hits has to be declared before a test loads a scene that uses it
    // or adds it to an object.
    void SetUp() override {
        world.trace().keepInMemory(true);
        physics = &installPhysics(world);
        world.registry().declare<Hits>("Hits");
    }

    void frames(int n) {
        for (int i = 0; i < n; ++i) world.frame(kFrame);
    }
    // An ASSERT in a helper returns from the helper only, so the test body goes on after a failed
    // load; the message carries the log text gathered so far.
    void load(const char* scene) {
        ASSERT_TRUE(world.loadSceneNow(world.content().indexOf(scene))) << logs();
    }

    // "who cb other" for every callback so far.
    std::vector<std::string> hits() const {
        // Keeps the order of the trace, so ElementsAre on the result checks the order of the
        // callbacks as well as their number.
        std::vector<std::string> out;
        for (const auto& r : const_cast<World&>(world).trace().records())
            if (r["ev"] == "hit")
                out.push_back(r["who"].get<std::string>() + " " + r["cb"].get<std::string>() + " " +
                              r["other"].get<std::string>());
        return out;
    }
    // Returns whole records, for tests that need the normal or the body, which hits() drops.
    std::vector<nlohmann::json> hitRecords(const std::string& who, const std::string& cb) {
        std::vector<nlohmann::json> out;
        for (const auto& r : world.trace().records())
            if (r["ev"] == "hit" && r["who"] == who && r["cb"] == cb) out.push_back(r);
        return out;
    }
    std::string logs() {
        std::string out;
        for (const auto& r : world.trace().records())
            if (r["ev"] == "log" || r["ev"] == "error") out += r["text"].get<std::string>() + "\n";
        return out;
    }
    // Counts matching records, not matches within one, so a result of 1 means that the message was
    // logged exactly once.
    int logsWith(const std::string& text) {
        int n = 0;
        for (const auto& r : world.trace().records())
            if (r["ev"] == "log" && r["text"].get<std::string>().find(text) != std::string::npos)
                ++n;
        return n;
    }

    // Builds a box centred on `at` that reports its callbacks. With the default size its faces lie
    // 0.5 from the centre, which the overlap and ray distances in the tests rely on.
    Object box(const char* name, Kind kind, bool trigger, glm::vec3 at,
               glm::vec3 size = glm::vec3(1)) {
        Object o = world.createObject(name);
        o.setPosition(at);
        auto c = o.add<BoxCollider>();
        c->setSize(size);
        c->setTrigger(trigger);
        if (kind != Kind::Static) {
            auto rb = o.add<RigidBody>();
            // Without gravity a dynamic box moves only if something pushes it, so its position can
            // be compared with where it was put.
            rb->setUseGravity(false);
            rb->setKinematic(kind == Kind::Kinematic);
        }
        o.add<Hits>();
        return o;
    }

    // Static, because it feeds the initialiser of `world` below and also serves tests that build a
    // second world.
    static WorldConfig config() {
        WorldConfig c;
        c.contentDir = PURSUIT_FIXTURES_DIR "/physics";
        return c;
    }
    World world{config()};
    PhysicsWorld* physics = nullptr;
};

TEST_F(PhysicsTest, BodyFallsOntoGroundAndRestsWithOneContactPerPair) {
    load("Drop");
    Object crate = world.find("Crate");
    // Ten frames are a sixth of a second, early enough to catch the crate in the air.
    frames(10);
    float early = crate.position().y;
    EXPECT_LT(early, 3.0f);  // the object follows its falling body
    EXPECT_LT(crate.get<RigidBody>()->velocity().y, -1.0f);
    // Three seconds in all, enough to land and settle. A resting height of 0.5 is half the height
    // of a unit box on ground at y = 0.
    frames(170);
    EXPECT_NEAR(crate.position().y, 0.5f, 0.03f);
    EXPECT_NEAR(crate.position().x, 0.0f, 0.02f);
    EXPECT_LT(glm::length(crate.get<RigidBody>()->velocity()), 0.05f);

    // A box resting on four corners is one pair: one begin on each side, no flicker.
    auto crateHits = hitRecords("Crate", "collisionEnter");
    ASSERT_EQ(crateHits.size(), 1u);
    EXPECT_EQ(crateHits[0]["other"], "Ground");
    EXPECT_NEAR(crateHits[0]["normal"][1].get<float>(), 1.0f, 0.01f);  // away from the ground
    EXPECT_THAT(hitRecords("Crate", "collisionExit"), IsEmpty());
    // The car's contact comes through its child collider, so the ground counts the bumper once and
    // the car's own object adds no third record.
    EXPECT_EQ(hitRecords("Ground", "collisionEnter").size(), 2u);  // the crate and the bumper
}

TEST_F(PhysicsTest, ColliderOnChildReportsToItsObjectAndTheBodyObject) {
    load("Drop");
    frames(120);
    Object car = world.find("Car");
    EXPECT_NEAR(car.position().y, 0.5f, 0.03f);  // the child's box sits 0.25 below the car
    EXPECT_NEAR(world.find("Bumper").position().y, 0.25f, 0.03f);

    // One contact is told to two objects on the car's side: the one holding the collider and the
    // one holding the body. Each hears it once.
    auto onCar = hitRecords("Car", "collisionEnter");
    auto onBumper = hitRecords("Bumper", "collisionEnter");
    ASSERT_EQ(onCar.size(), 1u);
    ASSERT_EQ(onBumper.size(), 1u);
    EXPECT_EQ(onCar[0]["other"], "Ground");
    EXPECT_EQ(onBumper[0]["other"], "Ground");
    // The ground gets a single report for both, with the collider's object in `other` and the
    // body's object in `body`.
    bool groundSawBumperOfCar = false;
    for (const auto& r : hitRecords("Ground", "collisionEnter"))
        if (r["other"] == "Bumper" && r["body"] == "Car") groundSawBumperOfCar = true;
    EXPECT_TRUE(groundSawBumperOfCar);
}

// One pair of boxes, each with its kind and trigger flag, and the sort of callback the pair should
// give. An empty string means no callback.
struct MatrixCase {
    Kind a;
    bool aTrigger;
    Kind b;
    bool bTrigger;
    const char* expect;  // "", "collision" or "trigger"
};

class EventMatrix : public PhysicsTest, public ::testing::WithParamInterface<MatrixCase> {};

TEST_P(EventMatrix, ReportsExactlyThePairsThatCount) {
    const MatrixCase& c = GetParam();
    box("A", c.a, c.aTrigger, {0, 0, 0});
    // Unit boxes 0.9 apart overlap by 0.1: A reaches x = 0.5 and B starts at x = 0.4.
    Object b = box("B", c.b, c.bTrigger, {0.9f, 0, 0});
    frames(4);
    std::string e = c.expect;
    if (e.empty()) {
        // The silent pairs must give no record of either sort, trigger or collision.
        EXPECT_THAT(hits(), IsEmpty());
    } else {
        std::string cb = e + "Enter";
        // Exactly one enter on each side, A first. A repeated or missing report, or an exit, fails
        // the match.
        EXPECT_THAT(hits(), ElementsAre("A " + cb + " B", "B " + cb + " A"));
    }
    // Triggers never push: a dynamic box overlapping a trigger stays where it was put.
    if (e == "trigger" && c.b == Kind::Dynamic) {
        // Compared almost exactly, since even a slight push would show that the trigger was
        // treated as solid.
        EXPECT_FLOAT_EQ(b.position().x, 0.9f);
    }
    if (e == "collision" && c.b == Kind::Dynamic) {
        // Solid boxes are pushed apart, and A lies on the left, so B has to end further right.
        EXPECT_GT(b.position().x, 0.9f);
    }
}

// The rows follow two rules. With a trigger on either side the pair reports "trigger" as soon as
// one side has a body. With no trigger it reports "collision" only if one side is dynamic. So a
// static trigger with a static box is silent, and so are two solid kinematic boxes, while a
// kinematic trigger with a kinematic box reports.
INSTANTIATE_TEST_SUITE_P(
    Pairs, EventMatrix,
    ::testing::Values(MatrixCase{Kind::Static, false, Kind::Static, false, ""},
                      MatrixCase{Kind::Static, true, Kind::Static, false, ""},
                      MatrixCase{Kind::Static, false, Kind::Kinematic, false, ""},
                      MatrixCase{Kind::Kinematic, false, Kind::Kinematic, false, ""},
                      MatrixCase{Kind::Static, false, Kind::Dynamic, false, "collision"},
                      MatrixCase{Kind::Kinematic, false, Kind::Dynamic, false, "collision"},
                      MatrixCase{Kind::Dynamic, false, Kind::Dynamic, false, "collision"},
                      MatrixCase{Kind::Static, true, Kind::Kinematic, false, "trigger"},
                      MatrixCase{Kind::Static, false, Kind::Kinematic, true, "trigger"},
                      MatrixCase{Kind::Kinematic, true, Kind::Kinematic, false, "trigger"},
                      MatrixCase{Kind::Static, true, Kind::Dynamic, false, "trigger"},
                      MatrixCase{Kind::Kinematic, false, Kind::Dynamic, true, "trigger"},
                      MatrixCase{Kind::Static, true, Kind::Dynamic, true, "trigger"}));

TEST_F(PhysicsTest, SwitchedOffTriggerReportsExitOnlyWhenTheOccupantLeaves) {
    // A size of 4 makes the volume reach 2 to each side of the origin, so Mover starts inside and
    // Late, 10 up, starts well outside.
    Object zone = box("Zone", Kind::Static, true, {0, 0, 0}, glm::vec3(4));
    Object mover = box("Mover", Kind::Kinematic, false, {0, 0, 0});
    Object late = box("Late", Kind::Kinematic, false, {0, 10, 0});
    frames(3);
    ASSERT_THAT(hits(), ElementsAre("Zone triggerEnter Mover", "Mover triggerEnter Zone"));
    world.trace().clearRecords();

    // Only the collider is switched off; the object stays active. Deactivating the object ends its
    // pairs, as a later test shows, but this keeps the known pair open.
    zone.get<BoxCollider>()->setEnabled(false);
    frames(5);
    EXPECT_THAT(hits(), IsEmpty());  // still inside: no exit while halted

    // At x = 1 it is well inside the volume, so a working trigger would report it.
    late.setPosition({1, 0, 0});  // a newcomer while the volume is off
    frames(5);
    EXPECT_THAT(hits(), IsEmpty());

    mover.setPosition({0, 0, 20});  // the occupant leaves the volume's space
    frames(3);
    // The switched-off volume still follows the pair it already had, and both sides hear the exit.
    EXPECT_THAT(hits(), ElementsAre("Zone triggerExit Mover", "Mover triggerExit Zone"));
    world.trace().clearRecords();

    // The old pair ended with the exit, so this would be a new one, and a switched-off volume
    // begins none.
    mover.setPosition({0, 0, 0});  // back in while the volume is still off
    frames(5);
    EXPECT_THAT(hits(), IsEmpty());
}

// A coin-like trigger: a sphere on a static object that a script may turn every frame.
struct SpinCase {
    const char* name;
    float degreesPerFrame;  // about the object's own vertical axis
    glm::vec3 center;       // the sphere's centre on its object
};
class SpinningSphere : public PhysicsTest, public ::testing::WithParamInterface<SpinCase> {
  protected:
    // In `w`: a kinematic box driven along x through the coin while the coin turns. The frame
    // and text of every report, and where a ray straight down meets the coin each frame.
    static std::vector<std::string> pass(World& w, float degreesPerFrame, glm::vec3 center) {
        // The coin has no RigidBody; the pair counts because the mover has a kinematic one.
        Object coin = w.createObject("Coin");
        auto sphere = coin.add<SphereCollider>();
        sphere->setTrigger(true);
        sphere->setRadius(1.0f);
        sphere->setCenter(center);
        coin.add<Hits>();
        Object mover = w.createObject("Mover");
        mover.add<BoxCollider>();
        auto rb = mover.add<RigidBody>();
        rb->setUseGravity(false);
        rb->setKinematic(true);
        mover.add<Hits>();
        std::vector<std::string> out;
        // Index of the first record not yet read, so every report is stamped with the frame that
        // produced it.
        size_t seen = 0;
        for (int f = 0; f < 40; ++f) {
            coin.setRotation(
                glm::angleAxis(glm::radians(degreesPerFrame * float(f)), glm::vec3(0, 1, 0)));
            // Runs from x = -4 to 3.8. The sphere's radius of 1 plus the box's half size of 0.5
            // gives contact within 1.5 of the coin, so the overlap begins after frame 12 (x =
            // -1.6) and ends after frame 27 (x = 1.4).
            mover.setPosition({-4.0f + 0.2f * float(f), 0, 0});
            w.frame(kFrame);
            const auto& records = w.trace().records();
            for (; seen < records.size(); ++seen)
                if (records[seen]["ev"] == "hit")
                    out.push_back(std::to_string(f) + " " +
                                  records[seen]["who"].get<std::string>() + " " +
                                  records[seen]["cb"].get<std::string>());
            // The ray starts 5 above the sphere's centre and 0.3 and 0.2 to the side. There the
            // surface is sqrt(1 - 0.09 - 0.04), about 0.933, above the centre, so a hit on the
            // coin is about 4.067 away.
            glm::vec3 top = coin.rotation() * center + glm::vec3(0.3f, 5, 0.2f);
            // The last argument lets the ray hit triggers; without it the coin would be passed
            // over.
            auto down = raycast(w, top, {0, -1, 0}, 4.5f, true);
            out.push_back(std::to_string(f) + " ray " +
                          (down ? down->object.name() + " " + std::to_string(down->distance)
                                : std::string("none")));
        }
        return out;
    }
};

TEST_P(SpinningSphere, TurningReportsTheSameEntryAndExitAsStandingStill) {
    const SpinCase& c = GetParam();
    std::vector<std::string> spun = pass(world, c.degreesPerFrame, c.center);
    // Matches the end of the line, so the frame number in front does not matter.
    auto count = [&](const std::string& end) {
        return std::count_if(spun.begin(), spun.end(),
                             [&](const std::string& l) { return l.ends_with(end); });
    };
    EXPECT_EQ(count("Coin triggerEnter"), 1) << ::testing::PrintToString(spun);
    EXPECT_EQ(count("Coin triggerExit"), 1) << ::testing::PrintToString(spun);
    EXPECT_EQ(count("Mover triggerEnter"), 1);
    EXPECT_EQ(count("Mover triggerExit"), 1);
    auto onCoin = std::count_if(spun.begin(), spun.end(), [](const std::string& l) {
        return l.find(" ray Coin ") != std::string::npos;
    });
    EXPECT_GT(onCoin, 20);  // the ray meets the coin except while the box is under it

    // The same pass in a fresh world with the coin standing still.
    World still{config()};
    // SetUp prepares only the fixture's own world, so the same steps are repeated here. The
    // records have to be kept in memory because pass reads them back.
    still.trace().keepInMemory(true);
    installPhysics(still);
    still.registry().declare<Hits>("Hits");
    // In each case the centre lies on the turning axis, so turning leaves the sphere in place. The
    // lists must therefore match line for line: frames, order and ray distances as printed.
    EXPECT_EQ(spun, pass(still, 0.0f, c.center));
}

// CentredHalfTurns flips the coin by 180 degrees each frame, the largest turn there can be between
// two poses.
INSTANTIATE_TEST_SUITE_P(Coins, SpinningSphere,
                         ::testing::Values(SpinCase{"Centred", 7.0f, {0, 0, 0}},
                                           SpinCase{"CentredHalfTurns", 180.0f, {0, 0, 0}},
                                           SpinCase{"OffsetUp", 7.0f, {0, 0.5f, 0}}),
                         [](const auto& p) { return std::string(p.param.name); });

// A sphere off its object's centre swings round when the object turns, even when the object
// itself stays where it is.
TEST_F(PhysicsTest, TurningMovesASphereSetOffItsCentre) {
    Object coin = world.createObject("Coin");
    auto sphere = coin.add<SphereCollider>();
    sphere->setTrigger(true);
    sphere->setRadius(0.5f);
    // Two metres along z, off the turning axis, so that here a turn does move the sphere.
    sphere->setCenter({0, 0, 2});
    coin.add<Hits>();
    box("Mover", Kind::Kinematic, false, {2, 0, 0}, glm::vec3(0.5f));
    frames(3);
    EXPECT_THAT(hits(), IsEmpty());
    // The box stands at x = 2 and the sphere at z = 2, so this ray finds the box alone.
    auto onMover = raycast(world, {2, 5, 0}, {0, -1, 0}, 10, true);
    ASSERT_TRUE(onMover);
    EXPECT_EQ(onMover->object.name(), "Mover");

    const glm::vec3 up(0, 1, 0);
    coin.setRotation(glm::angleAxis(glm::radians(90.0f), up));  // the sphere now at x = 2
    frames(2);
    EXPECT_THAT(hits(), ElementsAre("Coin triggerEnter Mover", "Mover triggerEnter Coin"));
    auto onCoin = raycast(world, {2, 5, 0}, {0, -1, 0}, 10, true);
    ASSERT_TRUE(onCoin);
    EXPECT_EQ(onCoin->object.name(), "Coin");
    // The sphere's top is at y = 0.5, so 5 - 0.5 = 4.5. The box's top is at 0.25, which is why the
    // coin is met first.
    EXPECT_NEAR(onCoin->distance, 4.5f, 1e-4f);
    world.trace().clearRecords();

    coin.setRotation(glm::angleAxis(glm::radians(180.0f), up));  // swung on to z = -2
    frames(2);
    // The exit comes from the turn alone, as neither object has been moved.
    EXPECT_THAT(hits(), ElementsAre("Coin triggerExit Mover", "Mover triggerExit Coin"));
    auto behind = raycast(world, {0, 5, -2}, {0, -1, 0}, 10, true);
    ASSERT_TRUE(behind);
    EXPECT_EQ(behind->object.name(), "Coin");
    // The sphere itself has to be at the new spot, not merely gone from the old one.
    EXPECT_NEAR(behind->distance, 4.5f, 1e-4f);
}

// A turning centred sphere still follows whatever places it when that changes in the same
// frame as the turn, in either order, on itself or on an ancestor.
struct TurnAndPlaceCase {
    // Which of turn and placement comes first within the frame, and what is placed. `scale` is
    // looked at before `onParent`, so a growing case never moves anything by position.
    const char* name;
    bool turnFirst;
    bool onParent;  // the parent is moved, else the coin itself
    bool scale;     // the parent is scaled up, else the thing is moved to x = 6
};
class TurnAndPlace : public PhysicsTest, public ::testing::WithParamInterface<TurnAndPlaceCase> {};

TEST_P(TurnAndPlace, TheSphereIsWhereItsObjectIs) {
    const TurnAndPlaceCase& c = GetParam();
    Object holder = world.createObject("Holder");
    Object coin = world.createObject("Coin", holder);
    coin.setLocalPosition({3, 0, 0});
    auto sphere = coin.add<SphereCollider>();
    sphere->setTrigger(true);
    sphere->setRadius(1.0f);
    coin.add<Hits>();
    const glm::vec3 up(0, 1, 0);
    float angle = 0;
    // The angle grows by 9 degrees with each call, so every turn is a real change of rotation.
    auto turn = [&] { coin.setLocalRotation(glm::angleAxis(glm::radians(angle += 9.0f), up)); };
    for (int f = 0; f < 5; ++f) {  // turning alone first, as a coin does
        turn();
        frames(1);
    }
    // All three ways bring the coin to x = 6: its local offset of 3 doubled by the scale, the
    // parent's 3 plus the offset of 3, or the coin set there directly.
    auto place = [&] {
        if (c.scale)
            holder.setLocalScale(glm::vec3(2.0f));
        else if (c.onParent)
            holder.setPosition({3, 0, 0});
        else
            coin.setPosition({6, 0, 0});
    };
    if (c.turnFirst) turn();
    place();
    if (!c.turnFirst) turn();
    frames(1);
    // Frames with a turn and nothing else must not put the sphere back to where it was before the
    // placement.
    for (int f = 0; f < 3; ++f) {
        turn();
        frames(1);
    }
    glm::vec3 centre = coin.position();
    ASSERT_NEAR(centre.x, 6.0f, 1e-5f);
    // The parent's scale of 2 also doubles the sphere's radius of 1.
    float radius = c.scale ? 2.0f : 1.0f;
    auto at = raycast(world, centre + glm::vec3(0, 5, 0), {0, -1, 0}, 10, true);
    ASSERT_TRUE(at);
    EXPECT_EQ(at->object.name(), "Coin");
    // The ray starts 5 above the centre, so it meets the top after 4, or after 3 with the doubled
    // radius.
    EXPECT_NEAR(at->distance, 5.0f - radius, 1e-4f);
    if (!c.scale) {
        EXPECT_FALSE(raycast(world, {3, 5, 0}, {0, -1, 0}, 10, true));  // nothing left behind
    }
    // A box of 0.2 lies wholly inside the sphere, so the overlap has to be found without the
    // surfaces crossing. Nothing met the coin earlier, so the trace holds only this pair.
    box("Visitor", Kind::Kinematic, false, centre, glm::vec3(0.2f));
    turn();
    frames(2);
    EXPECT_THAT(hits(), ElementsAre("Coin triggerEnter Visitor", "Visitor triggerEnter Coin"));
}

INSTANTIATE_TEST_SUITE_P(
    Moves, TurnAndPlace,
    ::testing::Values(TurnAndPlaceCase{"TurnThenMove", true, false, false},
                      TurnAndPlaceCase{"MoveThenTurn", false, false, false},
                      TurnAndPlaceCase{"TurnThenParentMoves", true, true, false},
                      TurnAndPlaceCase{"ParentMovesThenTurn", false, true, false},
                      TurnAndPlaceCase{"TurnThenParentGrows", true, true, true}),
    [](const auto& p) { return std::string(p.param.name); });

// A coin turned to a broken rotation is put back to the last rotation it had.
TEST_F(PhysicsTest, ATurningSphereGivenANonFiniteRotationGoesBackToItsLastTurn) {
    Object coin = world.createObject("Coin");
    coin.add<SphereCollider>()->setTrigger(true);
    glm::quat last;
    // Four turns in a row, ending at 40 degrees, which is the rotation that has to come back.
    for (int f = 1; f <= 4; ++f) {
        last = glm::angleAxis(glm::radians(10.0f * float(f)), glm::vec3(0, 1, 0));
        coin.setRotation(last);
        frames(1);
    }
    coin.setRotation(glm::quat(std::numeric_limits<float>::quiet_NaN(), 0, 0, 0));
    frames(1);
    EXPECT_EQ(logsWith("'Coin' had a non-finite pose"), 1);
    // For unit quaternions the dot product is 1 when the rotations are equal. A NaN left in the
    // rotation would fail the comparison too.
    EXPECT_NEAR(glm::dot(coin.rotation(), last), 1.0f, 1e-6f);
}

TEST_F(PhysicsTest, DeactivatingEndsPairsWithExitsAtOnce) {
    Object zone = box("Zone", Kind::Static, true, {0, 0, 0}, glm::vec3(4));
    Object mover = box("Mover", Kind::Kinematic, false, {0, 0, 0});
    frames(3);
    ASSERT_EQ(hits().size(), 2u);
    world.trace().clearRecords();

    mover.setActive(false);  // reported inside this call; the inactive side hears nothing
    EXPECT_THAT(hits(), ElementsAre("Zone triggerExit Mover"));
    world.trace().clearRecords();

    // The deactivation ended the pair, so coming back inside the volume counts as a fresh entry
    // for both sides.
    mover.setActive(true);
    frames(3);
    EXPECT_THAT(hits(), ElementsAre("Zone triggerEnter Mover", "Mover triggerEnter Zone"));
    world.trace().clearRecords();

    zone.setActive(false);  // the volume's own object goes: its pairs end now
    EXPECT_THAT(hits(), ElementsAre("Mover triggerExit Zone"));
    world.trace().clearRecords();

    // A volume switched off with an occupant, then deactivated, ends before the next step.
    zone.setActive(true);
    frames(3);
    world.trace().clearRecords();
    zone.get<BoxCollider>()->setEnabled(false);
    zone.setActive(false);
    // Unlike the deactivations above, this one reports nothing inside the call, because the
    // collider was already off. The exit comes with the following frames.
    EXPECT_THAT(hits(), IsEmpty());
    frames(2);
    EXPECT_THAT(hits(), ElementsAre("Mover triggerExit Zone"));
}

TEST_F(PhysicsTest, RemovingABodyAndContactObjectsEndsTheirPairs) {
    load("Drop");
    frames(120);
    world.trace().clearRecords();
    // The crate rests on the ground, so switching it off ends a live contact. Only the side that
    // is still active hears of it.
    world.find("Crate").setActive(false);
    EXPECT_THAT(hits(), ElementsAre("Ground collisionExit Crate"));
    world.trace().clearRecords();
    // Removing the car takes its child collider along, and the exit is read after a frame. It
    // carries the name Bumper and not "(gone)", so the child could still be reached when the
    // ground was told.
    world.remove(world.find("Car"));
    frames(1);
    EXPECT_THAT(hits(), ElementsAre("Ground collisionExit Bumper"));
}

TEST_F(PhysicsTest, CallbackThatDeactivatesItsPartnerSkipsTheRestSafely) {
    Object zone = box("Zone", Kind::Static, true, {0, 0, 0}, glm::vec3(4));
    zone.get<Hits>()->deactivateOther = true;
    // Starts 20 above the volume, so the entry comes from the move below.
    Object mover = box("Mover", Kind::Kinematic, false, {0, 20, 0});
    frames(3);
    mover.setPosition({0, 0, 0});
    frames(3);
    // Zone hears the entry first and switches Mover off inside that callback, which brings Zone's
    // exit at once. Mover is inactive by then, so its own enter is dropped, and so is its exit.
    EXPECT_THAT(hits(), ElementsAre("Zone triggerEnter Mover", "Zone triggerExit Mover"));
    EXPECT_FALSE(mover.activeInScene());
}

TEST_F(PhysicsTest, RayCastHitsTheFirstColliderWithinItsLength) {
    box("Gate", Kind::Static, true, {0, 0, 2});
    box("Near", Kind::Static, false, {0, 0, 5});
    box("Far", Kind::Static, false, {0, 0, 10});
    // The truck has a body and no collider of its own; its shape comes from two child boxes, 2 in
    // front of and 2 behind its origin.
    Object truck = world.createObject("Truck");
    truck.setPosition({3, 0, 0});
    truck.add<RigidBody>()->setUseGravity(false);
    for (int i = 0; i < 2; ++i) {
        Object part = world.createObject(i == 0 ? "Cab" : "Bed", truck);
        part.setLocalPosition({0, 0, i == 0 ? 2.0f : -2.0f});
        part.add<BoxCollider>();
    }

    // Triggers are passed over by default, so the ray goes through Gate and stops at Near, whose
    // front face is at 5 - 0.5 = 4.5. Far lies behind it.
    auto hit = raycast(world, {0, 0, 0}, {0, 0, 1}, 100);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object.name(), "Near");
    EXPECT_NEAR(hit->distance, 4.5f, 1e-3f);
    EXPECT_NEAR(hit->point.z, 4.5f, 1e-3f);
    EXPECT_NEAR(hit->normal.z, -1.0f, 1e-3f);
    // Near has no RigidBody, so the hit names an object but no body.
    EXPECT_FALSE(hit->body.alive());

    EXPECT_FALSE(raycast(world, {0, 0, 0}, {0, 0, 1}, 4.4f));  // nothing past the length
    EXPECT_FALSE(raycast(world, {0, 0, 0}, {0, 0, 0}, 100));   // no direction, no hit
    // The direction has length 3, yet the distance is still in metres: Gate's front face is at 2 -
    // 0.5 = 1.5.
    auto gate = raycast(world, {0, 0, 0}, {0, 0, 3}, 100, true);
    ASSERT_TRUE(gate);
    EXPECT_EQ(gate->object.name(), "Gate");
    EXPECT_NEAR(gate->distance, 1.5f, 1e-3f);

    frames(2);
    auto bed = raycast(world, {3, 5, -2}, {0, -1, 0}, 10);  // the truck's rear part
    ASSERT_TRUE(bed);
    EXPECT_EQ(bed->object.name(), "Bed");
    // The hit tells the collider's object and the body's object apart, as the collision records
    // do.
    EXPECT_EQ(bed->body.name(), "Truck");
    auto cab = raycast(world, {3, 5, 2}, {0, -1, 0}, 10);
    ASSERT_TRUE(cab);
    EXPECT_EQ(cab->object.name(), "Cab");
}

TEST_F(PhysicsTest, RayCastMeetsRoundShapesExactly) {
    Object ball = world.createObject("Ball");
    ball.setPosition({20, 0, 0});
    auto sphere = ball.add<SphereCollider>();
    sphere->setCenter({0, 1, 0});
    // Together with the centre 1 above the object, this puts the ball's top at y = 3.
    sphere->setRadius(2);
    // A pill 4 m long with a 0.5 m radius along its local X, turned so that it lies along world Z
    // from z = 28 to 32.
    Object pill = world.createObject("Pill");
    pill.setPosition({0, 0, 30});
    pill.setRotation(glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)));
    auto capsule = pill.add<CapsuleCollider>();
    capsule->setDirection(0);
    capsule->setRadius(0.5f);
    // The height includes the rounded ends: the straight part is 4 - 2 * 0.5 = 3 long and runs
    // from z = 28.5 to 31.5.
    capsule->setHeight(4);

    // A ray and the hit it should give, worked out from the true curved shape.
    struct Ray {
        glm::vec3 from, dir;
        const char* object;
        float distance;
        glm::vec3 normal;
    };
    // The second ray passes 1.2 beside the ball's centre, where the surface is sqrt(4 - 1.44) =
    // 1.6 above it, at y = 2.6: distance 10 - 2.6 = 7.4, normal (1.2, 1.6) / 2. The fourth is 0.4
    // past the pill's straight part, where the end is sqrt(0.25 - 0.16) = 0.3 high: distance 4.7,
    // normal (0, 0.3, 0.4) / 0.5.
    const Ray rays[] = {
        {{20, 10, 0}, {0, -1, 0}, "Ball", 7.0f, {0, 1, 0}},
        {{21.2f, 10, 0}, {0, -1, 0}, "Ball", 7.4f, {0.6f, 0.8f, 0}},
        {{0, 5, 30.4f}, {0, -1, 0}, "Pill", 4.5f, {0, 1, 0}},        // the side
        {{0, 5, 31.9f}, {0, -1, 0}, "Pill", 4.7f, {0, 0.6f, 0.8f}},  // the rounded end
        {{0, 0, 40}, {0, 0, -1}, "Pill", 8.0f, {0, 0, 1}},           // head on
    };
    for (const Ray& r : rays) {
        auto hit = raycast(world, r.from, r.dir, 20);
        ASSERT_TRUE(hit) << r.object << " from z " << r.from.z;
        EXPECT_EQ(hit->object.name(), r.object);
        EXPECT_NEAR(hit->distance, r.distance, 1e-4f) << r.object << " from z " << r.from.z;
        EXPECT_NEAR(glm::distance(hit->normal, r.normal), 0.0f, 1e-4f);
    }
    // A ray that starts inside a shape does not hit that shape, not even on its way out.
    EXPECT_FALSE(raycast(world, {20, 1, 0}, {0, 1, 0}, 20));   // from inside the ball
    EXPECT_FALSE(raycast(world, {0, 0, 29}, {0, 0, -1}, 20));  // from inside the pill
}

// A ground far larger than anything else in the game, made of boxes in three ways.
struct GroundCase {
    const char* name;
    Kind kind;
    bool halves;  // two half-size boxes on child objects instead of one on the ground itself
    float yaw;    // radians about Y
};

class BigGround : public PhysicsTest, public ::testing::WithParamInterface<GroundCase> {};

TEST_P(BigGround, ShortDownwardRaysHitAtTheTrueDistance) {
    const GroundCase& c = GetParam();
    Object ground = world.createObject("Ground");
    ground.setPosition({0, -0.5f, 0});  // the top face is at y = 0
    ground.setRotation(glm::angleAxis(c.yaw, glm::vec3(0, 1, 0)));
    if (c.kind != Kind::Static) ground.add<RigidBody>()->setKinematic(true);
    if (c.halves) {
        for (float side : {-1.0f, 1.0f}) {
            Object half = world.createObject("Half", ground);
            // The halves are 2000 wide and centred at -1000 and 1000, so they meet at the middle
            // and together cover the same area as the single box.
            half.setLocalPosition({1000 * side, 0, 0});
            half.add<BoxCollider>()->setSize({2000, 1, 4000});
        }
    } else {
        ground.add<BoxCollider>()->setSize({4000, 1, 4000});
    }
    frames(2);

    // 100 rays from 0.3 to 2 m up, spread over a disc of 1900 m that the ground covers at any yaw.
    int hits = 0;
    float worstDistance = 0, worstPoint = 0, leastUp = 1;
    for (int i = 0; i < 10; ++i) {
        for (int k = 0; k < 10; ++k) {
            // Gives every ray its own height, from 0.3 for the first to 0.3 + 0.017 * 99 = 1.983
            // for the last. That height is also the exact distance to expect, since the top face
            // is at y = 0.
            float height = 0.3f + 0.017f * float(10 * i + k);
            glm::vec3 from(-1350.0f + 300.0f * float(i), height, -1350.0f + 300.0f * float(k) + 7);
            auto hit = raycast(world, from, {0, -1, 0}, 3);
            // A miss is left out of the worst values and shows up in the count instead.
            if (!hit) continue;
            ++hits;
            worstDistance = std::max(worstDistance, std::abs(hit->distance - height));
            worstPoint =
                std::max(worstPoint, glm::distance(hit->point, from - glm::vec3(0, height, 0)));
            leastUp = std::min(leastUp, hit->normal.y);
        }
    }
    // Has to be all 100, because the limits below speak only for rays that hit.
    EXPECT_EQ(hits, 100);
    EXPECT_LT(worstDistance, 1e-3f);
    EXPECT_LT(worstPoint, 1e-3f);
    EXPECT_GT(leastUp, 0.9999f);

    // Still nothing from inside the ground or past the ray's length.
    EXPECT_FALSE(raycast(world, {5, -0.2f, 5}, {0, -1, 0}, 3));
    // From 2 m up, a length of 1.9 ends 0.1 short of the ground.
    EXPECT_FALSE(raycast(world, {5, 2, 5}, {0, -1, 0}, 1.9f));
}

INSTANTIATE_TEST_SUITE_P(Boxes, BigGround,
                         ::testing::Values(GroundCase{"Static", Kind::Static, false, 0.0f},
                                           GroundCase{"KinematicBody", Kind::Kinematic, false,
                                                      0.0f},
                                           GroundCase{"YawedHalves", Kind::Kinematic, true, 0.5f}),
                         [](const auto& test) { return std::string(test.param.name); });

// How a body came to be where it is when a script pushes it, with no physics step since.
struct FreshPoseCase {
    // `arrange` is a plain function pointer, so the lambdas in the case list cannot capture
    // anything and get the world and the probe as arguments.
    const char* name;
    void (*arrange)(World& world, Object probe);
};

class FreshPose : public PhysicsTest, public ::testing::WithParamInterface<FreshPoseCase> {};

TEST_P(FreshPose, ForcesActAboutTheCurrentCentreOfMass) {
    load("Sky");
    Object probe = world.find("Probe");
    // From here to the frames call further down no frame runs, so the readings in between depend
    // on the body already knowing its new pose.
    GetParam().arrange(world, probe);
    glm::vec3 placed = probe.position();
    auto rb = probe.get<RigidBody>();

    // The probe's only collider is a 2 kg unit cube 0.5 m below the probe's origin.
    const glm::vec3 localCom(0, -0.5f, 0);
    // The local centre has to be turned with the probe before it is added, as the collider hangs
    // below the origin in the probe's own axes.
    glm::vec3 com = placed + probe.rotation() * localCom;
    EXPECT_NEAR(glm::distance(rb->centerOfMass(), localCom), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::distance(rb->worldCenterOfMass(), com), 0.0f, 1e-3f);

    // Through the centre of mass, by any route: no spin.
    rb->addForce({0, 0, -3.5f}, ForceMode::Acceleration);
    // 7 N on 2 kg is 3.5 m/s^2, the same as the acceleration given just before. The relative force
    // below is a third equal push, turned into the probe's axes so that it points along world -Z.
    rb->addForceAtPosition({0, 0, -7}, com);
    rb->addRelativeForce(glm::inverse(probe.rotation()) * glm::vec3(0, 0, -7));
    EXPECT_LT(glm::length(rb->angularVelocity()), 1e-4f);
    // A kick 1 m above the centre: the cube's inertia is 2/6, so it turns at 3 rad/s.
    rb->addForceAtPosition({0, 0, -1}, com + glm::vec3(0, 1, 0), ForceMode::Impulse);
    // An angular impulse of 2 over the inertia of 2/6 gives 6 rad/s. Impulses change the velocity
    // at once, so both results can be read before a step.
    rb->addTorque({0, 2, 0}, ForceMode::Impulse);
    EXPECT_NEAR(rb->angularVelocity().x, -3.0f, 0.01f);
    EXPECT_NEAR(rb->angularVelocity().y, 6.0f, 0.02f);
    // 50 rad/s^2 about world Z, given in the probe's own axes, for one step.
    rb->addRelativeTorque(glm::inverse(probe.rotation()) * glm::vec3(0, 0, 50),
                          ForceMode::Acceleration);
    // At the centre of mass the spin has no lever arm, so the point moves with the body's linear
    // velocity.
    EXPECT_NEAR(glm::distance(rb->pointVelocity(com), rb->velocity()), 0.0f, 1e-3f);
    EXPECT_EQ(probe.position(), placed);  // all of it before any step

    // Continuous forces act for one step and are then used up, so the sums below do not grow with
    // further steps.
    frames(3);
    glm::vec3 w = rb->angularVelocity();
    EXPECT_NEAR(w.x, -3.0f, 0.02f);  // only the slight angular drag
    EXPECT_NEAR(w.y, 6.0f, 0.04f);
    // The relative torque was turned back to world Z, so one step of 0.02 s adds 50 * 0.02 = 1
    // rad/s about that axis.
    EXPECT_NEAR(w.z, 50 * 0.02f, 0.01f);
    // The kick's 0.5 m/s plus three continuous pushes of 3.5 m/s^2 for one step each.
    EXPECT_NEAR(rb->velocity().z, -0.5f - 3 * 3.5f * 0.02f, 2e-3f);
}

// Three ways to reach a pose the simulation has not stepped from: just loaded, moved and turned by
// a script, or moved and turned while inactive. The turns are about slanted axes, so the centre of
// mass no longer lies straight below the origin, and forces taken about an old centre would spin
// the probe.
INSTANTIATE_TEST_SUITE_P(
    Cases, FreshPose,
    ::testing::Values(FreshPoseCase{"AfterLoad", [](World& w, Object) { w.frame(kFrame); }},
                      FreshPoseCase{"AfterScriptTeleport",
                                    [](World& w, Object probe) {
                                        // Half a second of stepping first, so the body holds an
                                        // older pose that the teleport has to replace.
                                        for (int i = 0; i < 30; ++i) w.frame(kFrame);
                                        probe.setPosition({40, 250, -15});
                                        probe.setRotation(glm::angleAxis(
                                            0.7f, glm::normalize(glm::vec3(1, 1, 0))));
                                    }},
                      FreshPoseCase{"AfterReactivation",
                                    [](World& w, Object probe) {
                                        for (int i = 0; i < 30; ++i) w.frame(kFrame);
                                        // The pose is set while the object is inactive, so
                                        // reactivation has to pick it up.
                                        probe.setActive(false);
                                        probe.setPosition({-30, 180, 10});
                                        probe.setRotation(glm::angleAxis(
                                            -1.1f, glm::normalize(glm::vec3(0, 1, 1))));
                                        probe.setActive(true);
                                    }}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(PhysicsTest, TransformsAndBodiesStayInSync) {
    Object ball = world.createObject("Ball");
    ball.add<SphereCollider>();
    auto rb = ball.add<RigidBody>();
    rb->setUseGravity(false);
    rb->setVelocity({2, 0, 0});
    // At 2 m/s one second moves the ball 2 m. The tolerance covers frames and physics steps not
    // ending at the same moment.
    frames(60);  // one second of game time
    EXPECT_NEAR(ball.position().x, 2.0f, 0.05f);

    ball.setPosition({0, 0, 50});  // a teleport keeps the velocity
    frames(30);
    EXPECT_NEAR(ball.position().z, 50.0f, 1e-3f);
    // The teleport reset x to 0, and half a second at the kept 2 m/s brings it to 1.
    EXPECT_NEAR(ball.position().x, 1.0f, 0.05f);
    EXPECT_NEAR(rb->velocity().x, 2.0f, 1e-3f);

    Object lift = box("Lift", Kind::Kinematic, false, {0, -5, 0});
    lift.setPosition({0, -4, 0});  // a kinematic body follows its transform
    frames(3);
    auto under = raycast(world, {0, 0, 0}, {0, -1, 0}, 10);
    ASSERT_TRUE(under);
    // The box's top is 0.5 above its new centre, at y = -3.5. At the old height the distance would
    // be 4.5.
    EXPECT_NEAR(under->distance, 3.5f, 1e-3f);
}

TEST_F(PhysicsTest, NonFiniteValuesNeverReachTheSimulation) {
    load("Drop");
    frames(120);
    Object crate = world.find("Crate");
    // The resting place is remembered because a refused pose should leave the crate exactly here.
    glm::vec3 rest = crate.position();
    float nan = std::numeric_limits<float>::quiet_NaN();
    crate.setPosition({nan, 0, 0});
    frames(5);
    EXPECT_NEAR(glm::distance(crate.position(), rest), 0.0f, 0.01f);
    // One message over five frames: the pose is put right once and does not fail again on later
    // frames.
    EXPECT_EQ(logsWith("non-finite pose"), 1);

    auto rb = crate.get<RigidBody>();
    rb->addForce({0, std::numeric_limits<float>::infinity(), 0});
    rb->setVelocity({nan, 0, 0});
    frames(5);
    EXPECT_TRUE(std::isfinite(rb->velocity().x));
    EXPECT_NEAR(glm::distance(crate.position(), rest), 0.0f, 0.01f);
    // Two calls carried bad values, and the trace holds a single message for them.
    EXPECT_EQ(logsWith("ignored a non-finite"), 1);
}

TEST_F(PhysicsTest, SceneValidationNamesEachBadColliderAndBody) {
    // Validation reads the scene by index without loading it, and returns the problems as a list
    // in the order of the scene's objects.
    auto problems = world.validateScene(world.content().indexOf("Broken"));
    struct Want {
        const char* path;
        const char* text;
    };
    std::vector<Want> want = {{"/objects/0/components/0", "mass must be above zero"},
                              {"/objects/1/components/0", "size must not be negative"},
                              {"/objects/2/components/0", "radius must not be negative"},
                              {"/objects/3/components/0", "direction must be 0, 1 or 2"},
                              {"/objects/4/components/0", "outside the 3 vertices"},
                              {"/objects/5/components/0", "not a multiple of 3"}};
    // Asserted, because the loop below indexes both lists up to the expected size.
    ASSERT_EQ(problems.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(problems[i].path, want[i].path);
        EXPECT_THAT(problems[i].message, HasSubstr(want[i].text));
    }
    // A sound scene must give no problems, so the checks do not fire on valid bodies and
    // colliders.
    EXPECT_THAT(world.validateScene(world.content().indexOf("Drop")), IsEmpty());
}

TEST_F(PhysicsTest, AutomationPrintsBodiesAndPlacingStopsThem) {
    load("Drop");
    AutomationHooks hooks;
    // Stands for a print hook that was there earlier. An empty result means that it does not know
    // the word, which leaves room for the physics hook.
    hooks.print = [](const RefTarget&, std::string_view what) -> std::optional<nlohmann::json> {
        if (what == "text") return nlohmann::json("from the ui");
        return std::nullopt;
    };
    // Has to come after the first hook is set and before the runner gets the hooks, so that `print
    // body` and the older `print text` both work.
    addPhysicsAutomationHooks(world, hooks);
    AutomationRunner runner(world, AutomationHost{}, "physics.txt");
    runner.setHooks(hooks);
    frames(20);  // falling
    // Placed in mid-fall, so the zero velocity printed next shows that placing stopped the crate
    // and did not merely move it.
    runner.runLine("place Crate at 0 8 0");
    runner.runLine("print body Crate");
    runner.runLine("print body Ground");
    runner.runLine("print text Ground");
    std::vector<nlohmann::json> prints;
    for (const auto& r : world.trace().records())
        if (r["ev"] == "print") prints.push_back(r["value"]);
    // Every print leaves a record, even one with no value, so the indexes below match the order of
    // the commands.
    ASSERT_EQ(prints.size(), 3u);
    EXPECT_EQ(prints[0]["kinematic"], false);
    EXPECT_EQ(prints[0]["mass"], 2.0);
    EXPECT_EQ(prints[0]["velocity"], nlohmann::json::array({0.0, 0.0, 0.0}));
    // Ground has no RigidBody, and printing its body gives null.
    EXPECT_TRUE(prints[1].is_null());
    EXPECT_EQ(prints[2], "from the ui");
    frames(1);
    // The crate is free to fall again from here, and the tolerance leaves room for that one frame.
    EXPECT_NEAR(world.find("Crate").position().y, 8.0f, 0.05f);
}

}  // namespace
