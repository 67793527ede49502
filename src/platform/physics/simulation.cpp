// The Bullet simulation behind PhysicsWorld: set-up, component lifecycle and forces between
// steps. Shapes and bodies are built in shapes.cpp, the step and its contacts run in
// contacts.cpp, ray casts in raycast.cpp.

#include "platform/physics/simulation.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/core/moves.h"

namespace engine::physics {

namespace {

// Each value is folded into a hash that already depends on the earlier ones, so the order of the
// calls matters: the same numbers mixed in another order give a different signature.
uint64_t mix(uint64_t h, uint64_t v) {
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h;
}

// Works on the stored bit pattern rather than the numeric value, so 0.0 and -0.0 count as
// different, and a NaN still matches a NaN with the same bits.
uint64_t bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

uint64_t mixVec(uint64_t h, glm::vec3 v) {
    return mix(mix(mix(h, bits(v.x)), bits(v.y)), bits(v.z));
}

// Contacts on a mesh edge shared by two triangles get the surface's normal rather than the
// edge's, so that boxes and wheels do not trip over the seams of flat ground.
bool smoothMeshContact(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int part0,
                       int index0, const btCollisionObjectWrapper* w1, int part1, int index1) {
    // The adjusting call expects the triangle's wrapper first, along with that side's part and
    // index, so the arguments swap when the mesh is the second object.
    if (w0->getCollisionShape()->getShapeType() == TRIANGLE_SHAPE_PROXYTYPE)
        btAdjustInternalEdgeContacts(cp, w0, w1, part0, index0);
    else if (w1->getCollisionShape()->getShapeType() == TRIANGLE_SHAPE_PROXYTYPE)
        btAdjustInternalEdgeContacts(cp, w1, w0, part1, index1);
    return true;
}

}  // namespace

// Local poses from `o` up to (not including) `stop`; false when `stop` is not an ancestor.
bool chainSignature(Object o, Object stop, uint64_t& sig) {
    // Starting at `o` itself means that `o == stop` succeeds with signature 0. On failure `sig` is
    // left untouched.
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
        // The object's identity goes in as well, so moving a child under another parent with the
        // same local pose still changes the signature.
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

const SimTag* tagOf(const btCollisionObject* o) {
    return static_cast<const SimTag*>(o->getUserPointer());
}

// Active, and not inside a tree that is being switched off right now.
bool activeNow(Object o) {
    if (!o.alive() || !o.activeInScene()) return false;
    // While a tree is being switched off, a child can still report itself active after an ancestor
    // has stopped doing so, hence the walk to the root.
    for (Object a = o.parent(); a.alive(); a = a.parent())
        if (!a.activeInScene()) return false;
    return true;
}

// Bullet puts a body's origin at its centre of mass, so the offset is turned with the object and
// added to its position. With position (1,0,0), a quarter turn about z and com (0,2,0), the turned
// offset is (-2,0,0) and the Bullet origin (-1,0,0). Scale plays no part: `com` is already in
// metres.
btTransform bodyTransform(const Pose& p, glm::vec3 com) {
    return btTransform(toBt(p.rotation), toBt(p.position + p.rotation * com));
}

Pose worldPose(Object o) {
    StoredPose s;
    if (!o.worldPtr() || !readWorldPose(*o.worldPtr(), o.id(), s)) o.localPosition();  // throws
    Pose p;
    p.position = s.position;
    p.rotation = s.rotation;
    p.scale = s.scale;
    p.chain = s.chain;
    return p;
}

// Decides which overlapping boxes go on to contact generation. Objects without a tag, and bodies
// without a shape, pair with nothing.
bool FilterCallback::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
    const auto* a = tagOf(static_cast<const btCollisionObject*>(p0->m_clientObject));
    const auto* b = tagOf(static_cast<const btCollisionObject*>(p1->m_clientObject));
    if (!a || !b || a->empty || b->empty) return false;
    // Key 0 means static and is shared by all static colliders, so it must not count as a common
    // body.
    if (a->bodyKey != 0 && a->bodyKey == b->bodyKey) return false;  // parts of one body
    // A trigger needs a body on at least one side, and a kinematic one is enough; two static
    // triggers are never paired. Solid pairs need a dynamic side, so a kinematic body against a
    // static wall yields no contact.
    if (a->trigger || b->trigger) return a->bodyKey != 0 || b->bodyKey != 0;
    return a->dynamic || b->dynamic;
}

Simulation* simulationOf(World& world) {
    auto* p = world.subsystem<PhysicsWorld>();
    return p ? &p->simulation() : nullptr;
}

// ---------------------------------------------------------------- set-up

Simulation::Simulation(World& world) : world_(world) {
    // Bullet keeps raw pointers to these helpers, so each is built before what uses it. The
    // dynamics world is the last member declared of them and therefore the first destroyed.
    config_ = std::make_unique<btDefaultCollisionConfiguration>();
    // Several contact points per new touch, so a flat landing is flat.
    config_->setConvexConvexMultipointIterations(3, 3);
    dispatcher_ = std::make_unique<btCollisionDispatcher>(config_.get());
    broadphase_ = std::make_unique<btDbvtBroadphase>();
    solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
    dynamics_ = std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(),
                                                          solver_.get(), config_.get());
    dynamics_->setGravity(toBt(gravity_));
    dynamics_->getPairCache()->setOverlapFilterCallback(&filter_);
    // Sleeping and static objects keep their boxes; whatever this layer moves it updates.
    dynamics_->setForceUpdateAllAabbs(false);
    // This hook is a global shared by all Bullet worlds in the process, so it must not rely on
    // state of one simulation.
    gContactAddedCallback = smoothMeshContact;
}

Simulation::~Simulation() {
    // Objects leave the Bullet world while their records still own them; afterwards the world
    // would hold pointers to freed objects.
    for (auto& [k, b] : bodies_)
        if (b->inWorld) dynamics_->removeRigidBody(b->rb.get());
    for (auto& [k, c] : colliders_)
        if (c->inWorld) dynamics_->removeCollisionObject(c->cobj.get());
    // Components can outlive the simulation, so their back pointers are cleared before it goes.
    for (auto& [k, b] : bodies_)
        if (b->comp) b->comp->sim_ = nullptr;
    for (auto& [k, c] : colliders_)
        if (c->comp) c->comp->sim_ = nullptr;
}

// Components that went live before the simulation was installed join it now.
void Simulation::adoptExisting() {
    world_.forEachObject([&](Object o) {
        // Iterates over a copy, so the loop does not depend on the object's own component list
        // staying unchanged.
        std::vector<ComponentId> ids(o.componentIds().begin(), o.componentIds().end());
        for (ComponentId id : ids) {
            Component* c = world_.componentAt(id);
            if (!c || !c->live()) continue;
            if (auto* b = dynamic_cast<RigidBody*>(c)) bodyLive(*b);
            if (auto* col = dynamic_cast<Collider*>(c)) colliderLive(*col);
        }
    });
}

void Simulation::setGravity(glm::vec3 g) {
    if (!finite(g)) return;
    gravity_ = g;
    dynamics_->setGravity(toBt(g));
    // Bullet's own setGravity hands the new value only to active bodies in its world. Reapplying
    // the settings also reaches bodies that are asleep or not yet added.
    for (auto& [k, b] : bodies_) applySettings(*b);
}

ColliderRec* Simulation::collider(uint64_t key) {
    auto it = colliders_.find(key);
    return it == colliders_.end() ? nullptr : it->second.get();
}

BodyRec* Simulation::body(uint64_t key) {
    auto it = bodies_.find(key);
    return it == bodies_.end() ? nullptr : it->second.get();
}

// The nearest live body wins, beginning with the collider's own object and then going up through
// its parents. Null means that the collider is static.
BodyRec* Simulation::findOwner(const ColliderRec& rec) {
    for (Object o = rec.object; o.alive(); o = o.parent()) {
        for (ComponentId id : o.componentIds()) {
            auto* rb = dynamic_cast<RigidBody*>(world_.componentAt(id));
            if (rb && rb->live())
                if (BodyRec* b = body(keyOf(id))) return b;
        }
    }
    return nullptr;
}

// The lists hold raw pointers into the record maps, so they must be refreshed after a record is
// added or dropped and before they are walked. Because the maps are sorted by key, the lists come
// out in slot order.
void Simulation::refreshOrder() {
    if (!orderDirty_) return;
    orderDirty_ = false;
    posedFresh_ = true;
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

void Simulation::bodyLive(RigidBody& comp) {
    quiet_ = false;
    uint64_t key = keyOf(comp.id());
    // A second call for a body already known changes nothing but `quiet_`, so adopting existing
    // components twice does not duplicate records.
    if (bodies_.count(key)) return;
    auto b = std::make_unique<BodyRec>();
    b->key = key;
    b->id = comp.id();
    b->comp = &comp;
    b->object = comp.object();
    // A Bullet body needs a shape from the start, and the real one is not built yet. For a sphere
    // of radius 0.5 the inertia is 0.4 * mass * 0.25, so mass 10 gives 1 on each axis.
    b->placeholder = std::make_unique<btSphereShape>(0.5f);
    btVector3 inertia(0, 0, 0);
    b->placeholder->calculateLocalInertia(comp.mass_, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(comp.mass_, nullptr, b->placeholder.get(),
                                                  inertia);
    b->rb = std::make_unique<btRigidBody>(info);
    b->rb->setLinearVelocity(toBt(comp.velocity_));
    b->rb->setAngularVelocity(toBt(comp.angularVelocity_));
    // The tag sits inside the heap-allocated record, so its address stays valid when the owning
    // pointer moves into the map below.
    b->tag.body = b.get();
    b->tag.bodyKey = key;
    b->rb->setUserPointer(&b->tag);
    comp.sim_ = this;
    // The body is only queued here and enters the Bullet world later. The queues store keys rather
    // than pointers, so a record erased in the meantime leaves nothing dangling.
    markBody(*b);
    adopting_.push_back(key);
    bodies_.emplace(key, std::move(b));
    orderDirty_ = true;
}

void Simulation::bodyUnlive(RigidBody& comp) {
    uint64_t key = keyOf(comp.id());
    BodyRec* b = body(key);
    comp.sim_ = nullptr;
    if (!b) return;
    // The velocities are saved on the component because the Bullet body is about to be destroyed;
    // `bodyLive` starts the next one from them.
    comp.velocity_ = toGlm(b->rb->getLinearVelocity());
    comp.angularVelocity_ = toGlm(b->rb->getAngularVelocity());
    if (!b->dynamic || !finite(comp.velocity_)) comp.velocity_ = glm::vec3(0.0f);
    if (!finite(comp.angularVelocity_)) comp.angularVelocity_ = glm::vec3(0.0f);
    std::vector<Pair> ended;
    // Its colliders stay (if their objects stay active) but belong elsewhere from now on.
    for (auto& [k, c] : colliders_) {
        if (c->owner != b) continue;
        endPairsOf(k, ended);
        // The compound goes away with the body, so its members are left unplaced until they are
        // processed again. Posed colliders keep their own Bullet object.
        if (c->placement == Placement::Compound) c->placement = Placement::None;
        c->owner = nullptr;
        // Without a body key the broadphase filter treats the collider as static.
        c->tag.bodyKey = 0;
        markCollider(k);
    }
    if (b->inWorld) {
        // Neighbours are found through contact manifolds, which removal from the world discards,
        // so waking has to come first.
        wakeTouching(b->rb.get());
        dynamics_->removeRigidBody(b->rb.get());
    }
    bodies_.erase(key);
    orderDirty_ = true;
    // Exits are delivered last, once the record is gone and the colliders are queued, so that
    // whatever they trigger sees a consistent state.
    deliverEnded(ended);
}

void Simulation::colliderLive(Collider& comp) {
    quiet_ = false;
    uint64_t key = keyOf(comp.id());
    comp.sim_ = this;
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

void Simulation::colliderUnlive(Collider& comp) {
    uint64_t key = keyOf(comp.id());
    ColliderRec* rec = collider(key);
    if (!rec) return;
    // Tells a component that was disabled by itself from one whose object was deactivated or
    // destroyed. Only the first kind may linger.
    bool switchedOff = !comp.enabled() && comp.object().alive() && comp.object().activeInScene();
    if (switchedOff && rec->trigger && rec->placement == Placement::Posed) {
        bool occupied = false;
        for (auto& [k, p] : pairs_)
            if (k.a == key || k.b == key) {
                occupied = true;
                break;
            }
        if (occupied) {
            // The record, its pairs and the component's `sim_` all stay, so occupants remain
            // tracked and `colliderLive` can pick up the same record.
            rec->lingering = true;
            rec->tag.lingering = true;
            orderDirty_ = true;
            return;
        }
    }
    std::vector<Pair> ended;
    dropCollider(key, ended);
    deliverEnded(ended);
}

// Drops the record unconditionally, even a lingering one, since it holds a raw pointer to the
// component being removed.
void Simulation::colliderRemoved(Collider& comp) {
    std::vector<Pair> ended;
    dropCollider(keyOf(comp.id()), ended);
    deliverEnded(ended);
}

// Only queues the collider; its shape and placement are brought up to date at the next flush.
void Simulation::colliderChanged(Collider& comp) {
    if (collider(keyOf(comp.id()))) markCollider(keyOf(comp.id()));
}

void Simulation::bodyChanged(RigidBody& comp) {
    if (BodyRec* b = body(keyOf(comp.id()))) markBody(*b);
}

void Simulation::bodySettings(RigidBody& comp) {
    if (BodyRec* b = body(keyOf(comp.id()))) applySettings(*b);
}

btRigidBody* Simulation::simulated(const RigidBody& comp) const {
    auto it = bodies_.find(keyOf(comp.id()));
    return it == bodies_.end() ? nullptr : it->second->rb.get();
}

const BodyRec* Simulation::bodyRecord(const RigidBody& comp) const {
    auto it = bodies_.find(keyOf(comp.id()));
    return it == bodies_.end() ? nullptr : it->second.get();
}

void Simulation::warnNonFinite(RigidBody& comp, const char* what) {
    // One warning per component, whatever the quantity, so a script that sends NaN each frame does
    // not flood the log.
    if (comp.warnedNonFinite_) return;
    comp.warnedNonFinite_ = true;
    world_.log().line(
        fmt::format("physics: ignored a non-finite {} on '{}'", what, comp.object().name()));
}

// Pairs are ended and the Bullet side detached while the record is still whole; erasing it comes
// last. The caller delivers what is gathered in `ended`.
void Simulation::dropCollider(uint64_t key, std::vector<Pair>& ended) {
    ColliderRec* rec = collider(key);
    if (!rec) return;
    endPairsOf(key, ended);
    detach(*rec);
    // `waking_` holds raw pointers and is not rebuilt by `refreshOrder`, so the entry has to be
    // taken out by hand.
    if (rec->waking) waking_.erase(std::remove(waking_.begin(), waking_.end(), rec), waking_.end());
    if (rec->comp) rec->comp->sim_ = nullptr;
    colliders_.erase(key);
    orderDirty_ = true;
}

void Simulation::endPairsOf(uint64_t key, std::vector<Pair>& ended) {
    for (auto it = pairs_.begin(); it != pairs_.end();) {
        if (it->first.a == key || it->first.b == key) {
            // A pair whose beginning was never announced disappears silently, so no exit is
            // reported without a matching enter.
            if (it->second.announced) ended.push_back(std::move(it->second));
            it = pairs_.erase(it);
        } else {
            ++it;
        }
    }
}

// Takes a collider out of its body's compound or out of the Bullet world.
void Simulation::detach(ColliderRec& rec) {
    if (rec.placement == Placement::Compound && rec.owner) {
        auto& m = rec.owner->members;
        m.erase(std::remove(m.begin(), m.end(), &rec), m.end());
        // The compound still names the shape until the body is rebuilt.
        if (rec.shape) rec.owner->retired.push_back(std::move(rec.shape));
        // Rebuilding the body is what brings its compound back in line with `members`.
        markBody(*rec.owner);
    }
    if (rec.inWorld) {
        // A trigger holds nothing up, so its removal wakes nobody. A solid one may have had
        // sleeping bodies resting on it, which would otherwise hang in the air.
        if (!rec.trigger) wakeTouching(rec.cobj.get());
        dynamics_->removeCollisionObject(rec.cobj.get());
        rec.inWorld = false;
    }
    rec.cobj.reset();
    rec.placement = Placement::None;
    orderDirty_ = true;
}

// Goes through all manifolds and activates the other side of those that involve `obj`. Bullet
// ignores a plain activate() on static and kinematic objects. A manifold can exist with no contact
// points, so a near neighbour may be woken too.
void Simulation::wakeTouching(const btCollisionObject* obj) {
    int n = dispatcher_->getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
        const btCollisionObject* a = m->getBody0();
        const btCollisionObject* b = m->getBody1();
        if (a == obj) const_cast<btCollisionObject*>(b)->activate();
        if (b == obj) const_cast<btCollisionObject*>(a)->activate();
    }
}

// Does nothing when no change is pending, which keeps repeated pushes between steps cheap.
void Simulation::catchUp() {
    if (adopting_.empty() && dirtyColliders_.empty() && dirtyBodies_.empty()) return;
    flush(false);
}

// Prefers the orientation of the scene object, which may have turned since the last step, and
// falls back to Bullet's when that pose is not finite.
glm::quat Simulation::rotationNow(const BodyRec& b) const {
    Pose p = worldPose(b.object);
    if (p.finite()) return p.rotation;
    return glm::normalize(toGlm(b.rb->getWorldTransform().getRotation()));
}

// The inverse inertia in world axes for the body's orientation now.
glm::mat3 Simulation::inverseInertiaNow(const BodyRec& b) const {
    // Bullet stores the inverse inertia along the body's own axes; R * D * transpose(R) expresses
    // it in world axes. With a diagonal of (1,2,3) and a quarter turn about z, the world diagonal
    // becomes (2,1,3).
    glm::mat3 r = glm::mat3_cast(rotationNow(b));
    glm::vec3 inv = toGlm(b.rb->getInvInertiaDiagLocal());
    glm::mat3 diag(0.0f);
    for (int i = 0; i < 3; ++i) diag[i][i] = inv[i];
    return r * diag * glm::transpose(r);
}

void Simulation::addSpin(BodyRec& b, glm::vec3 angularImpulse) {
    btRigidBody& rb = *b.rb;
    // The change in spin is the inverse inertia times the impulse, then scaled per world axis by
    // the angular factor, so an axis with factor 0 gains nothing. It is computed here because
    // Bullet's own world tensor may belong to an older orientation.
    glm::vec3 dw = inverseInertiaNow(b) * angularImpulse * toGlm(rb.getAngularFactor());
    rb.setAngularVelocity(rb.getAngularVelocity() + toBt(dw));
}

glm::vec3 Simulation::worldCenterOfMass(const RigidBody& comp) {
    // Pending changes go first because a rebuild can alter the body's centre of mass.
    catchUp();
    BodyRec* b = body(keyOf(comp.id()));
    Pose p = worldPose(comp.object());
    // Without a record only a centre set explicitly on the component is known; otherwise the
    // object's origin stands in.
    glm::vec3 com = b ? b->com : (comp.comFixed_ ? comp.com_ : glm::vec3(0.0f));
    if (p.finite() || !b) return p.position + p.rotation * com;
    return toGlm(b->rb->getCenterOfMassPosition());
}

void Simulation::push(RigidBody& comp, glm::vec3 force, const glm::vec3* worldPoint,
                      ForceMode mode) {
    catchUp();
    BodyRec* b = body(keyOf(comp.id()));
    if (!b) return;
    btRigidBody& rb = *b->rb;
    // Turns the two mass-independent modes into a force or impulse, which Bullet divides by the
    // mass again: an acceleration of 3 on mass 2 becomes a force of 6.
    if (mode == ForceMode::Acceleration || mode == ForceMode::VelocityChange) force *= comp.mass_;
    glm::vec3 torque(0.0f);
    if (worldPoint) {
        glm::vec3 rel = *worldPoint - worldCenterOfMass(comp);
        // The limit is on the squared distance, so a point within about 1e-6 of the centre counts
        // as central and rounding causes no stray spin.
        if (glm::dot(rel, rel) > 1e-12f) torque = glm::cross(rel, force);
    }
    // Forces and torques accumulate in Bullet until the next step integrates them, while impulses
    // alter the velocity at once.
    if (mode == ForceMode::Force || mode == ForceMode::Acceleration) {
        rb.applyCentralForce(toBt(force));
        if (worldPoint) rb.applyTorque(toBt(torque));
    } else {
        rb.applyCentralImpulse(toBt(force));
        if (worldPoint) addSpin(*b, torque);
    }
    // A sleeping body is not integrated, so without this the push would have no visible effect.
    rb.activate();
}

void Simulation::twist(RigidBody& comp, glm::vec3 torque, ForceMode mode) {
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
            glm::vec3 local = glm::transpose(r) * torque;
            glm::vec3 inv = toGlm(rb.getInvInertiaDiagLocal());
            // Dividing by the inverse inertia multiplies by the inertia: with an inverse of 0.5,
            // an acceleration of 3 needs a torque of 6. An inverse of 0 would divide by zero, so
            // that axis gets no torque.
            for (int i = 0; i < 3; ++i) local[i] = inv[i] > 0 ? local[i] / inv[i] : 0.0f;
            rb.applyTorque(toBt(r * local));
            break;
        }
        case ForceMode::Impulse:
            addSpin(*b, torque);
            break;
        case ForceMode::VelocityChange:
            // The value is already a change in angular velocity, so inertia does not enter.
            rb.setAngularVelocity(rb.getAngularVelocity() + toBt(torque));
            break;
    }
    rb.activate();
}

void Simulation::teleport(RigidBody& comp, bool clearVelocity) {
    if (clearVelocity) {
        // The component's copies are cleared even without a record, because `bodyLive` would
        // otherwise start the body with the old motion.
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
    // A non-finite pose never reaches Bullet: the body stays at its last transform, though any
    // requested clearing of velocities has already happened.
    if (!p.finite()) return;
    btTransform t = bodyTransform(p, b->com);
    b->rb->setWorldTransform(t);
    // The interpolation transform moves along, so Bullet does not take the jump for motion from
    // the old place.
    b->rb->setInterpolationWorldTransform(t);
    // The world inertia tensor depends on the orientation, and setting the transform does not
    // refresh it.
    b->rb->updateInertiaTensor();
    // The new pose is recorded as already applied and as the last good one.
    b->lastPose = p;
    b->lastGood = t;
    if (b->inWorld) {
        // Automatic box updates are off for inactive objects, so the box is refreshed here;
        // otherwise the broadphase could keep finding the body at its old place.
        dynamics_->updateSingleAabb(b->rb.get());
        // The forced form also wakes a kinematic body, which a plain activate() would leave alone.
        b->rb->activate(true);
    }
}

}  // namespace engine::physics
