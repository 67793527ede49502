// Building Bullet shapes, posed colliders and bodies from the components, and applying
// pending changes before a step or a ray cast.

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "platform/physics/simulation.h"

namespace engine::physics {

namespace {

// Turns collider and rigid body components into Bullet shapes and collision objects, and keeps
// them in step with later changes. Changes wait as keys in queues on the Simulation until flush()
// drains them: colliders first, then bodies, since sorting a collider to its owner can queue that
// owner for a rebuild. A solid box, sphere or capsule with an owning body becomes part of that
// body's shape in rebuildBody(), while statics, triggers and meshes get their own collision object
// in buildPosed(). Pairs ended along the way are collected and reported only once everything is
// rebuilt.
constexpr int kGroup = 1;
// All bits set, so Bullet's group and mask test passes for every pair of objects added with these
// two values, static ones included.
constexpr int kMask = -1;

float maxAbs(glm::vec3 v) {
    return std::max({std::abs(v.x), std::abs(v.y), std::abs(v.z)});
}

// One collider of a body, in the body's frame.
struct Part {
    // Measured from the body's origin, not its centre of mass; users subtract the latter
    // themselves.
    glm::vec3 pos;
    glm::quat rot;
    // Weighs the part when the centre of mass is found and when mass is shared out.
    float volume;
};

// Each part's own inertia moved to the centre of mass, diagonal kept; the mass is shared
// out by volume (evenly when no part has any).
glm::vec3 compoundInertia(const std::vector<Part>& parts, const std::vector<ColliderRec*>& members,
                          float mass, float totalVolume, glm::vec3 com) {
    // With no shapes, uses a solid sphere of radius 0.5 (2/5 m r^2), so mass 1 gives 0.1 on each
    // axis and the body can still turn under torque.
    if (parts.empty()) return glm::vec3(0.4f * mass * 0.25f);
    glm::vec3 inertia(0.0f);
    for (size_t i = 0; i < parts.size(); ++i) {
        float share = totalVolume > 0 ? parts[i].volume / totalVolume : 1.0f / float(parts.size());
        float mi = mass * share;
        btVector3 local(0, 0, 0);
        // parts[i] and members[i] must describe the same collider, with its shape already built.
        members[i]->shape->calculateLocalInertia(mi, local);
        glm::mat3 r = glm::mat3_cast(parts[i].rot);
        glm::mat3 diag(0.0f);
        diag[0][0] = local.x();
        diag[1][1] = local.y();
        diag[2][2] = local.z();
        glm::mat3 rotated = r * diag * glm::transpose(r);
        glm::vec3 d = parts[i].pos - com;
        float dd = glm::dot(d, d);
        // Parallel axis theorem: a share of 2 kg sitting 3 m along x adds nothing about x and 2 *
        // 9 = 18 about y and z.
        for (int k = 0; k < 3; ++k) inertia[k] += rotated[k][k] + mi * (dd - d[k] * d[k]);
    }
    return inertia;
}

// Dynamic or kinematic, with the mass and inertia a dynamic body needs; fast small bodies
// (missiles) sweep a sphere so that they cannot pass through walls.
void applyMotion(btRigidBody& rb, bool dynamic, float mass, glm::vec3 inertia, bool empty) {
    // The final collision shape must already be set on the body, because the sweep sizes below are
    // read from its bounds.
    if (dynamic) {
        rb.setMassProps(mass, toBt(inertia));
        rb.setCollisionFlags(rb.getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT |
                                                        btCollisionObject::CF_STATIC_OBJECT));
    } else {
        // Zero mass is how Bullet marks a body that forces cannot move; velocity left from a
        // dynamic phase is cleared with it.
        rb.setMassProps(0, btVector3(0, 0, 0));
        rb.setCollisionFlags((rb.getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                             btCollisionObject::CF_KINEMATIC_OBJECT);
        rb.setLinearVelocity(btVector3(0, 0, 0));
        rb.setAngularVelocity(btVector3(0, 0, 0));
    }
    rb.setFriction(0.6f);
    rb.setRestitution(0.0f);
    btVector3 lo, hi;
    rb.getCollisionShape()->getAabb(btTransform::getIdentity(), lo, hi);
    btVector3 ext = hi - lo;
    // The sweep is sized by the thinnest side. At 0.2 m it starts once a step covers more than 0.1
    // m (5 m/s at 0.02 s steps) and uses a sphere of radius 0.08. The 0.01 floor keeps the
    // threshold above zero, which would turn sweeping off.
    float smallest = std::max(0.01f, std::min({ext.x(), ext.y(), ext.z()}));
    if (dynamic && !empty) {
        rb.setCcdMotionThreshold(0.5f * smallest);
        rb.setCcdSweptSphereRadius(0.4f * smallest);
    } else {
        rb.setCcdMotionThreshold(0);
    }
}

}  // namespace

// Rebuilds the shape from the component's fields and the given world scale. The old shape is freed
// here, so no collision object in the world may still point to it. A mesh without whole triangles
// leaves rec.shape null.
void Simulation::buildShape(ColliderRec& rec, glm::vec3 scale) {
    Collider* c = rec.comp;
    // Sizes need positive scale; the signed scale is still used for mesh vertices, where mirroring
    // matters.
    glm::vec3 s = glm::abs(scale);
    rec.shapeScale = scale;
    rec.shape.reset();
    rec.volume = 0;
    rec.center = glm::vec3(0.0f);
    rec.turnsFreely = false;
    rec.mesh = false;
    if (auto* box = dynamic_cast<BoxCollider*>(c)) {
        // A zero-size side becomes 2 mm thick instead of degenerate.
        glm::vec3 half = glm::max(box->size() * s * 0.5f, glm::vec3(0.001f));
        auto shape = std::make_unique<btBoxShape>(toBt(half));
        // Bullet's usual 0.04 margin would swallow a thin box, so it is held to a fifth of the
        // smallest half extent: 0.05 gives 0.01. The outer size is unchanged.
        shape->setMargin(std::min(0.04f, 0.2f * std::min({half.x, half.y, half.z})));
        rec.shape = std::move(shape);
        rec.center = box->center();
        rec.volume = 8.0f * half.x * half.y * half.z;
    } else if (auto* sph = dynamic_cast<SphereCollider*>(c)) {
        // A sphere cannot stretch, so the largest axis wins: radius 0.5 at scale (1, 2, 3) becomes
        // 1.5.
        float r = std::max(sph->radius() * maxAbs(s), 0.001f);
        rec.shape = std::make_unique<btSphereShape>(r);
        rec.center = sph->center();
        // Centred on its object, a sphere occupies the same space however the object is rotated.
        rec.turnsFreely = rec.center == glm::vec3(0.0f);
        rec.volume = 4.18879f * r * r * r;
    } else if (auto* cap = dynamic_cast<CapsuleCollider*>(c)) {
        int axis = std::clamp(cap->direction(), 0, 2);
        float across = 0;
        for (int i = 0; i < 3; ++i)
            if (i != axis) across = std::max(across, s[i]);
        float r = std::max(cap->radius() * across, 0.001f);
        // Bullet wants the distance between cap centres, not the whole length: height 2 with
        // radius 0.5 gives 1. A height below twice the radius gives 0, which leaves a sphere.
        float len = std::max(cap->height() * s[axis] - 2.0f * r, 0.0f);
        if (axis == 0)
            rec.shape = std::make_unique<btCapsuleShapeX>(r, len);
        else if (axis == 1)
            rec.shape = std::make_unique<btCapsuleShape>(r, len);
        else
            rec.shape = std::make_unique<btCapsuleShapeZ>(r, len);
        rec.center = cap->center();
        rec.volume = 3.14159265f * r * r * len + 4.18879f * r * r * r;
    } else if (auto* mesh = dynamic_cast<MeshCollider*>(c)) {
        rec.mesh = true;
        rec.meshArray.reset();
        rec.meshVertices.clear();
        rec.meshIndices.clear();
        const auto& v = mesh->vertices();
        const auto& t = mesh->triangles();
        if (t.size() >= 3 && t.size() % 3 == 0) {
            for (const glm::vec3& p : v) {
                glm::vec3 q = p * scale;
                rec.meshVertices.insert(rec.meshVertices.end(), {q.x, q.y, q.z});
            }
            for (int32_t i : t) rec.meshIndices.push_back(i);
            // Bullet keeps pointers into these buffers instead of copying them, so they must stay
            // untouched for as long as the shape lives. That is also why they are filled
            // completely before their addresses are taken.
            rec.meshArray = std::make_unique<btTriangleIndexVertexArray>(
                t.size() / 3, rec.meshIndices.data(), 3 * int(sizeof(int)), v.size(),
                rec.meshVertices.data(), 3 * int(sizeof(btScalar)));
            auto bvh = std::make_unique<btBvhTriangleMeshShape>(rec.meshArray.get(), true);
            rec.edgeInfo = std::make_unique<btTriangleInfoMap>();
            // Records how neighbouring triangles meet, which contact handling needs to correct
            // normals on shared edges.
            btGenerateInternalEdgeInfo(bvh.get(), rec.edgeInfo.get());
            rec.shape = std::move(bvh);
        }
    }
}

// A collider that is its own collision object: static, trigger or mesh.
void Simulation::buildPosed(ColliderRec& rec) {
    // The Bullet world holds a raw pointer, so the object leaves it before being freed, and both
    // happen before buildShape() frees the shape.
    if (rec.inWorld) {
        dynamics_->removeCollisionObject(rec.cobj.get());
        rec.inWorld = false;
    }
    rec.cobj.reset();
    Pose p = worldPose(rec.object);
    buildShape(rec, p.scale);
    rec.lastPose = p;
    // A collider without a usable shape stays out of the world until it is processed again.
    if (!rec.shape) return;
    rec.cobj = std::make_unique<btCollisionObject>();
    rec.cobj->setCollisionShape(rec.shape.get());
    int flags = btCollisionObject::CF_STATIC_OBJECT;
    if (rec.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    // Makes Bullet call the contact-added callback for this object's contacts.
    if (rec.edgeInfo) flags |= btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    rec.cobj->setCollisionFlags(flags);
    if (p.finite())
        rec.cobj->setWorldTransform(
            btTransform(toBt(p.rotation), toBt(p.position + p.rotation * (p.scale * rec.center))));
    rec.tag.collider = &rec;
    rec.tag.body = nullptr;
    rec.tag.bodyKey = rec.owner ? rec.owner->key : 0;
    rec.tag.trigger = rec.trigger;
    rec.tag.dynamic = false;
    rec.tag.empty = false;
    rec.tag.lingering = rec.lingering;
    // The tag lives inside the record and ray casts read it through this pointer, so the record
    // must not move in memory while its object is in the world.
    rec.cobj->setUserPointer(&rec.tag);
    // Triggers and body-owned shapes move every step; plain static shapes rest.
    if (rec.trigger || rec.owner)
        rec.cobj->forceActivationState(DISABLE_DEACTIVATION);
    else
        rec.cobj->forceActivationState(ISLAND_SLEEPING);
    dynamics_->addCollisionObject(rec.cobj.get(), kGroup, kMask);
    rec.inWorld = true;
    // A new solid shape may disturb bodies asleep against it; a trigger pushes nothing.
    if (!rec.trigger) wakeTouching(rec.cobj.get());
}

// Decides where a collider belongs and places it there. Posed colliders are built at once; for a
// compound member only the owner is marked, and rebuildBody() makes the shape later in the same
// flush.
void Simulation::processCollider(ColliderRec& rec, std::vector<Pair>& ended) {
    Collider* c = rec.comp;
    BodyRec* owner = findOwner(rec);
    bool trigger = c->isTrigger();
    bool mesh = dynamic_cast<MeshCollider*>(c) != nullptr;
    // Compares against the old owner and trigger flag, so it must come before they are
    // overwritten. A plain shape change keeps its pairs, and so causes no exit.
    if (owner != rec.owner || trigger != rec.trigger) endPairsOf(rec.key, ended);
    detach(rec);
    rec.owner = owner;
    rec.trigger = trigger;
    rec.mesh = mesh;
    rec.tag.bodyKey = owner ? owner->key : 0;
    if (owner && !trigger && !mesh) {
        rec.placement = Placement::Compound;
        owner->members.push_back(&rec);
        markBody(*owner);
    } else {
        // Kinematic owners are exempt, since a mesh posed from its object follows those correctly.
        if (owner && mesh && owner->comp && !owner->comp->isKinematic())
            world_.log().line(fmt::format(
                "physics: MeshCollider on '{}' is a fixed shape and does not move with its "
                "dynamic body",
                rec.object.name()));
        rec.placement = Placement::Posed;
        buildPosed(rec);
    }
    orderDirty_ = true;
}

void Simulation::applySettings(BodyRec& b) {
    RigidBody& c = *b.comp;
    btRigidBody& rb = *b.rb;
    float dt = stepDt_;
    // Bullet scales velocity by (1 - damping)^dt each step, so this solves for the damping that
    // yields 1 / (1 + drag * dt). Drag 5 at 0.02 s gives about 0.9915, which leaves 0.909 of the
    // velocity after one step. Negative or NaN drag counts as none, infinite drag as full damping.
    auto damping = [dt](float drag) {
        if (!(drag > 0)) return 0.0f;
        if (!std::isfinite(drag)) return 1.0f;
        // Velocity shrinks by 1 / (1 + drag * dt) each step, as the content was tuned for.
        return std::clamp(1.0f - std::pow(1.0f + drag * dt, -1.0f / dt), 0.0f, 1.0f);
    };
    rb.setDamping(damping(c.drag_), damping(c.angularDrag_));
    if (c.useGravity_) {
        // While the disable flag is set, Bullet does not overwrite the body's gravity with the
        // world's when the body is added.
        rb.setFlags(rb.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        rb.setGravity(toBt(gravity_));
    } else {
        rb.setFlags(rb.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        rb.setGravity(btVector3(0, 0, 0));
    }
    if (c.freezeRotation_) {
        rb.setAngularFactor(0.0f);
        // The zero factor only blocks new spin, so spin already present is cleared separately.
        rb.setAngularVelocity(btVector3(0, 0, 0));
    } else {
        rb.setAngularFactor(1.0f);
    }
    if (!b.dynamic || !c.sleepAllowed_) {
        // Forced, because Bullet's ordinary setter refuses to leave DISABLE_DEACTIVATION. The
        // branch below acts only on that state, so changing a setting does not wake a sleeping
        // body.
        rb.forceActivationState(DISABLE_DEACTIVATION);
    } else if (rb.getActivationState() == DISABLE_DEACTIVATION) {
        rb.forceActivationState(ACTIVE_TAG);
        rb.setDeactivationTime(0);
    }
}

// Builds the body's shape, mass and pose afresh from its current members. Velocity survives for a
// dynamic body, as the same btRigidBody is reused.
void Simulation::rebuildBody(BodyRec& b) {
    RigidBody& c = *b.comp;
    btRigidBody& rb = *b.rb;
    if (b.inWorld) {
        dynamics_->removeRigidBody(&rb);
        b.inWorld = false;
    }
    // The placeholder stands in while the compound and the members' shapes are freed and rebuilt,
    // so the body never points to a dead shape.
    rb.setCollisionShape(b.placeholder.get());
    b.compound.reset();
    b.retired.clear();
    Pose bp = worldPose(b.object);
    if (!bp.finite()) bp = b.lastPose;
    glm::quat inv = glm::inverse(bp.rotation);

    std::vector<Part> parts;
    float totalVolume = 0;
    glm::vec3 weighted(0.0f);
    for (ColliderRec* m : b.members) {
        // Colliders on the body's own object share bp, including its fallback to the last pose
        // when the current one is not finite.
        Pose cp = m->object.id() == b.object.id() ? bp : worldPose(m->object);
        buildShape(*m, cp.scale);
        m->onDescendant = m->object.id() != b.object.id();
        if (m->onDescendant) chainSignature(m->object, b.object, m->relSig);
        glm::vec3 world = cp.position + cp.rotation * (cp.scale * m->center);
        // Only position and rotation are taken out; scale is already in the shape and offset, so
        // distances here are in world units.
        Part part{inv * (world - bp.position), glm::normalize(inv * cp.rotation), m->volume};
        parts.push_back(part);
        totalVolume += part.volume;
        weighted += part.pos * part.volume;
    }
    // A fixed centre wins over the computed one. Otherwise volumes 1 at x = 0 and 3 at x = 4
    // balance at x = 3.
    if (c.comFixed_)
        b.com = c.com_;
    else if (totalVolume > 0)
        b.com = weighted / totalVolume;
    else
        b.com = parts.empty() ? glm::vec3(0.0f) : parts[0].pos;

    b.useCompound = false;
    btCollisionShape* shape = b.placeholder.get();
    // A lone unrotated shape centred on the centre of mass needs no compound around it. The
    // rotation test takes the absolute w because q and -q are the same rotation.
    if (parts.size() == 1 && b.members[0]->shape &&
        std::abs(std::abs(parts[0].rot.w) - 1.0f) < 1e-6f &&
        glm::length(parts[0].pos - b.com) < 1e-6f) {
        shape = b.members[0]->shape.get();
    } else if (!parts.empty()) {
        // Children are added in member order, so a child index from a ray cast or contact is also
        // the index into b.members. Their positions are relative to the centre of mass, where
        // Bullet puts a body's origin. Above eight parts a bounding tree speeds up the lookup.
        b.compound = std::make_unique<btCompoundShape>(parts.size() > 8, int(parts.size()));
        for (size_t i = 0; i < parts.size(); ++i)
            b.compound->addChildShape(btTransform(toBt(parts[i].rot), toBt(parts[i].pos - b.com)),
                                      b.members[i]->shape.get());
        shape = b.compound.get();
        b.useCompound = true;
    }
    rb.setCollisionShape(shape);

    b.dynamic = !c.isKinematic_;
    applyMotion(rb, b.dynamic, c.mass_,
                compoundInertia(parts, b.members, c.mass_, totalVolume, b.com), parts.empty());

    btTransform t = bodyTransform(bp, b.com);
    rb.setWorldTransform(t);
    // Bullet derives a kinematic body's velocity from the gap between these two transforms, so
    // leaving the old one would turn the rebuild into a burst of speed.
    rb.setInterpolationWorldTransform(t);
    rb.setInterpolationLinearVelocity(rb.getLinearVelocity());
    rb.setInterpolationAngularVelocity(rb.getAngularVelocity());
    rb.updateInertiaTensor();  // for the pose just set
    b.lastPose = bp;
    b.lastGood = t;
    b.tag.body = &b;
    b.tag.collider = nullptr;
    b.tag.bodyKey = b.key;
    b.tag.dynamic = b.dynamic;
    b.tag.empty = parts.empty();
    rb.setUserPointer(&b.tag);
    // Needed before adding as well, so that the gravity flag is in place when Bullet takes the
    // body in.
    applySettings(b);
    dynamics_->addRigidBody(&rb, kGroup, kMask);
    applySettings(b);  // adding resets gravity from the world
    b.inWorld = true;
    // The shape or mass may have changed under a resting body, so it has to settle again. This
    // does not override DISABLE_DEACTIVATION.
    if (b.dynamic) rb.activate(true);
}

// Applies every pending change: new, changed and re-owned colliders, then bodies.
void Simulation::flush(bool report) {
    std::vector<Pair> ended;
    // Without `report`, ended pairs are stored at the end of this function and handed over by the
    // next reporting flush, ahead of its own, so no exit is lost.
    if (report) ended.swap(deferredEnded_);
    if (!adopting_.empty()) {
        std::vector<uint64_t> adopting;
        adopting.swap(adopting_);
        for (uint64_t key : adopting) {
            BodyRec* b = body(key);
            if (!b) continue;
            // Marks every known collider in the body's subtree so that its owner is looked up
            // again. Colliders under a nested body are marked too; findOwner() settles whose they
            // are.
            std::vector<Object> stack{b->object};
            while (!stack.empty()) {
                Object o = stack.back();
                stack.pop_back();
                for (ComponentId id : o.componentIds())
                    if (colliders_.count(keyOf(id))) markCollider(keyOf(id));
                for (int i = 0; i < o.childCount(); ++i) stack.push_back(o.child(i));
            }
        }
    }
    // Repeats because processing may mark further colliders; the swap sends those to a fresh list
    // instead of the one being walked. Sorting makes the order independent of how changes arrived
    // and lets duplicates collapse, and keys whose record is gone are skipped.
    while (!dirtyColliders_.empty()) {
        std::vector<uint64_t> keys;
        keys.swap(dirtyColliders_);
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        for (uint64_t key : keys)
            if (ColliderRec* rec = collider(key)) processCollider(*rec, ended);
    }
    if (!dirtyBodies_.empty()) {
        std::vector<uint64_t> keys;
        keys.swap(dirtyBodies_);
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        for (uint64_t key : keys)
            if (BodyRec* b = body(key)) rebuildBody(*b);
    }
    refreshOrder();
    // Delivered last, when colliders, bodies and their order are all up to date.
    if (report)
        deliverEnded(ended);
    else
        for (Pair& p : ended) deferredEnded_.push_back(std::move(p));
}

}  // namespace engine::physics
