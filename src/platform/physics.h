// Rigid bodies, colliders, contact and trigger callbacks, and ray casts (Bullet underneath).
//
// A RigidBody gives its object mass and velocity. Colliders (box, sphere, capsule, static
// triangle mesh) give objects a shape; a collider belongs to the nearest RigidBody on its own
// object or an ancestor, and is static otherwise. Any collider can be a trigger volume: it
// reports entry and exit and never pushes anything.
//
// Each physics step (0.02 s, run by the World after every script's fixedUpdate):
//  - an object whose world pose differs from what physics last wrote is teleported there
//    (a dynamic body keeps its velocity); kinematic bodies, triggers and static colliders
//    follow their objects' transforms every step, so scripts drive them by moving transforms;
//  - the simulation advances; each dynamic body writes its world position and rotation back;
//  - contacts are collected with one entry per collider pair, then the callbacks run:
//    contact begin/end (onCollisionEnter/Exit) for pairs in which at least one side is a
//    non-kinematic body; trigger entry/exit (onTriggerEnter/Exit) for pairs in which one
//    collider is a trigger and at least one side has a body (kinematic counts). Exits run
//    before entries. A pair counts as touching within 1 cm.
//
// Callbacks go to every script on the collider's own object and, when the collider belongs
// to a body on an ancestor, also to the scripts on the body's object; a script gets them
// whether or not it is enabled, as long as its object is active in the scene. Collision:
// `other` is the other collider's object, `otherBody` the other body's object (for a static
// collider, its own object), `point` a world contact point, `normal` points from the other
// collider towards this one, `relativeVelocity` is this side's velocity at the point minus
// the other side's.
//
// Switching a trigger off while something is inside it reports no exit then: the volume
// keeps tracking its occupants and reports each exit once the occupant has left; no new
// entry is reported while it is off. Deactivating or removing an object (or removing or
// switching off a non-trigger collider, or removing a body) ends its pairs with exits at
// once, inside the call that did it; the scripts on the deactivated objects get none. (A
// trigger that was already switched off gets no call when its object is deactivated: what it
// still tracked ends with exits before the next step.)
// Events queued for this step whose objects have gone inactive or been removed by an
// earlier callback are skipped for those objects.
//
// Nothing non-finite reaches the simulation: a NaN or infinite force, velocity or mass is
// ignored (one log line per body), and a body whose pose becomes non-finite is put back to
// its last good pose with one log line.
//
// Bodies and colliders that become live join the simulation at the next step (or ray cast).
// A dynamic body moving more than half its smallest size in a step sweeps a sphere, so
// missiles do not pass through walls. Friction is 0.6 on bodies and 0.5 on static shapes (a
// pair uses the product), with no bounce; contacts on the shared edges of a mesh take the
// surface's normal.
//
// Dynamic bodies may fall asleep when at rest; forces, velocity changes and teleports wake
// them, and setSleepAllowed(false) keeps one (the player's car) always awake. A MeshCollider
// is always a fixed shape posed from its object; under a dynamic body it adds no mass and
// is not pushed (use it for ground, bridges, ramps and kinematic platforms).
#pragma once

#include <memory>
#include <optional>

#include "platform/automation.h"
#include "platform/world.h"

namespace engine {

namespace physics {
class Simulation;
}

// How addForce and friends apply their amount.
enum class ForceMode {
    Force,          // newtons, spread over the current step (continuous)
    Acceleration,   // m/s^2, continuous, ignores mass
    Impulse,        // N*s, applied at once
    VelocityChange  // m/s, applied at once, ignores mass
};

class RigidBody : public Component {
  public:
    RigidBody();
    ~RigidBody() override;
    // Scene fields: mass (> 0, default 1), isKinematic, useGravity (default true), drag,
    // angularDrag (default 0.05), freezeRotation, sleepAllowed (default true).
    static void describe(ClassBuilder<RigidBody>& c);

    float mass() const { return mass_; }
    void setMass(float mass);  // ignored unless finite and above zero
    bool isKinematic() const { return isKinematic_; }
    void setKinematic(bool kinematic);
    bool useGravity() const { return useGravity_; }
    void setUseGravity(bool use);
    float drag() const { return drag_; }
    void setDrag(float drag);
    float angularDrag() const { return angularDrag_; }
    void setAngularDrag(float drag);
    bool freezeRotation() const { return freezeRotation_; }
    void setFreezeRotation(bool freeze);
    bool sleepAllowed() const { return sleepAllowed_; }
    void setSleepAllowed(bool allowed);

    // World-space linear velocity (m/s) and angular velocity (radians/s). A kinematic body
    // reports the velocity its transform moved at in the last step.
    glm::vec3 velocity() const;
    void setVelocity(glm::vec3 v);
    glm::vec3 angularVelocity() const;
    void setAngularVelocity(glm::vec3 w);

    // Force in world axes, through the centre of mass.
    void addForce(glm::vec3 force, ForceMode mode = ForceMode::Force);
    // Force in the body's own axes.
    void addRelativeForce(glm::vec3 force, ForceMode mode = ForceMode::Force);
    void addTorque(glm::vec3 torque, ForceMode mode = ForceMode::Force);
    void addRelativeTorque(glm::vec3 torque, ForceMode mode = ForceMode::Force);
    // World force applied at a world point (adds torque about the centre of mass).
    void addForceAtPosition(glm::vec3 force, glm::vec3 worldPoint,
                            ForceMode mode = ForceMode::Force);
    // Velocity of the body at a world point (linear plus angular contribution).
    glm::vec3 pointVelocity(glm::vec3 worldPoint) const;

    // Centre of mass, in the body object's local frame; by default the volume-weighted
    // centre of its colliders. setCenterOfMass fixes it (cars lower it for stability).
    glm::vec3 centerOfMass() const;
    void setCenterOfMass(glm::vec3 local);
    void resetCenterOfMass();
    glm::vec3 worldCenterOfMass() const;

    void wakeUp();
    bool isSleeping() const;

  protected:
    void onLive() override;
    void onUnlive() override;
    void onRemove() override;

  private:
    friend class physics::Simulation;
    float mass_ = 1.0f;
    bool isKinematic_ = false;
    bool useGravity_ = true;
    float drag_ = 0.0f;
    float angularDrag_ = 0.05f;
    bool freezeRotation_ = false;
    bool sleepAllowed_ = true;
    // Kept while the body is not simulated (inactive object, or no physics installed).
    glm::vec3 velocity_{0.0f};
    glm::vec3 angularVelocity_{0.0f};
    bool comFixed_ = false;
    glm::vec3 com_{0.0f};
    bool warnedNonFinite_ = false;
    physics::Simulation* sim_ = nullptr;  // set while the simulation knows this body
};

class Collider : public Behaviour {
  public:
    ~Collider() override;
    static void describe(ClassBuilder<Collider>& c);  // isTrigger

    bool isTrigger() const { return isTrigger_; }
    void setTrigger(bool trigger);
    // The body this collider belongs to (nearest on its object or an ancestor); missing
    // when it is static.
    Ref<RigidBody> attachedRigidbody() const;

  protected:
    void onLive() override;
    void onUnlive() override;
    void onRemove() override;
    // Shape fields changed: the simulation rebuilds the shape before its next step.
    void shapeChanged();

  private:
    friend class physics::Simulation;
    bool isTrigger_ = false;
    physics::Simulation* sim_ = nullptr;  // set while the simulation knows this collider
};

class BoxCollider : public Collider {
  public:
    static void describe(ClassBuilder<BoxCollider>& c);  // center, size (>= 0)
    glm::vec3 center() const { return center_; }
    void setCenter(glm::vec3 c);
    glm::vec3 size() const { return size_; }
    void setSize(glm::vec3 s);

  private:
    glm::vec3 center_{0.0f};
    glm::vec3 size_{1.0f};
};

class SphereCollider : public Collider {
  public:
    static void describe(ClassBuilder<SphereCollider>& c);  // center, radius (>= 0)
    glm::vec3 center() const { return center_; }
    void setCenter(glm::vec3 c);
    float radius() const { return radius_; }
    void setRadius(float r);

  private:
    glm::vec3 center_{0.0f};
    float radius_ = 0.5f;
};

// A capsule along its local X, Y or Z axis (direction 0, 1, 2); height is the whole length
// including both caps.
class CapsuleCollider : public Collider {
  public:
    static void describe(ClassBuilder<CapsuleCollider>& c);  // center, radius, height, direction
    glm::vec3 center() const { return center_; }
    void setCenter(glm::vec3 c);
    float radius() const { return radius_; }
    void setRadius(float r);
    float height() const { return height_; }
    void setHeight(float h);
    int32_t direction() const { return direction_; }
    void setDirection(int32_t axis);

  private:
    glm::vec3 center_{0.0f};
    float radius_ = 0.5f;
    float height_ = 2.0f;
    int32_t direction_ = 1;
};

// A fixed triangle mesh in the object's local frame (world scale applied): three indices
// a triangle, each inside `vertices`.
class MeshCollider : public Collider {
  public:
    static void describe(ClassBuilder<MeshCollider>& c);  // vertices, triangles
    const Array<glm::vec3>& vertices() const { return vertices_; }
    const Array<int32_t>& triangles() const { return triangles_; }
    // Ignored, with a log line, when the indices do not describe whole triangles inside
    // the vertex list.
    void setMesh(std::vector<glm::vec3> vertices, std::vector<int32_t> triangles);

  private:
    Array<glm::vec3> vertices_;
    Array<int32_t> triangles_;
};

struct RayHit {
    Object object;  // the collider's object
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
    float distance = 0.0f;
    Object body;  // the object of the body the collider belongs to; missing when static
};

// The simulation, installed into a World as a subsystem.
class PhysicsWorld : public Subsystem {
  public:
    explicit PhysicsWorld(World& world);
    ~PhysicsWorld() override;

    glm::vec3 gravity() const;
    void setGravity(glm::vec3 g);

    // First collider along the ray from `origin` within `maxDistance`; nothing for a
    // zero-length direction or a distance that is not above zero. Triggers are skipped
    // unless `hitTriggers`. Sees bodies as of the last step, plus colliders added since.
    std::optional<RayHit> raycast(glm::vec3 origin, glm::vec3 direction, float maxDistance,
                                  bool hitTriggers = false);

    void physicsStep(double dt) override;
    void sceneUnloading() override;

    physics::Simulation& simulation() { return *simulation_; }

  private:
    std::unique_ptr<physics::Simulation> simulation_;
};

// Declares RigidBody, Collider and the collider types in a registry.
void registerPhysicsComponents(Registry& registry);
// Adds the simulation to `world` (declaring the components first if needed).
PhysicsWorld& installPhysics(World& world);
// The installed simulation, or nullptr.
PhysicsWorld* physicsOf(World& world);
// Ray cast through the world's simulation; nothing when physics is not installed.
std::optional<RayHit> raycast(World& world, glm::vec3 origin, glm::vec3 direction,
                              float maxDistance, bool hitTriggers = false);

// Automation: `place` clears the placed object's body velocity and teleports it; `print
// body REF` shows {"kinematic", "velocity", "mass"} of the object's own body, or null.
// Chains to hooks already set for other prints.
void addPhysicsAutomationHooks(World& world, AutomationHooks& hooks);

}  // namespace engine
