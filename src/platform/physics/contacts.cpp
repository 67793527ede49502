// The step: poses in, simulation, poses out, then contact and trigger events.

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/core/moves.h"
#include "platform/physics/simulation.h"
#include "platform/profile.h"

namespace engine::physics {

namespace {

constexpr float kTouch = 0.01f;  // a pair touches within this distance

}  // namespace

// Logs once per spell of bad poses: the caller's flag stays set until syncBody or syncPosed next
// reads a changed, finite pose and clears it. Position and rotation are put back, but the scale is
// left as it is. If the stored pose is not finite either, the object is not touched.
void Simulation::restoreObject(Object o, const Pose& good, bool& warned, const char* what) {
    if (!warned)
        world_.log().line(
            fmt::format("physics: {} '{}' had a non-finite pose; put back to its "
                        "last good pose",
                        what, o.name()));
    warned = true;
    if (good.finite()) {
        o.setPosition(good.position);
        o.setRotation(good.rotation);
    }
}

// Finds changes below a body that no component call announced, such as a child object being moved
// or given another parent. It marks what it finds and leaves the work to the flush that follows in
// step, so it has to run before that flush.
void Simulation::detectStructure() {
    refreshOrder();
    // A switched-off trigger whose object went inactive ends what it still tracked.
    if (!lingering_.empty()) {
        std::vector<Pair> ended;
        std::vector<uint64_t> gone;
        for (ColliderRec* c : lingering_)
            if (!c->object.alive() || !c->object.activeInScene()) gone.push_back(c->key);
        for (uint64_t k : gone) dropCollider(k, ended);
        deliverEnded(ended);
        // The lists hold raw record pointers, and both the drops and the scripts just called can
        // change the records, so the lists are renewed before the loop below walks them.
        refreshOrder();
    }
    for (BodyRec* b : bodyOrder_) {
        for (ColliderRec* m : b->members) {
            if (!m->onDescendant) continue;
            uint64_t sig = 0;
            // The two outcomes need different repairs. When the body is no longer above the
            // collider, the collider must look for an owner again; when it still is but the local
            // poses between them differ from the stored signature, the body's shape and centre of
            // mass are out of date.
            if (!chainSignature(m->object, b->object, sig))
                markCollider(m->key);
            else if (sig != m->relSig)
                markBody(*b);
        }
    }
}

// Narrows the work to the records whose pose may differ, then hands them to syncBody and
// syncPosed. After a change of order it looks at everything and rebuilds the lookup tables; in
// other steps it uses those tables to get from a moved object to the records on and under it.
void Simulation::syncPoses() {
    // What to look at: everything after the order changed, else the bodies and posed
    // colliders on or under an object that moved, and those that were out of the world.
    std::vector<ObjectId>& moved = scratch_.moved;
    takeMovedObjects(world_, moved);
    std::vector<BodyRec*>& bodies = scratch_.bodies;
    std::vector<ColliderRec*>& posed = scratch_.posed;
    bodies.clear();
    posed.clear();
    // A new parent shifts records from one branch to another, so the counts that steer the walk
    // would send it past a branch that now holds something. When the order is fresh the counts are
    // renewed at the end of that branch instead.
    if (!posedFresh_ && reparentings(world_) != countedVersion_) countSynced();
    if (posedFresh_) {
        posedFresh_ = false;
        syncSlot_.clear();
        syncAt_.clear();
        staleBodies_.clear();
        stale_.clear();
        // Returns the entry for an object, making one on first use. The reference is used at once,
        // because a later call can grow syncAt_ and move its contents.
        auto at = [&](ObjectId id) -> SyncedOn& {
            // Slots go by object index, with -1 for no entry. If the first body sits on index 7,
            // the table grows to eight places and place 7 gets slot 0; a collider on that same
            // object then shares slot 0.
            if (id.index >= syncSlot_.size()) syncSlot_.resize(id.index + 1, -1);
            int32_t& slot = syncSlot_[id.index];
            if (slot < 0) {
                slot = static_cast<int32_t>(syncAt_.size());
                syncAt_.emplace_back();
            }
            return syncAt_[static_cast<size_t>(slot)];
        };
        for (size_t i = 0; i < bodyOrder_.size(); ++i) {
            BodyRec* b = bodyOrder_[i];
            b->order = i;
            b->stale = false;
            at(b->object.id()).bodies.push_back(b);
        }
        for (size_t i = 0; i < posedOrder_.size(); ++i) {
            ColliderRec* c = posedOrder_[i];
            c->order = i;
            c->stale = false;
            at(c->object.id()).posed.push_back(c);
        }
        // These copies are already in order and free of duplicates, so this branch needs no
        // sorting.
        bodies = bodyOrder_;
        posed = posedOrder_;
        countSynced();
    } else if (!moved.empty() || !stale_.empty() || !staleBodies_.empty()) {
        // Swapping empties the waiting list, and the flags are cleared with it, so that syncBody
        // can queue a body again if it is still out of the world.
        bodies.swap(staleBodies_);
        for (BodyRec* b : bodies) b->stale = false;
        posed.swap(stale_);
        for (ColliderRec* c : posed) c->stale = false;
        // Down from each moved object, only into branches that hold something synced.
        auto holds = [&](ObjectId id) {
            return id.index < syncBelow_.size() && syncBelow_[id.index] > 0;
        };
        auto& walk = scratch_.walk;
        walk.clear();
        // A removed object has no children and matches no record: no need to ask.
        for (ObjectId id : moved)
            if (holds(id)) walk.emplace_back(id, turnedOnly(world_, id));
        // A depth-first walk with its own stack. An object can come up twice, once as moved itself
        // and once below a moved parent; the duplicates this yields are removed after sorting.
        while (!walk.empty()) {
            auto [id, turning] = walk.back();
            walk.pop_back();
            if (id.index < syncSlot_.size() && syncSlot_[id.index] >= 0) {
                const SyncedOn& on = syncAt_[static_cast<size_t>(syncSlot_[id.index])];
                // The slot was found by index alone, and an index can be reused, so the full id
                // decides whether the record belongs to this object.
                for (BodyRec* b : on.bodies)
                    if (b->object.id() == id) bodies.push_back(b);
                for (ColliderRec* c : on.posed) {
                    if (c->object.id() != id) continue;
                    posed.push_back(c);
                    // The first visit in a step sets the flag and later visits can only lower it.
                    // A sphere that turned under a parent that moved is reached once with true and
                    // once with false, ends at false, and so has its full pose read.
                    if (c->reachedIn != stepNo_) {
                        c->reachedIn = stepNo_;
                        c->reachedTurning = turning;
                    } else {
                        c->reachedTurning = c->reachedTurning && turning;
                    }
                }
            }
            // What sits under a moved object may have moved whichever way it moved.
            for (ObjectId k : childrenOf(world_, id))
                if (holds(k)) walk.emplace_back(k, false);
        }
        // Usually already in order: scripts move things in the order they were made.
        auto byOrder = [](const auto* x, const auto* y) { return x->order < y->order; };
        // Sorting by the place in the full list gives the same order as a full pass would, and it
        // puts duplicates side by side, which unique depends on.
        if (!std::is_sorted(bodies.begin(), bodies.end(), byOrder))
            std::sort(bodies.begin(), bodies.end(), byOrder);
        bodies.erase(std::unique(bodies.begin(), bodies.end()), bodies.end());
        if (!std::is_sorted(posed.begin(), posed.end(), byOrder))
            std::sort(posed.begin(), posed.end(), byOrder);
        posed.erase(std::unique(posed.begin(), posed.end()), posed.end());
    }
    // Bodies go first, because syncBody can put an object back to its last good pose and colliders
    // beneath it should read the corrected pose.
    for (BodyRec* b : bodies) syncBody(*b);
    bool rebuilt = false;
    for (ColliderRec* c : posed)
        if (syncPosed(*c)) rebuilt = true;
    wakeMoved();
    if (rebuilt) orderDirty_ = true;
}

// Wakes what touches the solid posed colliders moved since the last call, in one pass over
// the contact manifolds rather than one pass per collider.
void Simulation::wakeMoved() {
    if (waking_.empty()) return;
    int n = dispatcher_->getNumManifolds();
    // The manifolds still describe the last collision pass, so they tell what rested on a collider
    // before it was moved.
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
        auto* a = const_cast<btCollisionObject*>(m->getBody0());
        auto* b = const_cast<btCollisionObject*>(m->getBody1());
        const SimTag* ta = tagOf(a);
        const SimTag* tb = tagOf(b);
        if (ta && ta->collider && ta->collider->waking) b->activate();
        if (tb && tb->collider && tb->collider->waking) a->activate();
    }
    // The flags are lowered after the whole pass, since one collider can appear in several
    // manifolds.
    for (ColliderRec* c : waking_) c->waking = false;
    waking_.clear();
}

// For every object, how many synced bodies and posed colliders sit on it or under it. New
// objects hold none until one goes live (which renews the order); a reused index may keep a
// count for a while, which costs a look and nothing else.
void Simulation::countSynced() {
    // The version is noted so that syncPoses counts again only after parents have changed.
    countedVersion_ = reparentings(world_);
    std::fill(syncBelow_.begin(), syncBelow_.end(), 0u);
    auto count = [&](Object o) {
        // Each record adds one to its own object and to every ancestor. A body on a wheel below a
        // car below a root raises all three counts, so the walk can go down from any of them and
        // reach it.
        for (; o.alive(); o = o.parent()) {
            if (o.id().index >= syncBelow_.size()) syncBelow_.resize(o.id().index + 1, 0u);
            ++syncBelow_[o.id().index];
        }
    };
    for (BodyRec* b : bodyOrder_) count(b->object);
    for (ColliderRec* c : posedOrder_) count(c->object);
}

// Carries a pose set from outside into Bullet. Most calls end at the comparison with lastPose;
// writeBack stores the pose it wrote there, so the simulation's own motion is not mistaken for a
// move by a script.
void Simulation::syncBody(BodyRec& body) {
    BodyRec* b = &body;
    if (!b->inWorld) {
        // A body out of the world cannot take a pose yet, so it waits for the next pass. The flag
        // keeps it from being queued twice.
        if (!b->stale) {
            b->stale = true;
            staleBodies_.push_back(b);
        }
        return;
    }
    Pose p = worldPose(b->object);
    if (p == b->lastPose) return;
    if (!p.finite()) {
        restoreObject(b->object, b->lastPose, b->warned, "body");
        return;
    }
    b->warned = false;
    // A new scale changes the size of the shapes as well as where they sit, so moving the body
    // would not do.
    if (p.scale != b->lastPose.scale) {
        rebuildBody(*b);
        return;
    }
    btTransform t = bodyTransform(p, b->com);
    b->rb->setWorldTransform(t);
    // A dynamic body takes the pose as a jump: both transforms are set, so no speed is read from
    // the difference. A kinematic body keeps its old interpolation transform, because Bullet works
    // out its velocity from the distance between the two.
    if (b->dynamic) {
        b->rb->setInterpolationWorldTransform(t);
        b->rb->updateInertiaTensor();  // torques this step turn it about its new axes
        b->rb->activate(true);
    }
    b->lastPose = p;
    b->lastGood = t;
}

// Returns true when the collision object was built again, which makes syncPoses renew the order. A
// collider that has a shape but is out of the world is queued for the next pass, while one without
// a shape goes on and may get built.
bool Simulation::syncPosed(ColliderRec& rec) {
    ColliderRec* c = &rec;
    if (!c->inWorld && c->shape) {
        if (!c->stale) {
            c->stale = true;
            stale_.push_back(c);
        }
        return false;
    }
    // A centred sphere whose own object only turned, under ancestors that did not move:
    // where it is and what it touches stay as they were, so only the rotation is read.
    if (c->turnsFreely && c->reachedIn == stepNo_ && c->reachedTurning && c->cobj) {
        glm::quat q;
        // A failed or non-finite reading falls through to the full path below, which knows how to
        // restore the object.
        if (readWorldRotation(world_, c->object.id(), q) && physics::finite(q)) {
            if (q == c->lastPose.rotation) return false;
            c->warned = false;
            // Solid colliders are queued for wakeMoved, since what rests on them must feel the
            // change. A trigger pushes nothing, so it wakes nothing.
            if (!c->trigger && !c->waking) {
                c->waking = true;
                waking_.push_back(c);
            }
            c->lastPose.rotation = q;
            return false;
        }
    }
    Pose p = worldPose(c->object);
    if (p == c->lastPose) return false;
    if (!p.finite()) {
        restoreObject(c->object, c->lastPose, c->warned, "collider");
        return false;
    }
    c->warned = false;
    // The chain is a hash of the ancestors' ids. Marking here is what gives the second flush in
    // step its work.
    if (p.chain != c->lastPose.chain) markCollider(c->key);  // maybe a new owner
    if (p.scale != c->lastPose.scale || !c->cobj) {
        wakeMoved();  // before the rebuild changes what touches what
        buildPosed(*c);
        return true;
    }
    // Only turned about its own centre: a centred sphere is where and what it was.
    bool turnedOnly = c->turnsFreely && p.position == c->lastPose.position;
    if (!turnedOnly) {
        // The centre is given in the object's own units, so it is scaled, then turned, then moved.
        // With centre (0, 1, 0), scale 2, no turn and position (3, 0, 0) the shape lands at (3, 2,
        // 0).
        c->cobj->setWorldTransform(
            btTransform(toBt(p.rotation), toBt(p.position + p.rotation * (p.scale * c->center))));
        dynamics_->updateSingleAabb(c->cobj.get());
    }
    if (!c->trigger && !c->waking) {
        c->waking = true;
        waking_.push_back(c);
    }
    c->lastPose = p;
    return false;
}

// Copies results from Bullet to the objects for awake dynamic bodies. Kinematic bodies are skipped
// because there the object leads and Bullet follows.
void Simulation::writeBack() {
    for (BodyRec* b : bodyOrder_) {
        if (!b->inWorld || !b->dynamic) continue;
        btRigidBody& rb = *b->rb;
        if (!rb.isActive()) continue;
        const btTransform& t = rb.getWorldTransform();
        // One bad number would spread to whatever the body touches, so the body goes back to its
        // last good transform with no velocity and no pending forces. The object is restored with
        // it, and lastPose is read again so that both sides agree.
        if (!finiteT(t) || !finiteV(rb.getLinearVelocity()) || !finiteV(rb.getAngularVelocity())) {
            rb.setWorldTransform(b->lastGood);
            rb.setInterpolationWorldTransform(b->lastGood);
            rb.setLinearVelocity(btVector3(0, 0, 0));
            rb.setAngularVelocity(btVector3(0, 0, 0));
            rb.clearForces();
            restoreObject(b->object, b->lastPose, b->warned, "body");
            b->lastPose = worldPose(b->object);
            continue;
        }
        b->lastGood = t;
        glm::quat q = glm::normalize(toGlm(t.getRotation()));
        // Bullet's origin is the centre of mass, not the object's origin. With com (0, 1, 0), no
        // turn and a Bullet origin of (0, 5, 0), the object goes to (0, 4, 0).
        glm::vec3 pos = toGlm(t.getOrigin()) - q * b->com;
        b->object.setPosition(pos);
        b->object.setRotation(q);
        // Reading the pose back stores exactly what the next worldPose call will compute, rounding
        // included. Keeping pos and q instead could make syncBody see a tiny move and wake the
        // body each step.
        b->lastPose = worldPose(b->object);
    }
}

// Finds which collider a contact belongs to. A posed collider answers for itself, a body with one
// plain shape has one candidate, and a compound uses the child index, which gives null when it is
// out of range.
ColliderRec* Simulation::colliderAt(const SimTag& tag, int index) const {
    if (tag.collider) return tag.collider;
    if (!tag.body) return nullptr;
    const auto& m = tag.body->members;
    if (m.empty()) return nullptr;
    if (!tag.body->useCompound) return m[0];
    if (index < 0 || index >= int(m.size())) return nullptr;
    return m[size_t(index)];
}

glm::vec3 Simulation::velocityAt(const SimTag& tag, const ColliderRec* c, glm::vec3 point) const {
    // A posed collider with an owner counts as moving with that body, although it is a separate
    // collision object. Without a body in the world the answer is zero.
    const BodyRec* b = tag.body ? tag.body : (c ? c->owner : nullptr);
    if (!b || !b->inWorld) return glm::vec3(0.0f);
    const btRigidBody& rb = *b->rb;
    return toGlm(rb.getVelocityInLocalPoint(toBt(point) - rb.getCenterOfMassPosition()));
}

// Turns Bullet's manifolds into lasting pairs. A pair touched now is stamped with the step number;
// a pair with an older stamp has ended. New pairs go into begins and ended ones into exits, and
// step calls the scripts later.
void Simulation::collectEvents(std::vector<Pair>& exits, std::vector<PairKey>& begins) {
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
            // Bullet keeps manifold points for shapes that are still slightly apart, so having a
            // point does not yet mean touching.
            if (pt.getDistance() >= kTouch) continue;
            ColliderRec* ca = colliderAt(*ta, pt.m_index0);
            ColliderRec* cb = colliderAt(*tb, pt.m_index1);
            if (!ca || !cb || ca == cb) continue;
            // The smaller key goes first, so the order in which Bullet lists the two objects does
            // not matter. Keys 9 and 4 give the pair {4, 9} either way round.
            bool swap = ca->key > cb->key;
            PairKey key{swap ? cb->key : ca->key, swap ? ca->key : cb->key};
            auto it = pairs_.find(key);
            if (it == pairs_.end()) {
                if (ca->lingering || cb->lingering) continue;  // a volume that is off
                // A trigger pair needs a body on one side at least, and a kinematic one will do. A
                // solid pair needs a dynamic body.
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
                // The first touching point of a pair in a step supplies its values, and further
                // points are passed over.
                continue;
            }
            // A lasting pair gets fresh values each step, so an exit reports the last step in
            // which the two still touched.
            Pair& p = it->second;
            p.seen = stepNo_;
            glm::vec3 a = toGlm(pt.getPositionWorldOnA());
            glm::vec3 b = toGlm(pt.getPositionWorldOnB());
            p.point = 0.5f * (a + b);
            glm::vec3 normalOnB = toGlm(pt.m_normalWorldOnB);  // from B towards A
            glm::vec3 rel = velocityAt(*ta, ca, p.point) - velocityAt(*tb, cb, p.point);
            // Turned to match the key order: the normal points from side 1 towards side 0, and the
            // relative velocity is that of side 0 minus that of side 1.
            p.normal = swap ? -normalOnB : normalOnB;
            p.relative = swap ? -rel : rel;
        }
    }
    for (auto it = pairs_.begin(); it != pairs_.end();) {
        if (it->second.seen != stepNo_) {
            // A pair that scripts were never told about leaves silently, so no exit arrives
            // without its enter.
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
        // This list is only there to satisfy the call: the colliders dropped here have no pairs
        // left to end.
        std::vector<Pair> none;
        for (uint64_t k : empty) dropCollider(k, none);
    }
    // Sorting by key makes the order of events independent of the order in which Bullet keeps its
    // manifolds.
    std::sort(exits.begin(), exits.end(),
              [](const Pair& x, const Pair& y) { return x.key < y.key; });
    std::sort(begins.begin(), begins.end());
}

void Simulation::step(double dt) {
    FrameProfile* profile = frameProfile(world_);
    // Held in an optional so that this timer can be stopped while Bullet runs and started again
    // afterwards; the two sections then do not count the same time twice.
    std::optional<ProfileTimer> ours(std::in_place, profile, ProfileSection::Physics);
    stepDt_ = float(dt);
    ++stepNo_;
    detectStructure();
    flush();
    syncPoses();
    flush();  // re-owned colliders noticed while syncing
    ours.reset();
    {
        ProfileTimer bullet(profile, ProfileSection::Bullet);
        // With zero substeps Bullet advances once by dt and keeps no left-over time of its own.
        dynamics_->stepSimulation(btScalar(dt), 0, btScalar(dt));
    }
    ours.emplace(profile, ProfileSection::Physics);
    writeBack();
    std::vector<Pair> exits;
    std::vector<PairKey> begins;
    collectEvents(exits, begins);
    refreshOrder();
    // Exits go out before enters.
    for (const Pair& p : exits) deliver(p, false);
    for (const PairKey& k : begins) {
        // A script called a moment ago may have ended this pair, so it is looked up again by key
        // rather than held by reference.
        auto it = pairs_.find(k);
        if (it == pairs_.end() || it->second.announced) continue;
        // Set before the scripts run: if one of them removes a collider in its enter handler, the
        // pair already counts as announced and its exit is reported.
        it->second.announced = true;
        Pair copy = it->second;
        deliver(copy, true);
    }
}

void Simulation::deliverEnded(std::vector<Pair>& ended) {
    if (ended.empty()) return;
    std::sort(ended.begin(), ended.end(),
              [](const Pair& x, const Pair& y) { return x.key < y.key; });
    std::vector<Pair> list;
    // The list is taken over before any script runs, so the caller's list is empty while handlers
    // work.
    list.swap(ended);
    for (const Pair& p : list) deliver(p, false);
}

// Tells both sides of a pair. On each side the collider's object hears first, then the body's
// object when that is a different one.
void Simulation::deliver(const Pair& pair, bool begin) {
    if (quiet_) return;
    for (int s = 0; s < 2; ++s) {
        const Side& self = pair.side[s];
        const Side& other = pair.side[1 - s];
        Object targets[2] = {self.object, Object()};
        if (self.body.alive() && self.body.id() != self.object.id()) targets[1] = self.body;
        Collision col;
        col.other = other.object;
        col.otherBody = other.body.alive() ? other.body : other.object;
        col.point = pair.point;
        // The stored normal points towards side 0, so it is flipped for side 1 and each receiver
        // gets a normal pointing towards itself.
        col.normal = s == 0 ? pair.normal : -pair.normal;
        col.relativeVelocity = s == 0 ? pair.relative : -pair.relative;
        for (Object target : targets) {
            if (!activeNow(target)) continue;
            // The ids are copied because a handler may add or remove components. Each one is then
            // looked up again, and one that is gone is skipped by the cast.
            std::vector<ComponentId> ids(target.componentIds().begin(),
                                         target.componentIds().end());
            for (ComponentId id : ids) {
                auto* script = dynamic_cast<Script*>(world_.componentAt(id));
                if (!script) continue;
                // An earlier handler may have switched the target off, in which case its remaining
                // scripts hear nothing.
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

}  // namespace engine::physics
