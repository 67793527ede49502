/*
 * Keeps the script-facing state of bodies and colliders and passes changes on to the Simulation
 * behind them. A component stores its own settings plus sim_, which is null while no simulation
 * knows it; setters turn bad values away, store good ones and then notify the simulation if there
 * is one, so components also work without physics. Velocity reads prefer the Bullet body and fall
 * back on the stored value. The same value rules appear twice, in the describe() checks for scene
 * fields and in the setters for scripts. The end of the file installs the simulation into a World
 * and hooks it to automation.
 */
#include <fmt/format.h>

#include <cmath>

#include "platform/physics/simulation.h"

namespace engine {

using physics::finite;
using physics::toBt;
using physics::toGlm;

namespace {

// Returns the complaint, or an empty string when the value is fine; the checks and setters below
// test for that empty string. Finiteness comes first because NaN would pass the `v < 0` test.
std::string negative(const char* field, float v) {
    if (!std::isfinite(v)) return fmt::format("{} must be a finite number", field);
    if (v < 0) return fmt::format("{} must not be negative (got {})", field, v);
    return {};
}

// Reports the first bad axis: a size of (1, -2, 3) gives "size must not be negative (got -2)".
std::string negative(const char* field, glm::vec3 v) {
    for (int i = 0; i < 3; ++i) {
        std::string wrong = negative(field, v[i]);
        if (!wrong.empty()) return wrong;
    }
    return {};
}

std::string notFinite(const char* field, glm::vec3 v) {
    return finite(v) ? std::string() : fmt::format("{} must be finite", field);
}

// Gives the first problem found, or an empty string. An empty mesh passes. With 4 vertices the
// valid indices are 0 to 3, so a 4 in sixth place is reported as "triangles/5 is 4, outside the 4
// vertices".
std::string meshProblem(const std::vector<glm::vec3>& vertices, const std::vector<int32_t>& tris) {
    if (tris.size() % 3 != 0)
        return fmt::format("triangles holds {} indices, not a multiple of 3", tris.size());
    // The sign is tested before the cast, since a negative index would turn into a huge size_t.
    for (size_t i = 0; i < tris.size(); ++i)
        if (tris[i] < 0 || size_t(tris[i]) >= vertices.size())
            return fmt::format("triangles/{} is {}, outside the {} vertices", i, tris[i],
                               vertices.size());
    for (size_t i = 0; i < vertices.size(); ++i)
        if (!finite(vertices[i])) return fmt::format("vertices/{} is not finite", i);
    return {};
}

}  // namespace

// ---------------------------------------------------------------- RigidBody

RigidBody::RigidBody() = default;
RigidBody::~RigidBody() = default;

void RigidBody::describe(ClassBuilder<RigidBody>& c) {
    // The fields are bound to the members directly rather than through the setters, so the check
    // has to repeat the setters' rules.
    c.field("mass", &RigidBody::mass_)
        .field("isKinematic", &RigidBody::isKinematic_)
        .field("useGravity", &RigidBody::useGravity_)
        .field("drag", &RigidBody::drag_)
        .field("angularDrag", &RigidBody::angularDrag_)
        .field("freezeRotation", &RigidBody::freezeRotation_)
        .field("sleepAllowed", &RigidBody::sleepAllowed_)
        .check([](const RigidBody& b) -> std::string {
            // Written as !(mass > 0) so that NaN is refused along with zero and negative values.
            if (!(b.mass_ > 0) || !std::isfinite(b.mass_))
                return fmt::format("mass must be above zero (got {})", b.mass_);
            std::string wrong = negative("drag", b.drag_);
            if (wrong.empty()) wrong = negative("angularDrag", b.angularDrag_);
            return wrong;
        });
}

void RigidBody::onLive() {
    // sim_ is not set yet at this point, so the simulation is looked up through the world. Without
    // physics installed nothing happens here, and installPhysics() hands the component over later.
    if (auto* e = physics::simulationOf(world())) e->bodyLive(*this);
}
void RigidBody::onUnlive() {
    if (sim_) sim_->bodyUnlive(*this);
}
void RigidBody::onRemove() {
    // Does the same as onUnlive; the sim_ test makes it a no-op once the simulation has let go of
    // the body.
    if (sim_) sim_->bodyUnlive(*this);
}

void RigidBody::setMass(float mass) {
    if (!(mass > 0) || !std::isfinite(mass)) {
        if (sim_) sim_->warnNonFinite(*this, "mass");
        return;
    }
    mass_ = mass;
    // Mass, kinematic state and centre of mass go through bodyChanged; gravity, drag, rotation
    // freeze and sleep go through the separate bodySettings call. A new setter has to pick the
    // matching one.
    if (sim_) sim_->bodyChanged(*this);
}

void RigidBody::setKinematic(bool kinematic) {
    if (kinematic == isKinematic_) return;
    isKinematic_ = kinematic;
    if (sim_) sim_->bodyChanged(*this);
}

void RigidBody::setUseGravity(bool use) {
    useGravity_ = use;
    if (sim_) sim_->bodySettings(*this);
}

void RigidBody::setDrag(float drag) {
    // The negated test also turns NaN away, which `drag < 0` would let through.
    if (!(drag >= 0)) return;
    drag_ = drag;
    if (sim_) sim_->bodySettings(*this);
}

void RigidBody::setAngularDrag(float drag) {
    if (!(drag >= 0)) return;
    angularDrag_ = drag;
    if (sim_) sim_->bodySettings(*this);
}

void RigidBody::setFreezeRotation(bool freeze) {
    freezeRotation_ = freeze;
    // Clears the stored spin as well, so a body outside the simulation does not report an old
    // rotation while frozen.
    if (freeze) angularVelocity_ = glm::vec3(0.0f);
    if (sim_) sim_->bodySettings(*this);
}

void RigidBody::setSleepAllowed(bool allowed) {
    sleepAllowed_ = allowed;
    if (sim_) sim_->bodySettings(*this);
}

glm::vec3 RigidBody::velocity() const {
    // simulated() can return null even when sim_ is set, so both tests are needed before falling
    // back on the stored value.
    if (sim_)
        if (btRigidBody* rb = sim_->simulated(*this)) return toGlm(rb->getLinearVelocity());
    return velocity_;
}

void RigidBody::setVelocity(glm::vec3 v) {
    if (!finite(v)) {
        if (sim_) sim_->warnNonFinite(*this, "velocity");
        return;
    }
    // A kinematic body's velocity comes from how its transform moves, so a value set here is
    // dropped without a log line.
    if (isKinematic_) return;
    velocity_ = v;
    if (sim_)
        if (btRigidBody* rb = sim_->simulated(*this)) {
            rb->setLinearVelocity(toBt(v));
            // Bullet does not wake a sleeping body when its velocity is set, so without this call
            // the new velocity would have no effect until something else woke it.
            rb->activate();
        }
}

glm::vec3 RigidBody::angularVelocity() const {
    if (sim_)
        if (btRigidBody* rb = sim_->simulated(*this)) return toGlm(rb->getAngularVelocity());
    return angularVelocity_;
}

void RigidBody::setAngularVelocity(glm::vec3 w) {
    if (!finite(w)) {
        if (sim_) sim_->warnNonFinite(*this, "angular velocity");
        return;
    }
    if (isKinematic_ || freezeRotation_) return;
    angularVelocity_ = w;
    if (sim_)
        if (btRigidBody* rb = sim_->simulated(*this)) {
            rb->setAngularVelocity(toBt(w));
            rb->activate();
        }
}

namespace {

// A body outside the simulation keeps only immediate changes, as velocity.
void keepImmediate(glm::vec3& velocity, float mass, glm::vec3 force, ForceMode mode) {
    // An impulse of 6 N*s on a mass of 2 adds 3 m/s. Force and Acceleration act over a step, and
    // outside the simulation there is none, so they leave the velocity as it is. The division
    // relies on mass being above zero, which setMass() and the field check enforce.
    if (mode == ForceMode::Impulse) velocity += force / mass;
    if (mode == ForceMode::VelocityChange) velocity += force;
}

}  // namespace

void RigidBody::addForce(glm::vec3 force, ForceMode mode) {
    if (!finite(force)) {
        if (sim_) sim_->warnNonFinite(*this, "force");
        return;
    }
    if (isKinematic_) return;
    if (sim_)
        sim_->push(*this, force, nullptr, mode);
    else
        keepImmediate(velocity_, mass_, force, mode);
}

void RigidBody::addRelativeForce(glm::vec3 force, ForceMode mode) {
    // Turns the force from body axes to world axes and leaves the rest to addForce(); a NaN stays
    // NaN through the rotation and is refused there.
    addForce(object().rotation() * force, mode);
}

void RigidBody::addForceAtPosition(glm::vec3 force, glm::vec3 worldPoint, ForceMode mode) {
    if (!finite(force) || !finite(worldPoint)) {
        if (sim_) sim_->warnNonFinite(*this, "force");
        return;
    }
    if (isKinematic_) return;
    // The simulation gets the point and can work out the torque. Without it the force only changes
    // the linear velocity, as if applied at the centre of mass.
    if (sim_)
        sim_->push(*this, force, &worldPoint, mode);
    else
        keepImmediate(velocity_, mass_, force, mode);
}

void RigidBody::addTorque(glm::vec3 torque, ForceMode mode) {
    if (!finite(torque)) {
        if (sim_) sim_->warnNonFinite(*this, "torque");
        return;
    }
    if (isKinematic_ || freezeRotation_) return;
    if (sim_)
        sim_->twist(*this, torque, mode);
    else if (mode == ForceMode::VelocityChange)
        angularVelocity_ += torque;
}

void RigidBody::addRelativeTorque(glm::vec3 torque, ForceMode mode) {
    addTorque(object().rotation() * torque, mode);
}

glm::vec3 RigidBody::pointVelocity(glm::vec3 worldPoint) const {
    glm::vec3 v = velocity(), w = angularVelocity();
    // Spin adds w x r, where r runs from the centre of mass to the point. With w = (0, 2, 0) and r
    // = (1, 0, 0) that is (0, 0, -2) on top of the linear velocity.
    return v + glm::cross(w, worldPoint - worldCenterOfMass());
}

glm::vec3 RigidBody::centerOfMass() const {
    // A centre fixed by setCenterOfMass() wins over the one computed from the colliders. With
    // neither a fixed centre nor a simulation record the object's origin is used.
    if (comFixed_) return com_;
    if (sim_) {
        sim_->catchUp();  // colliders added since the last step count
        if (const auto* rec = sim_->bodyRecord(*this)) return rec->com;
    }
    return glm::vec3(0.0f);
}

void RigidBody::setCenterOfMass(glm::vec3 local) {
    if (!finite(local)) return;
    comFixed_ = true;
    com_ = local;
    if (sim_) sim_->bodyChanged(*this);
}

void RigidBody::resetCenterOfMass() {
    comFixed_ = false;
    if (sim_) sim_->bodyChanged(*this);
}

glm::vec3 RigidBody::worldCenterOfMass() const {
    // Where the object is now, even when a script has moved it since the last step.
    if (sim_) return sim_->worldCenterOfMass(*this);
    Object o = object();
    // The offset is rotated but not scaled. For an object at (0, 1, 0) turned 90 degrees about Y,
    // a local centre of (1, 0, 0) lands at (0, 1, -1).
    return o.position() + o.rotation() * centerOfMass();
}

void RigidBody::wakeUp() {
    // Passing true forces activation; Bullet's plain activate() skips static and kinematic bodies.
    if (sim_)
        if (btRigidBody* rb = sim_->simulated(*this)) rb->activate(true);
}

bool RigidBody::isSleeping() const {
    if (sim_)
        if (btRigidBody* rb = sim_->simulated(*this))
            return rb->getActivationState() == ISLAND_SLEEPING;
    return false;
}

// ---------------------------------------------------------------- colliders

Collider::~Collider() = default;

void Collider::describe(ClassBuilder<Collider>& c) {
    c.field("isTrigger", &Collider::isTrigger_).check([](const Collider& col) -> std::string {
        // typeid gives the actual class of the object, so derived colliders pass and just a bare
        // Collider is refused.
        if (typeid(col) == typeid(Collider))
            return "Collider is a base: use BoxCollider, SphereCollider, CapsuleCollider or "
                   "MeshCollider";
        return {};
    });
}

void Collider::onLive() {
    if (auto* e = physics::simulationOf(world())) e->colliderLive(*this);
}
void Collider::onUnlive() {
    if (sim_) sim_->colliderUnlive(*this);
}
void Collider::onRemove() {
    // Removal has its own call, unlike RigidBody, where going inactive and being removed are
    // handled alike.
    if (sim_) sim_->colliderRemoved(*this);
}

void Collider::shapeChanged() {
    if (sim_) sim_->colliderChanged(*this);
}

void Collider::setTrigger(bool trigger) {
    // The early return spares the simulation a shape rebuild when nothing changes.
    if (trigger == isTrigger_) return;
    isTrigger_ = trigger;
    shapeChanged();
}

Ref<RigidBody> Collider::attachedRigidbody() const {
    // Walks from the collider's own object up to the root and stops at the first live body. A body
    // that is not live is passed over, so a live one further up can take the collider.
    for (Object o = object(); o.alive(); o = o.parent())
        for (ComponentId id : o.componentIds()) {
            auto* rb = dynamic_cast<RigidBody*>(world().componentAt(id));
            if (rb && rb->live()) return Ref<RigidBody>(&world(), id);
        }
    return Ref<RigidBody>(&world(), {});
}

void BoxCollider::describe(ClassBuilder<BoxCollider>& c) {
    c.base<Collider>()
        .field("center", &BoxCollider::center_)
        .field("size", &BoxCollider::size_)
        .check([](const BoxCollider& b) -> std::string {
            std::string wrong = notFinite("center", b.center_);
            return wrong.empty() ? negative("size", b.size_) : wrong;
        });
}
void BoxCollider::setCenter(glm::vec3 c) {
    if (!finite(c)) return;
    center_ = c;
    shapeChanged();
}
void BoxCollider::setSize(glm::vec3 s) {
    // negative() covers NaN and infinity too, so one test is enough. A bad size leaves the old one
    // in place, silently; zero is accepted.
    if (!negative("size", s).empty()) return;
    size_ = s;
    shapeChanged();
}

void SphereCollider::describe(ClassBuilder<SphereCollider>& c) {
    c.base<Collider>()
        .field("center", &SphereCollider::center_)
        .field("radius", &SphereCollider::radius_)
        .check([](const SphereCollider& s) -> std::string {
            std::string wrong = notFinite("center", s.center_);
            return wrong.empty() ? negative("radius", s.radius_) : wrong;
        });
}
void SphereCollider::setCenter(glm::vec3 c) {
    if (!finite(c)) return;
    center_ = c;
    shapeChanged();
}
void SphereCollider::setRadius(float r) {
    if (!negative("radius", r).empty()) return;
    radius_ = r;
    shapeChanged();
}

void CapsuleCollider::describe(ClassBuilder<CapsuleCollider>& c) {
    c.base<Collider>()
        .field("center", &CapsuleCollider::center_)
        .field("radius", &CapsuleCollider::radius_)
        .field("height", &CapsuleCollider::height_)
        .field("direction", &CapsuleCollider::direction_)
        .check([](const CapsuleCollider& k) -> std::string {
            // Each later test runs only while `wrong` is still empty, so the first problem is the
            // one reported.
            std::string wrong = notFinite("center", k.center_);
            if (wrong.empty()) wrong = negative("radius", k.radius_);
            if (wrong.empty()) wrong = negative("height", k.height_);
            if (wrong.empty() && (k.direction_ < 0 || k.direction_ > 2))
                wrong = fmt::format("direction must be 0, 1 or 2 (X, Y, Z), not {}", k.direction_);
            return wrong;
        });
}
void CapsuleCollider::setCenter(glm::vec3 c) {
    if (!finite(c)) return;
    center_ = c;
    shapeChanged();
}
void CapsuleCollider::setRadius(float r) {
    if (!negative("radius", r).empty()) return;
    radius_ = r;
    shapeChanged();
}
void CapsuleCollider::setHeight(float h) {
    if (!negative("height", h).empty()) return;
    height_ = h;
    shapeChanged();
}
void CapsuleCollider::setDirection(int32_t axis) {
    if (axis < 0 || axis > 2) return;
    direction_ = axis;
    shapeChanged();
}

void MeshCollider::describe(ClassBuilder<MeshCollider>& c) {
    c.base<Collider>()
        .field("vertices", &MeshCollider::vertices_)
        .field("triangles", &MeshCollider::triangles_)
        .check([](const MeshCollider& m) {
            return meshProblem(m.vertices_.items(), m.triangles_.items());
        });
}

void MeshCollider::setMesh(std::vector<glm::vec3> vertices, std::vector<int32_t> triangles) {
    std::string wrong = meshProblem(vertices, triangles);
    if (!wrong.empty()) {
        // The log is reached through the world, so a collider not attached to an object skips the
        // message and just keeps its old mesh.
        if (attached())
            world().log().line(
                fmt::format("physics: mesh for '{}' ignored: {}", object().name(), wrong));
        return;
    }
    // Moved only after validation, so a refused mesh leaves both lists untouched. The two are
    // replaced together because the indices have meaning only against their own vertices.
    vertices_.items() = std::move(vertices);
    triangles_.items() = std::move(triangles);
    shapeChanged();
}

// ---------------------------------------------------------------- the subsystem

PhysicsWorld::PhysicsWorld(World& world)
    : simulation_(std::make_unique<physics::Simulation>(world)) {}
// Defined here rather than in the header, where Simulation is only forward-declared and unique_ptr
// could not delete it.
PhysicsWorld::~PhysicsWorld() = default;

glm::vec3 PhysicsWorld::gravity() const {
    return simulation_->gravity();
}
void PhysicsWorld::setGravity(glm::vec3 g) {
    simulation_->setGravity(g);
}

std::optional<RayHit> PhysicsWorld::raycast(glm::vec3 origin, glm::vec3 direction,
                                            float maxDistance, bool hitTriggers) {
    return simulation_->raycast(origin, direction, maxDistance, hitTriggers);
}

void PhysicsWorld::physicsStep(double dt) {
    simulation_->step(dt);
}
void PhysicsWorld::sceneUnloading() {
    simulation_->sceneUnloading();
}

void registerPhysicsComponents(Registry& registry) {
    registry.declare<RigidBody>("RigidBody");
    registry.declare<Collider>("Collider");
    registry.declare<BoxCollider>("BoxCollider");
    registry.declare<SphereCollider>("SphereCollider");
    registry.declare<CapsuleCollider>("CapsuleCollider");
    registry.declare<MeshCollider>("MeshCollider");
}

PhysicsWorld& installPhysics(World& world) {
    // A second call returns the simulation already installed, so callers need not check first.
    if (auto* existing = physicsOf(world)) return *existing;
    // RigidBody answers for the whole group: if it is declared, the collider types are taken to be
    // declared as well.
    if (!world.registry().of<RigidBody>()) registerPhysicsComponents(world.registry());
    auto& added =
        static_cast<PhysicsWorld&>(world.addSubsystem(std::make_unique<PhysicsWorld>(world)));
    // Components that went live before this point found no simulation in their onLive(), so they
    // are taken over now. This must follow addSubsystem(), which makes the simulation available
    // through the world.
    added.simulation().adoptExisting();
    return added;
}

PhysicsWorld* physicsOf(World& world) {
    return world.subsystem<PhysicsWorld>();
}

std::optional<RayHit> raycast(World& world, glm::vec3 origin, glm::vec3 direction,
                              float maxDistance, bool hitTriggers) {
    auto* p = physicsOf(world);
    if (!p) return std::nullopt;
    return p->raycast(origin, direction, maxDistance, hitTriggers);
}

void addPhysicsAutomationHooks(World& world, AutomationHooks& hooks) {
    World* w = &world;
    // Copied before the hook is replaced, so the new lambda calls the earlier hook and not itself.
    // The lambda also keeps a raw pointer to the world, which therefore has to outlive the hooks.
    auto previousPlaced = hooks.placed;
    hooks.placed = [w, previousPlaced](Object o) {
        if (previousPlaced) previousPlaced(o);
        // Tested after the earlier hook has run, since that hook may have removed the object.
        if (!o.alive()) return;
        // Looks on the object itself, not on its ancestors, so placing a child does not disturb a
        // parent's body.
        Ref<RigidBody> body = o.get<RigidBody>();
        if (!body) return;
        if (auto* p = physicsOf(*w))
            p->simulation().teleport(*body, true);
        else
            body->setVelocity(glm::vec3(0.0f));
    };
    auto previousPrint = hooks.print;
    hooks.print = [previousPrint](const RefTarget& target,
                                  std::string_view what) -> std::optional<nlohmann::json> {
        // Queries other than "body" go to the earlier hook, or give nothing if there was none.
        // "body" is answered here and not passed on, even when the target has no body.
        if (what != "body") return previousPrint ? previousPrint(target, what) : std::nullopt;
        if (!target.object.alive()) return std::nullopt;
        Ref<RigidBody> body = target.object.get<RigidBody>();
        if (!body) return std::nullopt;
        glm::vec3 v = body->velocity();
        return nlohmann::json{{"kinematic", body->isKinematic()},
                              {"velocity", {v.x, v.y, v.z}},
                              {"mass", body->mass()}};
    };
}

}  // namespace engine
