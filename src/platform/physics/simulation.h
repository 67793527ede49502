// Private to the physics layer: the Bullet world behind PhysicsWorld and the records that
// tie bodies and colliders to Bullet objects.
#pragma once

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <btBulletDynamicsCommon.h>

#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/physics.h"

namespace engine::physics {

inline btVector3 toBt(glm::vec3 v) {
    return btVector3(v.x, v.y, v.z);
}
inline glm::vec3 toGlm(const btVector3& v) {
    return glm::vec3(v.x(), v.y(), v.z());
}
inline btQuaternion toBt(glm::quat q) {
    return btQuaternion(q.x, q.y, q.z, q.w);
}
inline glm::quat toGlm(const btQuaternion& q) {
    return glm::quat(q.w(), q.x(), q.y(), q.z());
}

inline bool finite(glm::vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
inline bool finite(glm::quat q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// An object's world pose as this layer reads it; `chain` identifies its ancestors so that
// re-parenting is noticed.
struct Pose {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 scale{1.0f};
    uint64_t chain = 0;
    bool operator==(const Pose& o) const {
        return position == o.position && rotation == o.rotation && scale == o.scale &&
               chain == o.chain;
    }
    bool finite() const {
        return physics::finite(position) && physics::finite(rotation) && physics::finite(scale);
    }
};
Pose worldPose(Object o);

// Component ids as map keys, ordered by slot so that iteration follows creation order.
inline uint64_t keyOf(ComponentId id) {
    return (uint64_t(id.index) << 32) | id.gen;
}

struct BodyRec;
struct ColliderRec;

// What a Bullet collision object's user pointer leads to.
struct SimTag {
    BodyRec* body = nullptr;          // the object is this body's own (compound) object
    ColliderRec* collider = nullptr;  // the object is this collider's own posed object
    uint64_t bodyKey = 0;             // the owning body, 0 for static
    bool trigger = false;
    bool dynamic = false;  // a non-kinematic body's own object
    bool empty = false;    // a body with no shape of its own: collides with nothing
    bool lingering = false;
};

enum class Placement { None, Compound, Posed };

struct ColliderRec {
    uint64_t key = 0;
    ComponentId id{};
    Collider* comp = nullptr;  // valid while the record exists (dropped on removal)
    Object object;
    bool trigger = false;
    bool mesh = false;
    bool lingering = false;  // switched-off trigger still tracking its occupants
    bool warned = false;
    BodyRec* owner = nullptr;
    Placement placement = Placement::None;
    glm::vec3 center{0.0f};
    // A sphere centred on its object's origin: turning it about that point changes neither
    // its box nor its contacts, so a move that only turns it leaves Bullet's copy alone.
    bool turnsFreely = false;
    float volume = 0.0f;
    glm::vec3 shapeScale{1.0f};
    std::unique_ptr<btCollisionShape> shape;
    std::vector<btScalar> meshVertices;
    std::vector<int> meshIndices;
    std::unique_ptr<btTriangleIndexVertexArray> meshArray;
    std::unique_ptr<btTriangleInfoMap> edgeInfo;  // smooths contacts on shared edges
    std::unique_ptr<btCollisionObject> cobj;      // posed colliders only
    bool inWorld = false;
    SimTag tag;
    Pose lastPose;       // posed: the object's pose last applied
    size_t order = 0;    // place in the posed order
    bool stale = false;  // moved while out of the world: looked at again each step
    // Compound members on a descendant of the body object: their local chain up to it.
    bool onDescendant = false;
    uint64_t relSig = 0;
    bool waking = false;  // moved this step: what touches it wakes (in waking_)
    // The step in which the moved-branch walk last reached it, and whether each way it was
    // reached then was its own object turning alone.
    uint64_t reachedIn = 0;
    bool reachedTurning = false;
};

struct BodyRec {
    uint64_t key = 0;
    ComponentId id{};
    RigidBody* comp = nullptr;
    Object object;
    std::unique_ptr<btRigidBody> rb;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btSphereShape> placeholder;
    std::vector<std::unique_ptr<btCollisionShape>> retired;  // shapes the compound still names
    std::vector<ColliderRec*> members;                       // compound children, in child order
    bool useCompound = false;
    bool inWorld = false;
    bool dynamic = true;  // as simulated now
    glm::vec3 com{0.0f};  // metres along the object's axes
    Pose lastPose;
    btTransform lastGood = btTransform::getIdentity();
    bool warned = false;
    SimTag tag;
    size_t order = 0;    // place in the body order
    bool stale = false;  // moved while out of the world: looked at again each step
};

struct Side {
    uint64_t collider = 0;
    Object object;  // the collider's object
    Object body;    // the owning body's object; missing for static colliders
};

struct PairKey {
    uint64_t a = 0, b = 0;
    bool operator==(const PairKey&) const = default;
    bool operator<(const PairKey& o) const { return a != o.a ? a < o.a : b < o.b; }
};
struct PairKeyHash {
    size_t operator()(const PairKey& k) const {
        return std::hash<uint64_t>()(k.a * 0x9E3779B97F4A7C15ull ^ k.b);
    }
};

struct Pair {
    PairKey key;
    Side side[2];
    bool trigger = false;
    bool announced = false;
    uint64_t seen = 0;
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};    // towards side 0
    glm::vec3 relative{0.0f};  // side 0 minus side 1
};

// Helpers shared by the simulation's files (simulation, shapes, contacts, raycast).

// Local poses from `o` up to (not including) `stop`; false when `stop` is not an ancestor.
bool chainSignature(Object o, Object stop, uint64_t& sig);
bool finiteT(const btTransform& t);
bool finiteV(const btVector3& v);
const SimTag* tagOf(const btCollisionObject* o);
// Active, and not inside a tree that is being switched off right now.
bool activeNow(Object o);
btTransform bodyTransform(const Pose& p, glm::vec3 com);

class FilterCallback : public btOverlapFilterCallback {
  public:
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
};

class Simulation {
  public:
    explicit Simulation(World& world);
    ~Simulation();
    Simulation(const Simulation&) = delete;
    Simulation& operator=(const Simulation&) = delete;

    World& world() { return world_; }
    void adoptExisting();

    // Component lifecycle.
    void bodyLive(RigidBody& body);
    void bodyUnlive(RigidBody& body);
    void colliderLive(Collider& collider);
    void colliderUnlive(Collider& collider);
    void colliderRemoved(Collider& collider);
    void colliderChanged(Collider& collider);
    void bodyChanged(RigidBody& body);   // needs a rebuild (mass, kinematic, centre of mass)
    void bodySettings(RigidBody& body);  // drag, gravity, sleep, rotation freeze
    btRigidBody* simulated(const RigidBody& body) const;
    const BodyRec* bodyRecord(const RigidBody& body) const;
    void teleport(RigidBody& body, bool clearVelocity);
    void warnNonFinite(RigidBody& body, const char* what);

    // Forces and centres of mass between steps. A script may push a body that has not been
    // stepped since it was loaded, re-activated or teleported: pending bodies and colliders
    // are brought in first (what that ends is reported at the next step), and lever arms are
    // measured from the object's pose now, not from where the simulation last had it.
    void catchUp();
    glm::vec3 worldCenterOfMass(const RigidBody& body);
    void push(RigidBody& body, glm::vec3 force, const glm::vec3* worldPoint, ForceMode mode);
    void twist(RigidBody& body, glm::vec3 torque, ForceMode mode);

    void step(double dt);
    // The Bullet world itself, for measuring its own step against ours.
    btDiscreteDynamicsWorld& bulletWorld() { return *dynamics_; }
    void sceneUnloading() {
        quiet_ = true;
        deferredEnded_.clear();
    }
    std::optional<RayHit> raycast(glm::vec3 origin, glm::vec3 direction, float maxDistance,
                                  bool hitTriggers);
    glm::vec3 gravity() const { return gravity_; }
    void setGravity(glm::vec3 g);

    // Applies every pending change; `report` false keeps the pairs it ends for the next one.
    void flush(bool report = true);

  private:
    ColliderRec* collider(uint64_t key);
    BodyRec* body(uint64_t key);
    BodyRec* findOwner(const ColliderRec& rec);
    void markCollider(uint64_t key) { dirtyColliders_.push_back(key); }
    void markBody(BodyRec& b) { dirtyBodies_.push_back(b.key); }
    void processCollider(ColliderRec& rec, std::vector<Pair>& ended);
    void detach(ColliderRec& rec);
    void buildShape(ColliderRec& rec, glm::vec3 scale);
    void buildPosed(ColliderRec& rec);
    void rebuildBody(BodyRec& b);
    void applySettings(BodyRec& b);
    void dropCollider(uint64_t key, std::vector<Pair>& ended);
    void endPairsOf(uint64_t colliderKey, std::vector<Pair>& ended);
    void wakeTouching(const btCollisionObject* obj);
    void refreshOrder();
    glm::quat rotationNow(const BodyRec& b) const;
    glm::mat3 inverseInertiaNow(const BodyRec& b) const;
    void addSpin(BodyRec& b, glm::vec3 angularImpulse);

    void detectStructure();
    void syncPoses();
    void syncBody(BodyRec& b);
    void countSynced();
    bool syncPosed(ColliderRec& c);  // true when it had to be rebuilt
    void wakeMoved();
    void writeBack();
    void collectEvents(std::vector<Pair>& exits, std::vector<PairKey>& begins);
    void deliver(const Pair& pair, bool begin);
    void deliverEnded(std::vector<Pair>& ended);
    void restoreObject(Object o, const Pose& good, bool& warned, const char* what);
    glm::vec3 velocityAt(const SimTag& tag, const ColliderRec* c, glm::vec3 point) const;
    ColliderRec* colliderAt(const SimTag& tag, int index) const;

    World& world_;
    glm::vec3 gravity_{0.0f, -9.81f, 0.0f};
    float stepDt_ = 0.02f;
    uint64_t stepNo_ = 0;
    bool quiet_ = false;  // the scene is unloading: no callbacks

    // Records first so that they outlive the Bullet world (destroyed in reverse order).
    std::map<uint64_t, std::unique_ptr<BodyRec>> bodies_;
    std::map<uint64_t, std::unique_ptr<ColliderRec>> colliders_;
    std::vector<BodyRec*> bodyOrder_;
    std::vector<ColliderRec*> posedOrder_;
    std::vector<ColliderRec*> lingering_;
    bool orderDirty_ = true;
    std::vector<uint64_t> dirtyColliders_;
    std::vector<uint64_t> dirtyBodies_;
    std::vector<uint64_t> adopting_;  // bodies that went live: their subtree's colliders
    std::unordered_map<PairKey, Pair, PairKeyHash> pairs_;
    std::vector<Pair> deferredEnded_;  // ended by a flush that could not report them

    std::unique_ptr<btDefaultCollisionConfiguration> config_;
    std::unique_ptr<btCollisionDispatcher> dispatcher_;
    std::unique_ptr<btDbvtBroadphase> broadphase_;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
    FilterCallback filter_;
    std::unique_ptr<btDiscreteDynamicsWorld> dynamics_;

    // Bodies and posed colliders are synced all at once after the order changed, and
    // otherwise only where an object moved: by the object each sits on.
    struct SyncedOn {
        std::vector<BodyRec*> bodies;
        std::vector<ColliderRec*> posed;
    };
    bool posedFresh_ = true;
    std::vector<SyncedOn> syncAt_;
    std::vector<int32_t> syncSlot_;  // by object index: its entry in syncAt_, or -1
    struct Scratch {                 // kept between steps so that a step allocates nothing
        std::vector<ObjectId> moved;
        std::vector<std::pair<ObjectId, bool>> walk;  // with: reached by turning alone
        std::vector<BodyRec*> bodies;
        std::vector<ColliderRec*> posed;
    } scratch_;
    std::vector<BodyRec*> staleBodies_;
    std::vector<uint32_t> syncBelow_;  // by object index
    uint64_t countedVersion_ = 0;
    std::vector<ColliderRec*> stale_;
    std::vector<ColliderRec*> waking_;
};

Simulation* simulationOf(World& world);

}  // namespace engine::physics
