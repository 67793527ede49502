// Handles to objects and components, activity in the scene, and transforms.
#include <gtest/gtest.h>

#include <glm/gtc/epsilon.hpp>

#include "platform/math.h"
#include "support/core_world.h"

namespace {

using coretest::Probe;
using coretest::TestWorld;
using engine::Object;

// Starts each test in the scene "Empty". Calls through -> go to the world itself, such as
// createObject; calls with a dot, such as frames, clear and callbacks, belong to the test helper.
struct HandleWorld : TestWorld {
    HandleWorld() { load("Empty"); }
};

TEST(CoreHandles, ObjectAndComponentHandlesReadMissingAfterRemovalAndStaySoWhenTheSlotIsReused) {
    HandleWorld w;
    Object car = w->createObject("Car");
    Object wheel = w->createObject("Wheel", car);
    auto probe = wheel.add<Probe>();
    // Checked to be non-null first, so that the null read after the removal shows a change.
    Probe* raw = probe.get();
    ASSERT_NE(raw, nullptr);
    w->remove(car);
    // The handles are checked only after a frame has passed, so this says nothing about what they
    // read between remove() and that frame.
    w.frames(1);
    EXPECT_FALSE(car.alive());
    EXPECT_FALSE(wheel.alive()) << "children go with their parent";
    EXPECT_FALSE(probe.alive());
    EXPECT_EQ(probe.get(), nullptr);

    // New objects and components take the freed slots; the old handles must not see them.
    Object next = w->createObject("Next");
    Object next2 = w->createObject("Next2");
    auto nextProbe = next.add<Probe>();
    // Two slots were freed and two objects made, and the order of reuse is left open, so any match
    // between old and new will do.
    EXPECT_TRUE(next.id().index == car.id().index || next2.id().index == car.id().index ||
                next.id().index == wheel.id().index || next2.id().index == wheel.id().index)
        << "slots are reused (otherwise this test shows nothing)";
    // Only one Probe was freed, so the new one must sit in exactly that slot. The old handle still
    // reads null, so a handle's identity has to rest on more than the slot index.
    EXPECT_EQ(nextProbe.id().index, probe.id().index);
    EXPECT_FALSE(car.alive());
    EXPECT_FALSE(wheel.alive());
    EXPECT_EQ(probe.get(), nullptr);
    EXPECT_TRUE(nextProbe.alive());
    EXPECT_FALSE(car == next || car == next2 || wheel == next || wheel == next2);
}

TEST(CoreHandles, ReadingThroughAMissingHandleIsAScriptErrorNamingTheField) {
    HandleWorld w;
    auto p = w->createObject("Holder").add<Probe>();
    Object gone = w->createObject("Gone");
    // The label is what the error message names later. The handle is labelled while still empty,
    // which shows that one never filled throws just like one whose object has gone.
    p->target = p->target.withLabel("target");
    EXPECT_THROW((void)p->target.name(), engine::ScriptError) << "never filled";
    p->target = gone.withLabel("target");
    // The component is added before its object is removed, so a single removal leaves both handles
    // dangling.
    p->peer = gone.add<Probe>().withLabel("peer");
    w->remove(gone);
    w.frames(1);
    try {
        p->target.setPosition({1, 2, 3});
        // Reached only if the line above did not throw, which turns a silent write to a removed
        // object into a failure.
        FAIL() << "no error";
    } catch (const engine::ScriptError& e) {
        EXPECT_STREQ(e.what(), "missing reference 'target'");
    }
    try {
        (void)p->peer->count;
        FAIL() << "no error";
    } catch (const engine::ScriptError& e) {
        EXPECT_STREQ(e.what(), "missing reference 'peer'");
    }
    // The list was never filled, so index 0 is already out of range and must raise a script error
    // too.
    EXPECT_THROW((void)p->items[0], engine::ScriptError);
}

TEST(CoreHandles, RemovingAComponentLeavesItsObject) {
    HandleWorld w;
    Object o = w->createObject("O");
    auto first = o.add<Probe>();
    auto second = o.add<Probe>();
    first->label = "first";
    second->label = "second";
    // Lets the callbacks of adding the components happen first; clear() then drops them, so the
    // list below holds only what the removal caused.
    w.frames(1);
    w.clear();
    w->removeComponent(first.id());
    // Checked with no frame in between: the callbacks run inside removeComponent, disable before
    // destroy.
    EXPECT_EQ(w.callbacks(), (std::vector<std::string>{"first.onDisable", "first.onDestroy"}))
        << "a component goes at once";
    EXPECT_FALSE(first.alive());
    EXPECT_TRUE(o.alive());
    EXPECT_EQ(o.get<Probe>().get(), second.get());
    w.frames(1);
    EXPECT_EQ(w.framesOf("second", "update").size(), 1u);
    EXPECT_TRUE(w.framesOf("first", "update").empty());
}

TEST(CoreHandles, AnObjectIsActiveInTheSceneWhenItAndEveryAncestorIsActive) {
    HandleWorld w;
    Object a = w->createObject("A");
    Object b = w->createObject("B", a);
    Object c = w->createObject("C", b);
    // Switching B off takes C out of the scene too, but C keeps its own flag. The two are
    // separate: activeSelf is the flag, activeInScene also asks every ancestor.
    b.setActive(false);
    EXPECT_TRUE(a.activeInScene());
    EXPECT_FALSE(b.activeInScene());
    EXPECT_FALSE(c.activeInScene());
    EXPECT_TRUE(c.activeSelf());
    c.setActive(false);
    b.setActive(true);
    EXPECT_TRUE(b.activeInScene());
    EXPECT_FALSE(c.activeInScene()) << "its own flag still holds it back";
    // Moving under an active parent brings it in; under an inactive one takes it out.
    Object d = w->createObject("D");
    auto probe = d.add<Probe>();
    // C is still switched off by its own flag, so D's probe stops being live although D's flag
    // never changed.
    d.setParent(c);
    EXPECT_FALSE(probe->live());
    d.setParent(a);
    EXPECT_TRUE(probe->live());
    // D is A's child by now, so putting A under D would make each the other's ancestor.
    EXPECT_THROW(a.setParent(d), engine::ScriptError) << "no cycles";
}

TEST(CoreHandles, FindPrefersActiveObjectsInHierarchyOrder) {
    HandleWorld w;
    Object first = w->createObject("Twin");
    Object parent = w->createObject("Parent");
    Object second = w->createObject("Twin", parent);
    second.setTag("Enemy");
    first.setTag("Enemy");
    EXPECT_EQ(w->find("Twin"), first);
    first.setActive(false);
    EXPECT_EQ(w->find("Twin"), second);
    EXPECT_EQ(w->findWithTag("Enemy"), second);
    // The second twin's own flag stays on; its parent alone takes it out. With no active match
    // left, find falls back to an inactive object, while the tag searches return nothing.
    parent.setActive(false);
    EXPECT_EQ(w->find("Twin"), first) << "none active: the first one";
    EXPECT_FALSE(w->findWithTag("Enemy").alive());
    EXPECT_TRUE(w->findAllWithTag("Enemy").empty());
}

// Compares each component by itself, with an absolute tolerance of 0.0001 to absorb rounding in
// the rotations.
void expectNear(glm::vec3 got, glm::vec3 want, const char* what) {
    EXPECT_TRUE(glm::all(glm::epsilonEqual(got, want, 1e-4f)))
        << what << ": got (" << got.x << ", " << got.y << ", " << got.z << ") want (" << want.x
        << ", " << want.y << ", " << want.z << ")";
}

struct Turn {
    glm::vec3 euler;
    glm::vec3 forward;  // where +Z ends up
    glm::vec3 up;       // where +Y ends up
};

class CoreEuler : public testing::TestWithParam<Turn> {};

// Degrees, applied Z, then X, then Y; +Y up, +Z forward.
TEST_P(CoreEuler, AnglesTurnTheAxesAsTheWorldConventionSays) {
    HandleWorld w;
    Object o = w->createObject("O");
    o.setEulerAngles(GetParam().euler);
    expectNear(o.forward(), GetParam().forward, "forward");
    expectNear(o.up(), GetParam().up, "up");
    // The angles themselves are not compared, because different triples can describe one rotation,
    // as happens with X at 90 degrees. A second object turned by the angles read back must point
    // the same way instead.
    glm::vec3 back = o.eulerAngles();
    Object p = w->createObject("P");
    p.setEulerAngles(back);
    expectNear(p.forward(), o.forward(), "angles read back turn the same way");
    expectNear(p.up(), o.up(), "angles read back turn the same way");
}

// The last case tells the order apart. Z by 90 takes up to (-1, 0, 0); X by 90 takes forward to
// (0, -1, 0) and leaves up alone; Y by -90 then takes up to (0, 0, -1) and leaves forward alone.
INSTANTIATE_TEST_SUITE_P(Core, CoreEuler,
                         testing::Values(Turn{{0, 90, 0}, {1, 0, 0}, {0, 1, 0}},
                                         Turn{{-90, 0, 0}, {0, 1, 0}, {0, 0, -1}},
                                         Turn{{0, 0, 90}, {0, 0, 1}, {-1, 0, 0}},
                                         // Z first (up to -X), then X (nose down), then Y.
                                         Turn{{90, -90, 90}, {0, -1, 0}, {0, 0, -1}}));

TEST(CoreHandles, ChildrenFollowTheirParentsPoseAndReparentingKeepsTheWorldPose) {
    HandleWorld w;
    Object parent = w->createObject("Parent");
    parent.setPosition({10, 0, 0});
    parent.setEulerAngles({0, 90, 0});
    parent.setLocalScale({2, 2, 2});
    Object child = w->createObject("Child", parent);
    // (0, 0, 1) is scaled to (0, 0, 2), turned to (2, 0, 0) and moved by the parent to (12, 0, 0).
    child.setLocalPosition({0, 0, 1});
    expectNear(child.position(), {12, 0, 0}, "scaled and turned by its parent");
    expectNear(child.forward(), {1, 0, 0}, "turned by its parent");
    // The way back: less the parent's position this is (0, 5, 0), the turn about Y leaves it
    // alone, and halving for the scale gives 2.5.
    child.setPosition({10, 5, 0});
    expectNear(child.localPosition(), {0, 2.5f, 0}, "world position set through the parent");

    Object other = w->createObject("Other");
    other.setPosition({0, 0, -3});
    // By default the world pose is kept and the local one worked out anew: (10, 5, 0) less (0, 0,
    // -3) is (10, 5, 3).
    child.setParent(other);
    expectNear(child.position(), {10, 5, 0}, "kept");
    expectNear(child.forward(), {1, 0, 0}, "kept");
    expectNear(child.localPosition(), {10, 5, 3}, "re-expressed");
    // With false the local numbers stay as they are, so the child moves in the world, now scaled
    // and turned by its new parent.
    child.setParent(parent, false);
    expectNear(child.localPosition(), {10, 5, 3}, "local pose kept instead");

    Object looker = w->createObject("Looker");
    looker.setPosition({1, 1, 1});
    looker.lookAt({1, 1, 11});
    expectNear(looker.forward(), {0, 0, 1}, "lookAt");
    looker.lookAt({-4, 1, 1});
    expectNear(looker.forward(), {-1, 0, 0}, "lookAt");
    expectNear(looker.up(), {0, 1, 0}, "lookAt keeps up");
    // The looker faces -X here, so 2 along its own forward takes x from 1 to -1. The same vector
    // in world axes then moves z from 1 to 3.
    looker.translate({0, 0, 2});
    expectNear(looker.position(), {-1, 1, 1}, "translate in its own axes");
    looker.translate({0, 0, 2}, engine::Space::World);
    expectNear(looker.position(), {-1, 1, 3}, "translate in world axes");
}

}  // namespace
