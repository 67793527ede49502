// World poses read straight from the stored transforms: the same as composing the handles'
// local transforms up the hierarchy, close to the handles' own world accessors, noticing
// re-parenting, and reading a removed object as missing.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include "platform/core/moves.h"
#include "platform/world.h"

namespace {

using engine::Object;
using engine::StoredPose;

// The pose composed through handles, leaf first, as a mirror of the scene would do it.
StoredPose composed(Object o) {
    StoredPose p;
    p.position = o.localPosition();
    p.rotation = o.localRotation();
    p.scale = o.localScale();
    for (Object a = o.parent(); a.alive(); a = a.parent()) {
        p.position = a.localPosition() + a.localRotation() * (a.localScale() * p.position);
        p.rotation = a.localRotation() * p.rotation;
        p.scale = a.localScale() * p.scale;
    }
    return p;
}

struct Chain {
    engine::World world{engine::WorldConfig{}};
    Object root, mid, leaf;
    Chain() {
        root = world.createObject("Root");
        mid = world.createObject("Mid", root);
        leaf = world.createObject("Leaf", mid);
        root.setPosition({3.5f, -2.0f, 10.25f});
        root.setEulerAngles({0.0f, 37.0f, 0.0f});
        root.setLocalScale({2.0f, 2.0f, 2.0f});
        mid.setLocalPosition({0.3f, 1.7f, -4.0f});
        mid.setLocalEulerAngles({12.0f, -80.0f, 5.0f});
        mid.setLocalScale({1.0f, 0.5f, 1.5f});
        leaf.setLocalPosition({-1.1f, 0.2f, 0.9f});
        leaf.setLocalEulerAngles({0.0f, 0.0f, 33.0f});
    }
};

TEST(StoredPose, EqualsTheHandleCompositionBitForBitAtEveryDepth) {
    Chain c;
    for (Object o : {c.root, c.mid, c.leaf}) {
        StoredPose read;
        ASSERT_TRUE(engine::readWorldPose(c.world, o.id(), read)) << o.name();
        StoredPose want = composed(o);
        EXPECT_EQ(read.position, want.position) << o.name();
        EXPECT_EQ(read.rotation, want.rotation) << o.name();
        EXPECT_EQ(read.scale, want.scale) << o.name();
        // And where the handles' own world accessors put it, up to rounding.
        glm::vec3 p = o.position();
        EXPECT_NEAR(read.position.x, p.x, 1e-4f) << o.name();
        EXPECT_NEAR(read.position.y, p.y, 1e-4f) << o.name();
        EXPECT_NEAR(read.position.z, p.z, 1e-4f) << o.name();
        EXPECT_GT(std::abs(glm::dot(read.rotation, o.rotation())), 1.0f - 1e-5f) << o.name();
    }
}

TEST(StoredPose, FollowsMovesAndNoticesReparenting) {
    Chain c;
    StoredPose before;
    ASSERT_TRUE(engine::readWorldPose(c.world, c.leaf.id(), before));
    c.root.setPosition({0.0f, 50.0f, 0.0f});
    StoredPose moved;
    ASSERT_TRUE(engine::readWorldPose(c.world, c.leaf.id(), moved));
    EXPECT_NE(moved.position, before.position);
    EXPECT_EQ(moved.position, composed(c.leaf).position);
    EXPECT_EQ(moved.chain, before.chain);  // same ancestors

    // Moved under the root directly, keeping its world pose: other ancestors, other chain.
    c.leaf.setParent(c.root, true);
    StoredPose reparented;
    ASSERT_TRUE(engine::readWorldPose(c.world, c.leaf.id(), reparented));
    EXPECT_NE(reparented.chain, moved.chain);
    EXPECT_EQ(reparented.position, composed(c.leaf).position);
    EXPECT_NEAR(glm::length(reparented.position - moved.position), 0.0f, 1e-3f);
}

TEST(StoredPose, ChildrenAreReadInOrderAndARemovedObjectIsMissing) {
    Chain c;
    Object second = c.world.createObject("Second", c.mid);
    auto kids = engine::childrenOf(c.world, c.mid.id());
    ASSERT_EQ(kids.size(), 2u);
    EXPECT_EQ(kids[0], c.leaf.id());
    EXPECT_EQ(kids[1], second.id());

    engine::ObjectId gone = c.mid.id();
    c.world.remove(c.mid);
    c.world.frame(1.0 / 60.0);  // removal happens at the end of the frame
    StoredPose untouched;
    untouched.chain = 42;
    EXPECT_FALSE(engine::readWorldPose(c.world, gone, untouched));
    EXPECT_FALSE(engine::readWorldPose(c.world, c.leaf.id(), untouched));
    EXPECT_EQ(untouched.chain, 42u);
    EXPECT_TRUE(engine::childrenOf(c.world, gone).empty());
    EXPECT_TRUE(engine::readWorldPose(c.world, c.root.id(), untouched));
}

}  // namespace
