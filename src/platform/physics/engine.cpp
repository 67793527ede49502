/*
 * Keeps a Bullet world in step with the rigid bodies and colliders of an engine world, and answers
 * pushes and ray casts against it. Components that go live get a record and a dirty mark; flush
 * does the building, colliders before bodies, since a collider can mark the body it joins. A step
 * takes structural changes and object poses into Bullet, simulates, writes poses back and then
 * reports events. Touching pairs are kept from step to step, so enters and exits come from
 * comparing one step with the last. Scripts run inside those reports and may change the records,
 * so pairs are looked up again by key between calls.
 */
#include "platform/physics/engine.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace engine::physics {

namespace {

constexpr float kTouch = 0.01f;  // a pair touches within this distance
// Bodies and posed colliders go in with this same group and a mask of all bits, so which pairs
// collide is decided by FilterCallback alone.
constexpr int kGroup = 1;
constexpr int kMask = -1;

// Folds a value into a running hash. The result depends on the order of the values, so the same
// ids in another order give another hash.
uint64_t mix(uint64_t h, uint64_t v) {
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h;
}

uint64_t bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

uint64_t mixVec(uint64_t h, glm::vec3 v) {
    return mix(mix(mix(h, bits(v.x)), bits(v.y)), bits(v.z));
}

// Local poses from `o` up to (not including) `stop`; false when `stop` is not an ancestor.
bool chainSignature(Object o, Object stop, uint64_t& sig) {
    // When the two objects are the same the loop stops at once with a signature of 0. On failure
    // sig is left as the caller had it.
    uint64_t h = 0;
    for (Object cur = o; cur.alive(); cur = cur.parent()) {
        if (cur.id() == stop.id()) {
            sig = h;
            return true;
        }
        glm::quat q = cur.localRotation();
        h = mixVec(h, cur.localPosition());
        h = mix(mix(mix(mix(h, bits(q.x)), bits(q.y)), bits(q.z)), bits(q.w));
        h = mixVec(h, cur.localScale());
        // The id goes in too, so a swap to another parent with the very same local pose still
        // changes the signature.
        h = mix(h, (uint64_t(cur.id().index) << 32) | cur.id().gen);
    }
    return false;
}

bool finiteT(const btTransform& t) {
    const btVector3& o = t.getOrigin();
    btQuaternion q = t.getRotation();
    return std::isfinite(o.x()) && std::isfinite(o.y()) && std::isfinite(o.z()) &&
           std::isfinite(q.x()) && std::isfinite(q.y()) && std::isfinite(q.z()) &&
           std::isfinite(q.w());
}

bool finiteV(const btVector3& v) {
    return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z());
}

// The tag lives inside a body or collider record, so a collision object has to leave the world
// before its record is freed. Objects that were given no tag yield null.
const SimTag* tagOf(const btCollisionObject* o) {
    return static_cast<const SimTag*>(o->getUserPointer());
}

float maxAbs(glm::vec3 v) {
    return std::max({std::abs(v.x), std::abs(v.y), std::abs(v.z)});
}

// Contacts on a mesh edge shared by two triangles get the surface's normal rather than the
// edge's, so that boxes and wheels do not trip over the seams of flat ground.
bool smoothMeshContact(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int part0,
                       int index0, const btCollisionObjectWrapper* w1, int part1, int index1) {
    // The helper wants the mesh side first, so the arguments are swapped when the triangle is the
    // second shape. Bullet tests a mesh one triangle at a time, which is why a triangle type is
    // looked for. The call comes for objects flagged in buildPosed when they have edge data.
    if (w0->getCollisionShape()->getShapeType() == TRIANGLE_SHAPE_PROXYTYPE)
        btAdjustInternalEdgeContacts(cp, w0, w1, part0, index0);
    else if (w1->getCollisionShape()->getShapeType() == TRIANGLE_SHAPE_PROXYTYPE)
        btAdjustInternalEdgeContacts(cp, w1, w0, part1, index1);
    return true;
}

// Active, and not inside a tree that is being switched off right now.
bool activeNow(Object o) {
    if (!o.alive() || !o.activeInScene()) return false;
    for (Object a = o.parent(); a.alive(); a = a.parent())
        if (!a.activeInScene()) return false;
    return true;
}

// Bullet places a body by its centre of mass, so the transform is shifted by com. The scale is not
// applied, because rebuildBody works com out at its final size.
btTransform bodyTransform(const Pose& p, glm::vec3 com) {
    return btTransform(toBt(p.rotation), toBt(p.position + p.rotation * com));
}

}  // namespace

// Folds local poses from the object up to its root. Scales are multiplied axis by axis, and chain
// gathers the ids of the ancestors but not of the object itself, so it changes when a parent does.
Pose worldPose(Object o) {
    Pose p;
    p.position = o.localPosition();
    p.rotation = o.localRotation();
    p.scale = o.localScale();
    for (Object a = o.parent(); a.alive(); a = a.parent()) {
        glm::quat q = a.localRotation();
        glm::vec3 s = a.localScale();
        // The child's position is scaled, turned and then moved by the parent. A child at (1, 0,
        // 0) below an unturned parent at (10, 0, 0) with scale 2 ends at (12, 0, 0).
        p.position = a.localPosition() + q * (s * p.position);
        p.rotation = q * p.rotation;
        p.scale = s * p.scale;
        p.chain = mix(p.chain, (uint64_t(a.id().index) << 32) | a.id().gen);
    }
    return p;
}

// Decides whether two objects whose boxes overlap are worth a closer test. Pairs refused here get
// no manifold, so they neither push each other nor cause events.
bool FilterCallback::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
    const auto* a = tagOf(static_cast<const btCollisionObject*>(p0->m_clientObject));
    const auto* b = tagOf(static_cast<const btCollisionObject*>(p1->m_clientObject));
    if (!a || !b || a->empty || b->empty) return false;
    // Key 0 means no body, so two loose colliders are not taken for parts of one.
    if (a->bodyKey != 0 && a->bodyKey == b->bodyKey) return false;  // parts of one body
    if (a->trigger || b->trigger) return a->bodyKey != 0 || b->bodyKey != 0;
    // Two solid things that the simulation cannot move have nothing to resolve, for instance a
    // kinematic lift against a static wall.
    return a->dynamic || b->dynamic;
}

// Null when the world has no physics installed.
Engine* engineOf(World& world) {
    auto* p = world.subsystem<PhysicsWorld>();
    return p ? &p->engine() : nullptr;
}

// ---------------------------------------------------------------- set-up

Engine::Engine(World& world) : world_(world) {
    config_ = std::make_unique<btDefaultCollisionConfiguration>();
    // Several contact points per new touch, so a flat landing is flat.
    config_->setConvexConvexMultipointIterations(3, 3);
    dispatcher_ = std::make_unique<btCollisionDispatcher>(config_.get());
    broadphase_ = std::make_unique<btDbvtBroadphase>();
    solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
    // The Bullet world receives plain pointers to the parts made above and owns none of them, so
    // they are created first and kept by the engine.
    dynamics_ = std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(),
                                                          solver_.get(), config_.get());
    dynamics_->setGravity(toBt(gravity_));
    dynamics_->getPairCache()->setOverlapFilterCallback(&filter_);
    // Sleeping and static objects keep their boxes; whatever this layer moves it updates.
    dynamics_->setForceUpdateAllAabbs(false);
    // This is one global hook for the whole process, shared by every Bullet world in it.
    gContactAddedCallback = smoothMeshContact;
}

Engine::~Engine() {
    // Collision objects leave the Bullet world while it and their shapes still exist. After that
    // the components lose their pointer to this engine, as they may outlive it.
    for (auto& [k, b] : bodies_)
        if (b->inWorld) dynamics_->removeRigidBody(b->rb.get());
    for (auto& [k, c] : colliders_)
        if (c->inWorld) dynamics_->removeCollisionObject(c->cobj.get());
    for (auto& [k, b] : bodies_)
        if (b->comp) b->comp->sim_ = nullptr;
    for (auto& [k, c] : colliders_)
        if (c->comp) c->comp->sim_ = nullptr;
}

// Components that went live before the simulation was installed join it now.
void Engine::adoptExisting() {
    world_.forEachObject([&](Object o) {
        std::vector<ComponentId> ids(o.componentIds().begin(), o.componentIds().end());
        for (ComponentId id : ids) {
            Component* c = world_.componentAt(id);
            if (!c || !c->live()) continue;
            // A collider may be met before the body above it. That does no harm, because these
            // calls mark the records and the owner is looked up in flush.
            if (auto* b = dynamic_cast<RigidBody*>(c)) bodyLive(*b);
            if (auto* col = dynamic_cast<Collider*>(c)) colliderLive(*col);
        }
    });
}

void Engine::setGravity(glm::vec3 g) {
    if (!finite(g)) return;
    gravity_ = g;
    dynamics_->setGravity(toBt(g));
    // Bullet passes a new world gravity on to awake bodies only, so the settings are applied to
    // each record to reach the sleeping ones too. Bodies that do not use gravity get zero again.
    for (auto& [k, b] : bodies_) applySettings(*b);
}

ColliderRec* Engine::collider(uint64_t key) {
    auto it = colliders_.find(key);
    return it == colliders_.end() ? nullptr : it->second.get();
}

BodyRec* Engine::body(uint64_t key) {
    auto it = bodies_.find(key);
    return it == bodies_.end() ? nullptr : it->second.get();
}

// The nearest body wins, starting at the collider's own object. A RigidBody that is not live, or
// has no record yet, is passed over and the search goes on upwards.
BodyRec* Engine::findOwner(const ColliderRec& rec) {
    for (Object o = rec.object; o.alive(); o = o.parent()) {
        for (ComponentId id : o.componentIds()) {
            auto* rb = dynamic_cast<RigidBody*>(world_.componentAt(id));
            if (rb && rb->live())
                if (BodyRec* b = body(keyOf(id))) return b;
        }
    }
    return nullptr;
}

// The ordered lists hold raw pointers into the record maps. Whoever adds or erases a record, or
// changes its placement, sets orderDirty_, and this has to run before the lists are walked again.
void Engine::refreshOrder() {
    if (!orderDirty_) return;
    orderDirty_ = false;
    bodyOrder_.clear();
    posedOrder_.clear();
    lingering_.clear();
    for (auto& [k, b] : bodies_) bodyOrder_.push_back(b.get());
    for (auto& [k, c] : colliders_) {
        if (c->placement == Placement::Posed) posedOrder_.push_back(c.get());
        if (c->lingering) lingering_.push_back(c.get());
    }
}

// ---------------------------------------------------------------- lifecycle

void Engine::bodyLive(RigidBody& comp) {
    quiet_ = false;
    uint64_t key = keyOf(comp.id());
    if (bodies_.count(key)) return;
    auto b = std::make_unique<BodyRec>();
    b->key = key;
    b->id = comp.id();
    b->comp = &comp;
    b->object = comp.object();
    // A Bullet body needs a shape from the start, before its colliders are known. The sphere also
    // serves later as the shape of a body that has none, and while a rebuild frees the old shapes.
    b->placeholder = std::make_unique<btSphereShape>(0.5f);
    btVector3 inertia(0, 0, 0);
    b->placeholder->calculateLocalInertia(comp.mass_, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(comp.mass_, nullptr, b->placeholder.get(),
                                                  inertia);
    b->rb = std::make_unique<btRigidBody>(info);
    // Velocities set on the component while it was not simulated take effect here.
    b->rb->setLinearVelocity(toBt(comp.velocity_));
    b->rb->setAngularVelocity(toBt(comp.angularVelocity_));
    // The record is held by unique_ptr, so this address stays the same when ownership moves into
    // the map.
    b->tag.body = b.get();
    b->tag.bodyKey = key;
    b->rb->setUserPointer(&b->tag);
    comp.sim_ = this;
    // The body enters the Bullet world when flush rebuilds it, not here.
    markBody(*b);
    // Colliders already live on or under this object may belong to it now. Flush walks the branch
    // and makes them look for their owner again.
    adopting_.push_back(key);
    bodies_.emplace(key, std::move(b));
    orderDirty_ = true;
}

void Engine::bodyUnlive(RigidBody& comp) {
    uint64_t key = keyOf(comp.id());
    BodyRec* b = body(key);
    comp.sim_ = nullptr;
    if (!b) return;
    // The speeds are kept on the component so that they can be handed back if it goes live again.
    // A body that was not dynamic, or one with unusable values, keeps zero.
    comp.velocity_ = toGlm(b->rb->getLinearVelocity());
    comp.angularVelocity_ = toGlm(b->rb->getAngularVelocity());
    if (!b->dynamic || !finite(comp.velocity_)) comp.velocity_ = glm::vec3(0.0f);
    if (!finite(comp.angularVelocity_)) comp.angularVelocity_ = glm::vec3(0.0f);
    std::vector<Pair> ended;
    // Its colliders stay (if their objects stay active) but belong elsewhere from now on.
    for (auto& [k, c] : colliders_) {
        if (c->owner != b) continue;
        // Pairs name the body they began with, so they end before the owner changes.
        endPairsOf(k, ended);
        if (c->placement == Placement::Compound) c->placement = Placement::None;
        // The collider must let go of the body before the record is erased below. Once marked, it
        // finds the next body further up, or becomes a posed collider if there is none.
        c->owner = nullptr;
        c->tag.bodyKey = 0;
        markCollider(k);
    }
    if (b->inWorld) {
        // The neighbours are found through the manifolds, which disappear when the body is
        // removed, so the waking comes first. Without it a sleeping stack would hang in the air.
        wakeTouching(b->rb.get());
        dynamics_->removeRigidBody(b->rb.get());
    }
    bodies_.erase(key);
    orderDirty_ = true;
    // Scripts are called last, when the body is gone and the records agree with one another.
    deliverEnded(ended);
}

void Engine::colliderLive(Collider& comp) {
    quiet_ = false;
    uint64_t key = keyOf(comp.id());
    comp.sim_ = this;
    // A record is still here if colliderUnlive let the trigger linger. Marking it again lets flush
    // build it with its current settings.
    if (ColliderRec* rec = collider(key)) {
        // A switched-off trigger coming back keeps the occupants it still tracks.
        rec->lingering = false;
        rec->tag.lingering = false;
        orderDirty_ = true;
        markCollider(key);
        return;
    }
    auto rec = std::make_unique<ColliderRec>();
    rec->key = key;
    rec->id = comp.id();
    rec->comp = &comp;
    rec->object = comp.object();
    rec->tag.collider = rec.get();
    colliders_.emplace(key, std::move(rec));
    markCollider(key);
    orderDirty_ = true;
}

// Usually ends the collider's pairs at once. The exception is an occupied trigger whose component
// alone was switched off while its object stays active: it lingers, so that those inside still
// cause an exit when they really leave. A ball resting in such a volume therefore causes no exit
// at the moment of switching off.
void Engine::colliderUnlive(Collider& comp) {
    uint64_t key = keyOf(comp.id());
    ColliderRec* rec = collider(key);
    if (!rec) return;
    bool switchedOff = !comp.enabled() && comp.object().alive() && comp.object().activeInScene();
    if (switchedOff && rec->trigger && rec->placement == Placement::Posed) {
        bool occupied = false;
        for (auto& [k, p] : pairs_)
            if (k.a == key || k.b == key) {
                occupied = true;
                break;
            }
        if (occupied) {
            rec->lingering = true;
            // The tag is what ray casts look at, so a lingering volume stops being hit by them.
            rec->tag.lingering = true;
            orderDirty_ = true;
            return;
        }
    }
    std::vector<Pair> ended;
    dropCollider(key, ended);
    deliverEnded(ended);
}

// The component itself is going away, so there is no lingering here: the pairs end now.
void Engine::colliderRemoved(Collider& comp) {
    std::vector<Pair> ended;
    dropCollider(keyOf(comp.id()), ended);
    deliverEnded(ended);
}

void Engine::colliderChanged(Collider& comp) {
    if (collider(keyOf(comp.id()))) markCollider(keyOf(comp.id()));
}

// Asks for a full rebuild, for changes that affect shape, mass or motion type; bodySettings is the
// cheaper way for values that can be set on a body in the world.
void Engine::bodyChanged(RigidBody& comp) {
    if (BodyRec* b = body(keyOf(comp.id()))) markBody(*b);
}

void Engine::bodySettings(RigidBody& comp) {
    if (BodyRec* b = body(keyOf(comp.id()))) applySettings(*b);
}

// May return a body that has not entered the Bullet world yet, as one exists from the moment its
// record is made.
btRigidBody* Engine::simulated(const RigidBody& comp) const {
    auto it = bodies_.find(keyOf(comp.id()));
    return it == bodies_.end() ? nullptr : it->second->rb.get();
}

const BodyRec* Engine::bodyRecord(const RigidBody& comp) const {
    auto it = bodies_.find(keyOf(comp.id()));
    return it == bodies_.end() ? nullptr : it->second.get();
}

// Says so once per component, since a script repeating the same bad call each frame would flood
// the log.
void Engine::warnNonFinite(RigidBody& comp, const char* what) {
    if (comp.warnedNonFinite_) return;
    comp.warnedNonFinite_ = true;
    world_.log().line(
        fmt::format("physics: ignored a non-finite {} on '{}'", what, comp.object().name()));
}

// Pairs that end are added to the caller's list rather than reported here, so that scripts run
// after the records are in order. The component's pointer is cleared before the record goes.
void Engine::dropCollider(uint64_t key, std::vector<Pair>& ended) {
    ColliderRec* rec = collider(key);
    if (!rec) return;
    endPairsOf(key, ended);
    detach(*rec);
    if (rec->comp) rec->comp->sim_ = nullptr;
    colliders_.erase(key);
    orderDirty_ = true;
}

void Engine::endPairsOf(uint64_t key, std::vector<Pair>& ended) {
    for (auto it = pairs_.begin(); it != pairs_.end();) {
        if (it->first.a == key || it->first.b == key) {
            // The pair carries copies of its objects, so it can still be reported after the
            // collider's record is erased. Pairs that scripts never heard of are erased without a
            // report.
            if (it->second.announced) ended.push_back(std::move(it->second));
            it = pairs_.erase(it);
        } else {
            ++it;
        }
    }
}

// Takes a collider out of its body's compound or out of the Bullet world.
void Engine::detach(ColliderRec& rec) {
    if (rec.placement == Placement::Compound && rec.owner) {
        auto& m = rec.owner->members;
        m.erase(std::remove(m.begin(), m.end(), &rec), m.end());
        // The compound still names the shape until the body is rebuilt.
        if (rec.shape) rec.owner->retired.push_back(std::move(rec.shape));
        markBody(*rec.owner);
    }
    // A solid collider wakes its neighbours while its manifolds still exist. The collision object
    // is freed after it has left the world, not before.
    if (rec.inWorld) {
        if (!rec.trigger) wakeTouching(rec.cobj.get());
        dynamics_->removeCollisionObject(rec.cobj.get());
        rec.inWorld = false;
    }
    rec.cobj.reset();
    rec.placement = Placement::None;
    orderDirty_ = true;
}

// A manifold exists as soon as two boxes overlap, so near neighbours may be woken as well as
// touching ones. Without the force argument, activate leaves static and kinematic objects as they
// are.
void Engine::wakeTouching(const btCollisionObject* obj) {
    int n = dispatcher_->getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
        const btCollisionObject* a = m->getBody0();
        const btCollisionObject* b = m->getBody1();
        if (a == obj) const_cast<btCollisionObject*>(b)->activate();
        if (b == obj) const_cast<btCollisionObject*>(a)->activate();
    }
}

// ---------------------------------------------------------------- building

void Engine::buildShape(ColliderRec& rec, glm::vec3 scale) {
    // Builds the Bullet shape for the collider's type at its world scale, along with the volume
    // that rebuildBody uses to share out mass. The shape stays null when a mesh has no usable
    // triangles.
    Collider* c = rec.comp;
    // Boxes, spheres and capsules look the same when mirrored, so the sign of the scale is dropped
    // for them. Meshes below use the signed scale.
    glm::vec3 s = glm::abs(scale);
    rec.shapeScale = scale;
    rec.shape.reset();
    rec.volume = 0;
    rec.center = glm::vec3(0.0f);
    rec.mesh = false;
    if (auto* box = dynamic_cast<BoxCollider*>(c)) {
        // Half sizes have a floor, so a box with a zero side or zero scale still gets some
        // thickness.
        glm::vec3 half = glm::max(box->size() * s * 0.5f, glm::vec3(0.001f));
        auto shape = std::make_unique<btBoxShape>(toBt(half));
        // The margin shrinks with the thinnest side. A half size of 0.05 gives a margin of 0.01,
        // while from 0.2 upwards it stays at 0.04.
        shape->setMargin(std::min(0.04f, 0.2f * std::min({half.x, half.y, half.z})));
        rec.shape = std::move(shape);
        rec.center = box->center();
        rec.volume = 8.0f * half.x * half.y * half.z;
    } else if (auto* sph = dynamic_cast<SphereCollider*>(c)) {
        // A sphere cannot be stretched, so the largest axis counts: radius 0.5 at scale (1, 2, 1)
        // becomes 1.
        float r = std::max(sph->radius() * maxAbs(s), 0.001f);
        rec.shape = std::make_unique<btSphereShape>(r);
        rec.center = sph->center();
        rec.volume = 4.18879f * r * r * r;
    } else if (auto* cap = dynamic_cast<CapsuleCollider*>(c)) {
        int axis = std::clamp(cap->direction(), 0, 2);
        float across = 0;
        // The radius follows the larger scale of the two axes across the capsule, and its own axis
        // scales the height.
        for (int i = 0; i < 3; ++i)
            if (i != axis) across = std::max(across, s[i]);
        float r = std::max(cap->radius() * across, 0.001f);
        // Height includes both caps, while Bullet wants the straight part only. Height 2 with
        // radius 0.5 leaves 1; height 0.8 would leave -0.2, becomes 0 and gives a plain sphere.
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
        // The array points into the two vectors, so it is released before they are cleared. The
        // old shape, which uses the array, was already reset above.
        rec.meshArray.reset();
        rec.meshVertices.clear();
        rec.meshIndices.clear();
        const auto& v = mesh->vertices();
        const auto& t = mesh->triangles();
        // Indices come in threes. With an incomplete or empty list no shape is made, and
        // buildPosed then leaves the collider out of the world.
        if (t.size() >= 3 && t.size() % 3 == 0) {
            for (const glm::vec3& p : v) {
                // The scale goes into the vertices themselves, negative values included, so the
                // Bullet shape needs no scaling of its own.
                glm::vec3 q = p * scale;
                rec.meshVertices.insert(rec.meshVertices.end(), {q.x, q.y, q.z});
            }
            for (int32_t i : t) rec.meshIndices.push_back(i);
            // Bullet reads the vertices and indices in place, so both vectors must stay unchanged
            // for as long as this shape lives.
            rec.meshArray = std::make_unique<btTriangleIndexVertexArray>(
                t.size() / 3, rec.meshIndices.data(), 3 * int(sizeof(int)), v.size(),
                rec.meshVertices.data(), 3 * int(sizeof(btScalar)));
            auto bvh = std::make_unique<btBvhTriangleMeshShape>(rec.meshArray.get(), true);
            rec.edgeInfo = std::make_unique<btTriangleInfoMap>();
            // Records how neighbouring triangles meet. smoothMeshContact needs this to replace the
            // normals found on shared edges.
            btGenerateInternalEdgeInfo(bvh.get(), rec.edgeInfo.get());
            rec.shape = std::move(bvh);
        }
    }
}

// A collider that is its own collision object: static, trigger or mesh.
void Engine::buildPosed(ColliderRec& rec) {
    // An old object leaves the world before it and its shape are replaced, as Bullet still holds
    // pointers to both.
    if (rec.inWorld) {
        dynamics_->removeCollisionObject(rec.cobj.get());
        rec.inWorld = false;
    }
    rec.cobj.reset();
    Pose p = worldPose(rec.object);
    buildShape(rec, p.scale);
    // Stored even when no shape comes out, so syncPoses tries again when the pose changes rather
    // than in every step.
    rec.lastPose = p;
    if (!rec.shape) return;
    rec.cobj = std::make_unique<btCollisionObject>();
    rec.cobj->setCollisionShape(rec.shape.get());
    int flags = btCollisionObject::CF_STATIC_OBJECT;
    // Bullet still finds contacts for such an object but does not push anything with them, which
    // is what the trigger events are read from.
    if (rec.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    if (rec.edgeInfo) flags |= btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    rec.cobj->setCollisionFlags(flags);
    // With a non-finite pose the object stays at the identity transform until a usable pose
    // arrives.
    if (p.finite())
        rec.cobj->setWorldTransform(
            btTransform(toBt(p.rotation), toBt(p.position + p.rotation * (p.scale * rec.center))));
    rec.tag.collider = &rec;
    rec.tag.body = nullptr;
    // The owner's key keeps this collider from colliding with its own body, since the filter
    // refuses pairs with equal keys.
    rec.tag.bodyKey = rec.owner ? rec.owner->key : 0;
    rec.tag.trigger = rec.trigger;
    rec.tag.dynamic = false;
    rec.tag.empty = false;
    rec.tag.lingering = rec.lingering;
    rec.cobj->setUserPointer(&rec.tag);
    // Triggers and body-owned shapes move every step; plain static shapes rest.
    if (rec.trigger || rec.owner)
        rec.cobj->forceActivationState(DISABLE_DEACTIVATION);
    else
        rec.cobj->forceActivationState(ISLAND_SLEEPING);
    // Bullet skips a pair when both objects are inactive. A plain static shape therefore costs
    // nothing under a sleeping body, while a trigger, kept awake, goes on being tested against a
    // body asleep inside it.
    dynamics_->addCollisionObject(rec.cobj.get(), kGroup, kMask);
    rec.inWorld = true;
    if (!rec.trigger) wakeTouching(rec.cobj.get());
}

// Decides afresh where a collider belongs and rebuilds it there: in the compound of its body, or
// as a posed object of its own. The order matters, since detach needs the old owner and so comes
// before the new one is stored.
void Engine::processCollider(ColliderRec& rec, std::vector<Pair>& ended) {
    Collider* c = rec.comp;
    BodyRec* owner = findOwner(rec);
    bool trigger = c->isTrigger();
    bool mesh = dynamic_cast<MeshCollider*>(c) != nullptr;
    // A pair stores the owner's object and whether it is a trigger pair, so after a change in
    // either it ends, and contact found later begins a new one. Other changes, such as a new size,
    // keep their pairs.
    if (owner != rec.owner || trigger != rec.trigger) endPairsOf(rec.key, ended);
    detach(rec);
    rec.owner = owner;
    rec.trigger = trigger;
    rec.mesh = mesh;
    rec.tag.bodyKey = owner ? owner->key : 0;
    // Only solid, simple shapes add to a body's mass and motion. Triggers and meshes stay separate
    // objects.
    if (owner && !trigger && !mesh) {
        rec.placement = Placement::Compound;
        owner->members.push_back(&rec);
        // The shape is not built yet; rebuildBody does that for all members together when flush
        // gets to the bodies.
        markBody(*owner);
    } else {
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

// Sets what can change on a body without building it anew. It also runs from rebuildBody, so a
// rebuilt body ends up with the same settings.
void Engine::applySettings(BodyRec& b) {
    RigidBody& c = *b.comp;
    btRigidBody& rb = *b.rb;
    float dt = stepDt_;
    // Bullet multiplies velocity by (1 - damping) to the power dt, so the damping is chosen to
    // make that equal 1 / (1 + drag * dt). Drag 1 at a step of 0.02 gives about 0.628, and 0.372
    // to the power 0.02 is 0.980, which is 1 / 1.02. Zero, negative and NaN drag give no damping.
    auto damping = [dt](float drag) {
        if (!(drag > 0)) return 0.0f;
        if (!std::isfinite(drag)) return 1.0f;
        // Velocity shrinks by 1 / (1 + drag * dt) each step, as the content was tuned for.
        return std::clamp(1.0f - std::pow(1.0f + drag * dt, -1.0f / dt), 0.0f, 1.0f);
    };
    rb.setDamping(damping(c.drag_), damping(c.angularDrag_));
    if (c.useGravity_) {
        // The flag tells Bullet whether to hand the world's gravity to this body. It goes together
        // with the value set next, as the flag alone would leave the old value in force.
        rb.setFlags(rb.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        rb.setGravity(toBt(gravity_));
    } else {
        rb.setFlags(rb.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        rb.setGravity(btVector3(0, 0, 0));
    }
    if (c.freezeRotation_) {
        rb.setAngularFactor(0.0f);
        // A zero factor stops new spin from torques and contacts, but spin already there would go
        // on, so it is cleared.
        rb.setAngularVelocity(btVector3(0, 0, 0));
    } else {
        rb.setAngularFactor(1.0f);
    }
    if (!b.dynamic || !c.sleepAllowed_) {
        rb.forceActivationState(DISABLE_DEACTIVATION);
    } else if (rb.getActivationState() == DISABLE_DEACTIVATION) {
        rb.forceActivationState(ACTIVE_TAG);
        rb.setDeactivationTime(0);
    }
}

// Builds a body from its members: shapes, centre of mass, inertia, motion type and pose, in that
// order, since each step uses the one before. The velocity of a dynamic body is carried through.
void Engine::rebuildBody(BodyRec& b) {
    RigidBody& c = *b.comp;
    btRigidBody& rb = *b.rb;
    // Bullet sorts bodies into its lists when they are added, by mass and flags among other
    // things, so the body is taken out for the change and added again at the end.
    if (b.inWorld) {
        dynamics_->removeRigidBody(&rb);
        b.inWorld = false;
    }
    // The old compound and the retired shapes are freed next, so the body is first pointed at a
    // shape that stays.
    rb.setCollisionShape(b.placeholder.get());
    b.compound.reset();
    b.retired.clear();
    Pose bp = worldPose(b.object);
    if (!bp.finite()) bp = b.lastPose;
    glm::quat inv = glm::inverse(bp.rotation);

    struct Part {
        glm::vec3 pos;
        glm::quat rot;
        float volume;
    };
    std::vector<Part> parts;
    float totalVolume = 0;
    glm::vec3 weighted(0.0f);
    for (ColliderRec* m : b.members) {
        // A collider on the body's own object shares bp, which may be the fallback pose, so the
        // two cannot disagree.
        Pose cp = m->object.id() == b.object.id() ? bp : worldPose(m->object);
        buildShape(*m, cp.scale);
        m->onDescendant = m->object.id() != b.object.id();
        // Stored for detectStructure, which compares it each step to notice that a child was moved
        // relative to the body.
        if (m->onDescendant) chainSignature(m->object, b.object, m->relSig);
        glm::vec3 world = cp.position + cp.rotation * (cp.scale * m->center);
        // The part's place is expressed in the body's turned frame without dividing by scale,
        // because the shapes are already at world size.
        Part part{inv * (world - bp.position), glm::normalize(inv * cp.rotation), m->volume};
        parts.push_back(part);
        totalVolume += part.volume;
        weighted += part.pos * part.volume;
    }
    // A centre set by hand wins. Otherwise it is the average of the parts weighted by volume:
    // volume 3 at x = 0 and volume 1 at x = 4 give x = 1. Parts without volume fall back to the
    // first one's place.
    if (c.comFixed_)
        b.com = c.com_;
    else if (totalVolume > 0)
        b.com = weighted / totalVolume;
    else
        b.com = parts.empty() ? glm::vec3(0.0f) : parts[0].pos;

    b.useCompound = false;
    btCollisionShape* shape = b.placeholder.get();
    // A lone part that is unturned and sits on the centre of mass needs no compound around it. The
    // absolute value is taken because w = 1 and w = -1 stand for the same rotation.
    if (parts.size() == 1 && b.members[0]->shape &&
        std::abs(std::abs(parts[0].rot.w) - 1.0f) < 1e-6f &&
        glm::length(parts[0].pos - b.com) < 1e-6f) {
        shape = b.members[0]->shape.get();
    } else if (!parts.empty()) {
        // The first argument asks Bullet for a search tree over the children, which pays off when
        // there are many of them.
        b.compound = std::make_unique<btCompoundShape>(parts.size() > 8, int(parts.size()));
        // Children are added in member order, so Bullet's child index can be used directly as an
        // index into members. colliderAt relies on this.
        for (size_t i = 0; i < parts.size(); ++i)
            b.compound->addChildShape(btTransform(toBt(parts[i].rot), toBt(parts[i].pos - b.com)),
                                      b.members[i]->shape.get());
        shape = b.compound.get();
        b.useCompound = true;
    }
    rb.setCollisionShape(shape);

    // Inertia: each part's own inertia moved to the centre of mass, diagonal kept.
    float mass = c.mass_;
    glm::vec3 inertia(0.0f);
    if (parts.empty()) {
        // The inertia of a solid sphere, 2/5 of mass times radius squared, with the placeholder's
        // radius of 0.5.
        inertia = glm::vec3(0.4f * mass * 0.25f);
    } else {
        for (size_t i = 0; i < parts.size(); ++i) {
            // Mass is shared out by volume, or evenly when there is no volume to go by. The shares
            // add up to the whole mass.
            float share =
                totalVolume > 0 ? parts[i].volume / totalVolume : 1.0f / float(parts.size());
            float mi = mass * share;
            btVector3 local(0, 0, 0);
            b.members[i]->shape->calculateLocalInertia(mi, local);
            glm::mat3 r = glm::mat3_cast(parts[i].rot);
            glm::mat3 diag(0.0f);
            diag[0][0] = local.x();
            diag[1][1] = local.y();
            diag[2][2] = local.z();
            // Turns the part's inertia from its own axes to the body's axes.
            glm::mat3 rotated = r * diag * glm::transpose(r);
            glm::vec3 d = parts[i].pos - b.com;
            float dd = glm::dot(d, d);
            // Adds the part's distance from each axis. A part of mass 2 at (1, 0, 0) from the
            // centre adds nothing about x and 2 about both y and z.
            for (int k = 0; k < 3; ++k) inertia[k] += rotated[k][k] + mi * (dd - d[k] * d[k]);
        }
    }
    b.dynamic = !c.isKinematic_;
    if (b.dynamic) {
        rb.setMassProps(mass, toBt(inertia));
        rb.setCollisionFlags(rb.getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT |
                                                        btCollisionObject::CF_STATIC_OBJECT));
    } else {
        // Zero mass makes Bullet treat the body as unmovable by contacts. Old speeds are cleared,
        // because a kinematic body takes its speed from how its object is moved.
        rb.setMassProps(0, btVector3(0, 0, 0));
        rb.setCollisionFlags((rb.getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                             btCollisionObject::CF_KINEMATIC_OBJECT);
        rb.setLinearVelocity(btVector3(0, 0, 0));
        rb.setAngularVelocity(btVector3(0, 0, 0));
    }
    rb.setFriction(0.6f);
    rb.setRestitution(0.0f);
    // Fast small bodies (missiles) sweep a sphere so that they cannot pass through walls.
    btVector3 lo, hi;
    shape->getAabb(btTransform::getIdentity(), lo, hi);
    btVector3 ext = hi - lo;
    // The thinnest side of the box around the shape governs the sweep. At 0.2 the sweep starts
    // once a step moves the body more than 0.1, with a sphere of radius 0.08 that fits inside the
    // shape.
    float smallest = std::max(0.01f, std::min({ext.x(), ext.y(), ext.z()}));
    if (b.dynamic && !parts.empty()) {
        rb.setCcdMotionThreshold(0.5f * smallest);
        rb.setCcdSweptSphereRadius(0.4f * smallest);
    } else {
        rb.setCcdMotionThreshold(0);
    }

    btTransform t = bodyTransform(bp, b.com);
    rb.setWorldTransform(t);
    // The interpolation values are set to match, so that Bullet does not read the jump to the new
    // pose as motion.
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
    // With no parts the body still falls and can be pushed, but the filter and the ray casts pass
    // it by.
    b.tag.empty = parts.empty();
    rb.setUserPointer(&b.tag);
    applySettings(b);
    dynamics_->addRigidBody(&rb, kGroup, kMask);
    applySettings(b);  // adding resets gravity from the world
    b.inWorld = true;
    if (b.dynamic) rb.activate(true);
}

// Applies every pending change: new, changed and re-owned colliders, then bodies.
void Engine::flush(bool report) {
    // With report off, ended pairs are stored in deferredEnded_ and no script is called; the next
    // reporting flush picks them up and delivers them with its own.
    std::vector<Pair> ended;
    if (report) ended.swap(deferredEnded_);
    if (!adopting_.empty()) {
        std::vector<uint64_t> adopting;
        adopting.swap(adopting_);
        for (uint64_t key : adopting) {
            BodyRec* b = body(key);
            if (!b) continue;
            // Walks the new body's object and everything below it, marking the colliders that have
            // a record. Those under a nested body are marked too and simply find their nearer
            // owner again.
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
    while (!dirtyColliders_.empty()) {
        std::vector<uint64_t> keys;
        // The list is swapped out before it is worked through, so marks made meanwhile go to a
        // fresh list and are handled in the next round of the loop.
        keys.swap(dirtyColliders_);
        std::sort(keys.begin(), keys.end());
        // A collider marked several times since the last flush is processed once, and sorting
        // makes the order follow the keys rather than the order of marking.
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        for (uint64_t key : keys)
            if (ColliderRec* rec = collider(key)) processCollider(*rec, ended);
    }
    // Bodies come after colliders because processing a collider changes the members of bodies and
    // marks them. Each body is then rebuilt once, however many of its colliders changed.
    if (!dirtyBodies_.empty()) {
        std::vector<uint64_t> keys;
        keys.swap(dirtyBodies_);
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        for (uint64_t key : keys)
            if (BodyRec* b = body(key)) rebuildBody(*b);
    }
    refreshOrder();
    if (report)
        deliverEnded(ended);
    else
        for (Pair& p : ended) deferredEnded_.push_back(std::move(p));
}

// For calls made in the middle of a script: a body just created or changed gets its real mass and
// centre before it is pushed, and no event handler runs inside that call.
void Engine::catchUp() {
    if (adopting_.empty() && dirtyColliders_.empty() && dirtyBodies_.empty()) return;
    flush(false);
}

// Uses the object's rotation rather than Bullet's, since a script may have turned the object since
// the last step. Bullet's own value serves when the object's pose is not finite.
glm::quat Engine::rotationNow(const BodyRec& b) const {
    Pose p = worldPose(b.object);
    if (p.finite()) return p.rotation;
    return glm::normalize(toGlm(b.rb->getWorldTransform().getRotation()));
}

// The inverse inertia in world axes for the body's orientation now.
glm::mat3 Engine::inverseInertiaNow(const BodyRec& b) const {
    // Bullet's stored world tensor belongs to the last pose it was given, so the inverse is worked
    // out here from the local diagonal and the rotation as it is now.
    glm::mat3 r = glm::mat3_cast(rotationNow(b));
    glm::vec3 inv = toGlm(b.rb->getInvInertiaDiagLocal());
    glm::mat3 diag(0.0f);
    for (int i = 0; i < 3; ++i) diag[i][i] = inv[i];
    return r * diag * glm::transpose(r);
}

// Changes the spin at once by inverse inertia times the angular impulse. The angular factor is
// applied by hand, so a body with frozen rotation gains nothing.
void Engine::addSpin(BodyRec& b, glm::vec3 angularImpulse) {
    btRigidBody& rb = *b.rb;
    glm::vec3 dw = inverseInertiaNow(b) * angularImpulse * toGlm(rb.getAngularFactor());
    rb.setAngularVelocity(rb.getAngularVelocity() + toBt(dw));
}

glm::vec3 Engine::worldCenterOfMass(const RigidBody& comp) {
    catchUp();
    BodyRec* b = body(keyOf(comp.id()));
    Pose p = worldPose(comp.object());
    // Without a record the centre comes from the component if it was set there, and is otherwise
    // the object's origin.
    glm::vec3 com = b ? b->com : (comp.comFixed_ ? comp.com_ : glm::vec3(0.0f));
    if (p.finite() || !b) return p.position + p.rotation * com;
    return toGlm(b->rb->getCenterOfMassPosition());
}

void Engine::push(RigidBody& comp, glm::vec3 force, const glm::vec3* worldPoint, ForceMode mode) {
    catchUp();
    BodyRec* b = body(keyOf(comp.id()));
    if (!b) return;
    btRigidBody& rb = *b->rb;
    // Both mass-independent modes become ordinary ones here. An acceleration of 3 on a mass of 4
    // is a force of 12, and the rest of the method then has two cases to tell apart.
    if (mode == ForceMode::Acceleration || mode == ForceMode::VelocityChange) force *= comp.mass_;
    glm::vec3 torque(0.0f);
    if (worldPoint) {
        glm::vec3 rel = *worldPoint - worldCenterOfMass(comp);
        // At the centre of mass there is no lever arm, so tiny offsets that are mere rounding give
        // no torque.
        if (glm::dot(rel, rel) > 1e-12f) torque = glm::cross(rel, force);
    }
    // Forces are gathered by Bullet and act over the next step, while impulses change the velocity
    // immediately and can be read back right after the call.
    if (mode == ForceMode::Force || mode == ForceMode::Acceleration) {
        rb.applyCentralForce(toBt(force));
        if (worldPoint) rb.applyTorque(toBt(torque));
    } else {
        rb.applyCentralImpulse(toBt(force));
        if (worldPoint) addSpin(*b, torque);
    }
    // A sleeping body would otherwise ignore the push.
    rb.activate();
}

void Engine::twist(RigidBody& comp, glm::vec3 torque, ForceMode mode) {
    catchUp();
    BodyRec* b = body(keyOf(comp.id()));
    if (!b) return;
    btRigidBody& rb = *b->rb;
    switch (mode) {
        case ForceMode::Force:
            rb.applyTorque(toBt(torque));
            break;
        case ForceMode::Acceleration: {
            // The torque that gives this angular acceleration: the inertia for the current
            // orientation times it (axes without inertia take none).
            glm::mat3 r = glm::mat3_cast(rotationNow(*b));
            // Inertia is diagonal only in the body's own axes, so the vector is taken there,
            // multiplied and brought back. With inverse inertia 0.5, an acceleration of 3 needs a
            // torque of 6.
            glm::vec3 local = glm::transpose(r) * torque;
            glm::vec3 inv = toGlm(rb.getInvInertiaDiagLocal());
            for (int i = 0; i < 3; ++i) local[i] = inv[i] > 0 ? local[i] / inv[i] : 0.0f;
            rb.applyTorque(toBt(r * local));
            break;
        }
        case ForceMode::Impulse:
            addSpin(*b, torque);
            break;
        case ForceMode::VelocityChange:
            // The vector is already a change of angular velocity, so inertia plays no part.
            rb.setAngularVelocity(rb.getAngularVelocity() + toBt(torque));
            break;
    }
    rb.activate();
}

// Hands the object's present pose to Bullet at once instead of at the next step. The component's
// own speeds are cleared first, so the call also has an effect while the body is not simulated.
void Engine::teleport(RigidBody& comp, bool clearVelocity) {
    if (clearVelocity) {
        comp.velocity_ = glm::vec3(0.0f);
        comp.angularVelocity_ = glm::vec3(0.0f);
    }
    BodyRec* b = body(keyOf(comp.id()));
    if (!b) return;
    if (clearVelocity) {
        b->rb->setLinearVelocity(btVector3(0, 0, 0));
        b->rb->setAngularVelocity(btVector3(0, 0, 0));
    }
    Pose p = worldPose(b->object);
    // A pose that is not finite is left for syncPoses, which restores the object and logs it.
    if (!p.finite()) return;
    btTransform t = bodyTransform(p, b->com);
    b->rb->setWorldTransform(t);
    b->rb->setInterpolationWorldTransform(t);
    b->rb->updateInertiaTensor();
    // With the pose noted, the next syncPoses sees no further move.
    b->lastPose = p;
    b->lastGood = t;
    if (b->inWorld) {
        // Moves the body's broadphase box along, so a ray cast before the next step finds the body
        // in its new place.
        dynamics_->updateSingleAabb(b->rb.get());
        b->rb->activate(true);
    }
}

// ---------------------------------------------------------------- the step

void Engine::restoreObject(Object o, const Pose& good, bool& warned, const char* what) {
    if (!warned)
        world_.log().line(
            fmt::format("physics: {} '{}' had a non-finite pose; put back to its "
                        "last good pose",
                        what, o.name()));
    warned = true;
    // Works on the object alone. Callers that also hold a Bullet body, such as writeBack, put that
    // back themselves.
    if (good.finite()) {
        o.setPosition(good.position);
        o.setRotation(good.rotation);
    }
}

void Engine::detectStructure() {
    refreshOrder();
    // A switched-off trigger whose object went inactive ends what it still tracked.
    if (!lingering_.empty()) {
        std::vector<Pair> ended;
        // Keys are gathered first and dropped afterwards, because dropping frees the record that
        // the list entry points to.
        std::vector<uint64_t> gone;
        for (ColliderRec* c : lingering_)
            if (!c->object.alive() || !c->object.activeInScene()) gone.push_back(c->key);
        for (uint64_t k : gone) dropCollider(k, ended);
        deliverEnded(ended);
        refreshOrder();
    }
    for (BodyRec* b : bodyOrder_) {
        for (ColliderRec* m : b->members) {
            if (!m->onDescendant) continue;
            uint64_t sig = 0;
            if (!chainSignature(m->object, b->object, sig))
                markCollider(m->key);
            else if (sig != m->relSig)
                markBody(*b);
        }
    }
}

// Compares every body in the world and every posed collider with the pose last seen, and passes on
// what differs. Bodies come first, so a collider below a restored object reads the corrected pose.
void Engine::syncPoses() {
    for (BodyRec* b : bodyOrder_) {
        if (!b->inWorld) continue;
        Pose p = worldPose(b->object);
        if (p == b->lastPose) continue;
        if (!p.finite()) {
            restoreObject(b->object, b->lastPose, b->warned, "body");
            continue;
        }
        b->warned = false;
        // rebuildBody sets the new pose and lastPose itself, so nothing is left to do for this
        // body.
        if (p.scale != b->lastPose.scale) {
            rebuildBody(*b);
            continue;
        }
        btTransform t = bodyTransform(p, b->com);
        b->rb->setWorldTransform(t);
        if (b->dynamic) {
            b->rb->setInterpolationWorldTransform(t);
            b->rb->updateInertiaTensor();  // torques this step turn it about its new axes
            b->rb->activate(true);
        }
        b->lastPose = p;
        b->lastGood = t;
    }
    bool rebuilt = false;
    for (ColliderRec* c : posedOrder_) {
        // An object with a shape that is out of the world is not updated. One without a shape goes
        // on, so that a usable scale or pose can still get it built.
        if (!c->inWorld && c->shape) continue;
        Pose p = worldPose(c->object);
        if (p == c->lastPose) continue;
        if (!p.finite()) {
            restoreObject(c->object, c->lastPose, c->warned, "collider");
            continue;
        }
        c->warned = false;
        if (p.chain != c->lastPose.chain) markCollider(c->key);  // maybe a new owner
        if (p.scale != c->lastPose.scale || !c->cobj) {
            buildPosed(*c);
            rebuilt = true;
            continue;
        }
        c->cobj->setWorldTransform(
            btTransform(toBt(p.rotation), toBt(p.position + p.rotation * (p.scale * c->center))));
        // The world was told not to refresh all boxes, so a moved object that is at rest for
        // Bullet needs this, or overlaps would be looked for at its old place.
        dynamics_->updateSingleAabb(c->cobj.get());
        // A body asleep on this collider would otherwise stay where it was when the floor under it
        // moves.
        if (!c->trigger) wakeTouching(c->cobj.get());
        c->lastPose = p;
    }
    if (rebuilt) orderDirty_ = true;
}

void Engine::writeBack() {
    for (BodyRec* b : bodyOrder_) {
        if (!b->inWorld || !b->dynamic) continue;
        btRigidBody& rb = *b->rb;
        // A sleeping body has not moved, so its object is left alone and the write is saved.
        if (!rb.isActive()) continue;
        const btTransform& t = rb.getWorldTransform();
        if (!finiteT(t) || !finiteV(rb.getLinearVelocity()) || !finiteV(rb.getAngularVelocity())) {
            rb.setWorldTransform(b->lastGood);
            rb.setInterpolationWorldTransform(b->lastGood);
            rb.setLinearVelocity(btVector3(0, 0, 0));
            rb.setAngularVelocity(btVector3(0, 0, 0));
            rb.clearForces();
            restoreObject(b->object, b->lastPose, b->warned, "body");
            // The object keeps its scale when restored, so the pose is read again rather than
            // assumed to equal the old one.
            b->lastPose = worldPose(b->object);
            continue;
        }
        b->lastGood = t;
        glm::quat q = glm::normalize(toGlm(t.getRotation()));
        // The reverse of bodyTransform: the turned offset of the centre of mass is taken off again
        // to get the object's origin.
        glm::vec3 pos = toGlm(t.getOrigin()) - q * b->com;
        b->object.setPosition(pos);
        b->object.setRotation(q);
        b->lastPose = worldPose(b->object);
    }
}

ColliderRec* Engine::colliderAt(const SimTag& tag, int index) const {
    if (tag.collider) return tag.collider;
    if (!tag.body) return nullptr;
    const auto& m = tag.body->members;
    if (m.empty()) return nullptr;
    // A lone shape is set on the body directly, so Bullet's index says nothing about members
    // there.
    if (!tag.body->useCompound) return m[0];
    if (index < 0 || index >= int(m.size())) return nullptr;
    return m[size_t(index)];
}

glm::vec3 Engine::velocityAt(const SimTag& tag, const ColliderRec* c, glm::vec3 point) const {
    const BodyRec* b = tag.body ? tag.body : (c ? c->owner : nullptr);
    if (!b || !b->inWorld) return glm::vec3(0.0f);
    const btRigidBody& rb = *b->rb;
    // Bullet expects the point relative to the centre of mass in world axes, and adds the spin's
    // share at that distance to the body's linear velocity.
    return toGlm(rb.getVelocityInLocalPoint(toBt(point) - rb.getCenterOfMassPosition()));
}

void Engine::collectEvents(std::vector<Pair>& exits, std::vector<PairKey>& begins) {
    int n = dispatcher_->getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
        int contacts = m->getNumContacts();
        if (contacts == 0) continue;
        const SimTag* ta = tagOf(m->getBody0());
        const SimTag* tb = tagOf(m->getBody1());
        if (!ta || !tb) continue;
        for (int j = 0; j < contacts; ++j) {
            const btManifoldPoint& pt = m->getContactPoint(j);
            if (pt.getDistance() >= kTouch) continue;
            ColliderRec* ca = colliderAt(*ta, pt.m_index0);
            ColliderRec* cb = colliderAt(*tb, pt.m_index1);
            if (!ca || !cb || ca == cb) continue;
            bool swap = ca->key > cb->key;
            PairKey key{swap ? cb->key : ca->key, swap ? ca->key : cb->key};
            auto it = pairs_.find(key);
            if (it == pairs_.end()) {
                // Pairs already begun with a lingering trigger are kept up to date below, but
                // newcomers are refused.
                if (ca->lingering || cb->lingering) continue;  // a volume that is off
                bool trigger = ca->trigger || cb->trigger;
                bool wanted = trigger ? (ca->owner || cb->owner)
                                      : ((ca->owner && ca->owner->dynamic) ||
                                         (cb->owner && cb->owner->dynamic));
                if (!wanted) continue;
                Pair p;
                p.key = key;
                p.trigger = trigger;
                const ColliderRec* first = swap ? cb : ca;
                const ColliderRec* second = swap ? ca : cb;
                p.side[0] =
                    Side{first->key, first->object, first->owner ? first->owner->object : Object()};
                p.side[1] = Side{second->key, second->object,
                                 second->owner ? second->owner->object : Object()};
                it = pairs_.emplace(key, std::move(p)).first;
                begins.push_back(key);
            } else if (it->second.seen == stepNo_) {
                continue;
            }
            Pair& p = it->second;
            p.seen = stepNo_;
            glm::vec3 a = toGlm(pt.getPositionWorldOnA());
            glm::vec3 b = toGlm(pt.getPositionWorldOnB());
            p.point = 0.5f * (a + b);
            glm::vec3 normalOnB = toGlm(pt.m_normalWorldOnB);  // from B towards A
            glm::vec3 rel = velocityAt(*ta, ca, p.point) - velocityAt(*tb, cb, p.point);
            p.normal = swap ? -normalOnB : normalOnB;
            p.relative = swap ? -rel : rel;
        }
    }
    for (auto it = pairs_.begin(); it != pairs_.end();) {
        // Comparing stamps finds the ended pairs in one pass, without a second set of what touches
        // now.
        if (it->second.seen != stepNo_) {
            if (it->second.announced) exits.push_back(std::move(it->second));
            it = pairs_.erase(it);
        } else {
            ++it;
        }
    }
    // A switched-off trigger with nobody left inside leaves the world.
    if (!lingering_.empty()) {
        std::vector<uint64_t> empty;
        for (ColliderRec* c : lingering_) {
            bool occupied = false;
            for (auto& [k, p] : pairs_)
                if (k.a == c->key || k.b == c->key) {
                    occupied = true;
                    break;
                }
            if (!occupied) empty.push_back(c->key);
        }
        std::vector<Pair> none;
        for (uint64_t k : empty) dropCollider(k, none);
    }
    std::sort(exits.begin(), exits.end(),
              [](const Pair& x, const Pair& y) { return x.key < y.key; });
    std::sort(begins.begin(), begins.end());
}

// The phases depend on one another: structure is settled before poses are read, and events are
// gathered before any script runs, so that a script's changes cannot disturb the walk over the
// manifolds.
void Engine::step(double dt) {
    stepDt_ = float(dt);
    ++stepNo_;
    detectStructure();
    flush();
    syncPoses();
    flush();  // re-owned colliders noticed while syncing
    dynamics_->stepSimulation(btScalar(dt), 0, btScalar(dt));
    writeBack();
    std::vector<Pair> exits;
    std::vector<PairKey> begins;
    collectEvents(exits, begins);
    refreshOrder();
    for (const Pair& p : exits) deliver(p, false);
    for (const PairKey& k : begins) {
        auto it = pairs_.find(k);
        if (it == pairs_.end() || it->second.announced) continue;
        it->second.announced = true;
        // The handler may erase this pair from the map, so it is given a copy.
        Pair copy = it->second;
        deliver(copy, true);
    }
}

void Engine::deliverEnded(std::vector<Pair>& ended) {
    if (ended.empty()) return;
    std::sort(ended.begin(), ended.end(),
              [](const Pair& x, const Pair& y) { return x.key < y.key; });
    std::vector<Pair> list;
    list.swap(ended);
    for (const Pair& p : list) deliver(p, false);
}

void Engine::deliver(const Pair& pair, bool begin) {
    if (quiet_) return;
    for (int s = 0; s < 2; ++s) {
        const Side& self = pair.side[s];
        const Side& other = pair.side[1 - s];
        // The second target stays an empty object when collider and body share one, which keeps a
        // script from being told twice.
        Object targets[2] = {self.object, Object()};
        if (self.body.alive() && self.body.id() != self.object.id()) targets[1] = self.body;
        Collision col;
        col.other = other.object;
        col.otherBody = other.body.alive() ? other.body : other.object;
        col.point = pair.point;
        col.normal = s == 0 ? pair.normal : -pair.normal;
        col.relativeVelocity = s == 0 ? pair.relative : -pair.relative;
        for (Object target : targets) {
            if (!activeNow(target)) continue;
            std::vector<ComponentId> ids(target.componentIds().begin(),
                                         target.componentIds().end());
            for (ComponentId id : ids) {
                auto* script = dynamic_cast<Script*>(world_.componentAt(id));
                if (!script) continue;
                if (!activeNow(target)) break;
                if (pair.trigger) {
                    if (begin)
                        world_.guard(script, "onTriggerEnter",
                                     [&] { script->onTriggerEnter(other.object); });
                    else
                        world_.guard(script, "onTriggerExit",
                                     [&] { script->onTriggerExit(other.object); });
                } else {
                    if (begin)
                        world_.guard(script, "onCollisionEnter",
                                     [&] { script->onCollisionEnter(col); });
                    else
                        world_.guard(script, "onCollisionExit",
                                     [&] { script->onCollisionExit(col); });
                }
            }
        }
    }
}

// ---------------------------------------------------------------- ray casts
//
// Boxes, spheres and capsules are hit exactly, in double precision, in the shape's own frame:
// Bullet's general convex ray test drifts by millimetres on small shapes and by up to a
// metre (or misses) on a ground box kilometres wide. Triangle meshes go through Bullet's
// own exact triangle test. A ray that starts inside a shape does not hit that shape.

namespace {

using dvec3 = glm::dvec3;

struct LocalRay {
    dvec3 origin;
    dvec3 dir;  // unit length
};

struct ShapeHit {
    double t = 0;
    dvec3 normal{0.0};  // in the shape's frame
};

// Entry through the faces of a box with half extents `h` centred on the origin.
std::optional<ShapeHit> castBox(const LocalRay& r, dvec3 h, double maxT) {
    double enter = -std::numeric_limits<double>::infinity();
    double exit = std::numeric_limits<double>::infinity();
    int axis = -1;
    for (int i = 0; i < 3; ++i) {
        // A ray parallel to these faces either runs between them all the way or misses, and
        // dividing by zero is avoided.
        if (r.dir[i] == 0.0) {
            if (std::abs(r.origin[i]) > h[i]) return std::nullopt;
            continue;
        }
        // With half size 1, a start at -3 and direction +1 the faces are met at 2 and 4. For the
        // opposite direction the two come out reversed, so they are swapped.
        double t0 = (-h[i] - r.origin[i]) / r.dir[i];
        double t1 = (h[i] - r.origin[i]) / r.dir[i];
        if (t0 > t1) std::swap(t0, t1);
        if (t0 > enter) {
            enter = t0;
            axis = i;
        }
        exit = std::min(exit, t1);
    }
    // A negative entry means the ray starts inside or has already passed the box. A start exactly
    // on a face counts as a hit at 0.
    if (axis < 0 || enter > exit || enter < 0 || enter > maxT) return std::nullopt;
    ShapeHit hit;
    hit.t = enter;
    // The face that was entered last is the one hit, and its normal points back against the ray.
    hit.normal[axis] = r.dir[axis] > 0 ? -1.0 : 1.0;
    return hit;
}

// Entry into a sphere of `radius` around `centre`.
std::optional<ShapeHit> castSphere(const LocalRay& r, dvec3 centre, double radius, double maxT) {
    dvec3 oc = r.origin - centre;
    // Because the direction has unit length, the quadratic loses its leading factor. From 5 away
    // towards a sphere of radius 1, b is -5 and c is 24, so the root is 1 and the hit comes at 4.
    double c = glm::dot(oc, oc) - radius * radius;
    if (c < 0) return std::nullopt;  // starts inside
    double b = glm::dot(oc, r.dir);
    double disc = b * b - c;
    if (disc < 0) return std::nullopt;
    double t = -b - std::sqrt(disc);
    if (t < 0 || t > maxT) return std::nullopt;
    return ShapeHit{t, (r.origin + r.dir * t - centre) / radius};
}

// Entry into a capsule along `axis`, its cap centres `half` either side of the origin.
std::optional<ShapeHit> castCapsule(const LocalRay& r, int axis, double half, double radius,
                                    double maxT) {
    // A point is inside a capsule when it is nearer than the radius to the line between the cap
    // centres, so the start is measured against the closest point of that line.
    double along = std::clamp(r.origin[axis], -half, half);
    dvec3 nearest(0.0);
    nearest[axis] = along;
    dvec3 off = r.origin - nearest;
    if (glm::dot(off, off) < radius * radius) return std::nullopt;  // starts inside
    std::optional<ShapeHit> best;
    auto keep = [&](std::optional<ShapeHit> h) {
        if (h && (!best || h->t < best->t)) best = h;
    };
    // The side: an infinite cylinder, kept where the hit lies between the caps.
    dvec3 o = r.origin, d = r.dir;
    // Dropping the part along the axis leaves a circle in a plane. The direction is not made unit
    // length again, so t still measures distance along the real ray.
    o[axis] = 0;
    d[axis] = 0;
    double a = glm::dot(d, d);
    // A ray running almost along the axis can enter through a cap only, and this division would
    // blow up.
    if (a > 1e-18) {
        double b = glm::dot(o, d);
        double c = glm::dot(o, o) - radius * radius;
        double disc = b * b - a * c;
        if (disc >= 0) {
            double t = (-b - std::sqrt(disc)) / a;
            double at = r.origin[axis] + r.dir[axis] * t;
            if (t >= 0 && t <= maxT && std::abs(at) <= half) {
                dvec3 n = (o + d * t) / radius;
                keep(ShapeHit{t, n});
            }
        }
    }
    // The caps are tested as whole spheres. Their inner halves lie within the capsule, so a hit
    // there cannot come before the true entry, and keeping the nearest hit sorts it out.
    for (double end : {-half, half}) {
        dvec3 centre(0.0);
        centre[axis] = end;
        keep(castSphere(r, centre, radius, maxT));
    }
    return best;
}

// Holds the nearest hit found so far. The fraction that Bullet reads and the distance in metres
// are updated together, whichever of the two routes a hit arrives by.
struct RayCallback : btCollisionWorld::RayResultCallback {
    bool hitTriggers = false;
    double length = 0;  // of the whole ray
    const btCollisionObject* object = nullptr;
    int child = -1;
    int castingChild = -1;  // the compound child being cast through Bullet, if any
    btVector3 normal{0, 0, 0};
    double distance = 0;

    bool wanted(const btCollisionObject* o) const {
        const SimTag* t = tagOf(o);
        // Bodies without colliders and switched-off triggers are passed through whatever the
        // caller asked for.
        if (!t || t->empty || t->lingering) return false;
        return !t->trigger || hitTriggers;
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return wanted(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }
    // A hit found here, at `t` metres along the ray.
    void offer(const btCollisionObject* o, int index, double t, const btVector3& worldNormal) {
        // At equal distance the hit found first stays.
        if (object && t >= distance) return;
        m_closestHitFraction = btScalar(t / length);
        m_collisionObject = o;
        object = o;
        child = index;
        normal = worldNormal;
        distance = t;
    }
    // A hit from Bullet's own test (triangle meshes and anything else without a shortcut).
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
        if (r.m_hitFraction > m_closestHitFraction) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        object = r.m_collisionObject;
        // Bullet reports a triangle here, not a member, so the child noted before the cast takes
        // precedence. For a mesh on its own the number does not matter, because colliderAt answers
        // from the tag.
        child = castingChild >= 0 ? castingChild
                                  : (r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1);
        normal = normalInWorld ? r.m_hitNormalLocal
                               : object->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        distance = double(r.m_hitFraction) * length;
        return r.m_hitFraction;
    }
};

// Walks the broadphase along the ray and tests each collision object it passes.
struct RayWalker : btBroadphaseRayCallback {
    RayCallback& result;
    dvec3 from, dir;
    btTransform fromT, toT;

    RayWalker(RayCallback& cb, const btVector3& a, const btVector3& b)
        : result(cb),
          from(a.x(), a.y(), a.z()),
          fromT(btMatrix3x3::getIdentity(), a),
          toT(btMatrix3x3::getIdentity(), b) {
        btVector3 d = b - a;
        dvec3 dd(d.x(), d.y(), d.z());
        dir = dd / glm::length(dd);
        btVector3 unit = d.normalized();
        for (int i = 0; i < 3; ++i) {
            // Bullet's box test multiplies by the inverse direction. An axis the ray does not move
            // along gets a huge value in place of a division by zero.
            m_rayDirectionInverse[i] = unit[i] == 0 ? btScalar(BT_LARGE_FLOAT) : 1 / unit[i];
            m_signs[i] = m_rayDirectionInverse[i] < 0;
        }
        // The direction used is of unit length, so the limit is simply the length of the ray.
        m_lambda_max = unit.dot(d);
    }

    bool process(const btBroadphaseProxy* proxy) override {
        if (result.m_closestHitFraction == 0) return false;
        auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
        if (result.wanted(o)) cast(o, o->getCollisionShape(), o->getWorldTransform(), -1);
        return true;
    }

    void cast(btCollisionObject* o, const btCollisionShape* shape, const btTransform& t,
              int index) {
        int type = shape->getShapeType();
        if (type == COMPOUND_SHAPE_PROXYTYPE) {
            const auto* compound = static_cast<const btCompoundShape*>(shape);
            // Each child is cast at its place in the world with its own number, from which the
            // member is found later.
            for (int i = 0; i < compound->getNumChildShapes(); ++i)
                cast(o, compound->getChildShape(i), t * compound->getChildTransform(i), i);
            return;
        }
        if (type != BOX_SHAPE_PROXYTYPE && type != SPHERE_SHAPE_PROXYTYPE &&
            type != CAPSULE_SHAPE_PROXYTYPE) {
            // Set for this one call and cleared afterwards, since the callback has no other way to
            // learn which child is being tested.
            result.castingChild = index;
            btCollisionWorld::rayTestSingle(fromT, toT, o, shape, t, result);
            result.castingChild = -1;
            return;
        }
        // Into the shape's frame, in double precision.
        const btMatrix3x3& basis = t.getBasis();
        glm::dmat3 rot;  // columns are the shape's axes in world space
        // Bullet's matrix is indexed by row first and glm's by column first, so the two indices
        // change places.
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r) rot[c][r] = basis[r][c];
        const btVector3& at = t.getOrigin();
        dvec3 centre(at.x(), at.y(), at.z());
        glm::dmat3 inv = glm::transpose(rot);
        // The transpose undoes the rotation. Nothing is scaled, so distances along the local ray
        // equal distances in the world and hits on different shapes can be compared.
        LocalRay ray{inv * (from - centre), inv * dir};
        // A hit beyond the nearest one so far is of no use, so the search is cut off there.
        double maxT = result.object ? result.distance : result.length;
        std::optional<ShapeHit> hit;
        if (type == BOX_SHAPE_PROXYTYPE) {
            // The margin is part of the size given to the box, so the extents are read with it
            // included to get the visible surface.
            btVector3 h = static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin();
            hit = castBox(ray, dvec3(h.x(), h.y(), h.z()), maxT);
        } else if (type == SPHERE_SHAPE_PROXYTYPE) {
            hit = castSphere(ray, dvec3(0.0), static_cast<const btSphereShape*>(shape)->getRadius(),
                             maxT);
        } else {
            const auto* cap = static_cast<const btCapsuleShape*>(shape);
            hit = castCapsule(ray, cap->getUpAxis(), cap->getHalfHeight(), cap->getRadius(), maxT);
        }
        if (!hit) return;
        dvec3 n = rot * hit->normal;
        result.offer(o, index, hit->t, btVector3(btScalar(n.x), btScalar(n.y), btScalar(n.z)));
    }
};

}  // namespace

std::optional<RayHit> Engine::raycast(glm::vec3 origin, glm::vec3 direction, float maxDistance,
                                      bool hitTriggers) {
    // Written as a negated comparison so that a NaN distance is refused as well.
    if (!finite(origin) || !finite(direction) || !(maxDistance > 0)) return std::nullopt;
    float len = glm::length(direction);
    if (!(len > 1e-9f)) return std::nullopt;
    // An infinite distance is cut to a finite one here, since the end point has to be a usable
    // coordinate.
    maxDistance = std::min(maxDistance, 1.0e5f);
    // Colliders added or changed since the last step can then be hit. Objects that were merely
    // moved are seen where the last sync or teleport put them.
    flush();
    glm::vec3 dir = direction / len;
    btVector3 from = toBt(origin);
    btVector3 to = toBt(origin + dir * maxDistance);
    RayCallback cb;
    cb.hitTriggers = hitTriggers;
    // Measured between the rounded end points, because Bullet's fractions refer to those and not
    // to the distance asked for.
    cb.length = double((to - from).length());
    // Very far from the origin both ends can round to the same point. Near 1e9 neighbouring floats
    // are 64 apart, so a ray of length 1 would vanish.
    if (!(cb.length > 0)) return std::nullopt;
    RayWalker walker(cb, from, to);
    broadphase_->rayTest(from, to, walker);
    if (!cb.object) return std::nullopt;
    const SimTag* tag = tagOf(cb.object);
    ColliderRec* c = tag ? colliderAt(*tag, cb.child) : nullptr;
    if (!c) return std::nullopt;
    RayHit hit;
    hit.object = c->object;
    hit.distance = float(cb.distance);
    // Worked out in double precision from the caller's own origin, so a long distance does not
    // roughen the point before the final rounding.
    hit.point = glm::vec3(glm::dvec3(origin) + glm::dvec3(dir) * cb.distance);
    glm::vec3 n = toGlm(cb.normal);
    // A zero normal is returned as it is, since normalizing it would give NaN.
    hit.normal = glm::length(n) > 0 ? glm::normalize(n) : n;
    if (c->owner) hit.body = c->owner->object;
    return hit;
}

}  // namespace engine::physics
