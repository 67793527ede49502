// The step: poses in, simulation, poses out, then contact and trigger events.

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "platform/physics/simulation.h"

namespace engine::physics {

namespace {

constexpr float kTouch = 0.01f;  // a pair touches within this distance

}  // namespace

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

void Simulation::syncPoses() {
    for (BodyRec* b : bodyOrder_) {
        if (!b->inWorld) continue;
        Pose p = worldPose(b->object);
        if (p == b->lastPose) continue;
        if (!p.finite()) {
            restoreObject(b->object, b->lastPose, b->warned, "body");
            continue;
        }
        b->warned = false;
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
        dynamics_->updateSingleAabb(c->cobj.get());
        if (!c->trigger) wakeTouching(c->cobj.get());
        c->lastPose = p;
    }
    if (rebuilt) orderDirty_ = true;
}

void Simulation::writeBack() {
    for (BodyRec* b : bodyOrder_) {
        if (!b->inWorld || !b->dynamic) continue;
        btRigidBody& rb = *b->rb;
        if (!rb.isActive()) continue;
        const btTransform& t = rb.getWorldTransform();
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
        glm::vec3 pos = toGlm(t.getOrigin()) - q * b->com;
        b->object.setPosition(pos);
        b->object.setRotation(q);
        b->lastPose = worldPose(b->object);
    }
}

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
    const BodyRec* b = tag.body ? tag.body : (c ? c->owner : nullptr);
    if (!b || !b->inWorld) return glm::vec3(0.0f);
    const btRigidBody& rb = *b->rb;
    return toGlm(rb.getVelocityInLocalPoint(toBt(point) - rb.getCenterOfMassPosition()));
}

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
            if (pt.getDistance() >= kTouch) continue;
            ColliderRec* ca = colliderAt(*ta, pt.m_index0);
            ColliderRec* cb = colliderAt(*tb, pt.m_index1);
            if (!ca || !cb || ca == cb) continue;
            bool swap = ca->key > cb->key;
            PairKey key{swap ? cb->key : ca->key, swap ? ca->key : cb->key};
            auto it = pairs_.find(key);
            if (it == pairs_.end()) {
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

void Simulation::step(double dt) {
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
        Pair copy = it->second;
        deliver(copy, true);
    }
}

void Simulation::deliverEnded(std::vector<Pair>& ended) {
    if (ended.empty()) return;
    std::sort(ended.begin(), ended.end(),
              [](const Pair& x, const Pair& y) { return x.key < y.key; });
    std::vector<Pair> list;
    list.swap(ended);
    for (const Pair& p : list) deliver(p, false);
}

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

}  // namespace engine::physics
