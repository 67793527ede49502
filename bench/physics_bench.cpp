// One physics step of a city-sized chase: a ground mesh, 300 buildings, 40 kinematic
// waypoint cars with trigger volumes, the player's car and 20 missiles.
//
// BM_EngineStep is the whole step the game pays for (pose sync, Bullet, write-back, contact
// and trigger bookkeeping and callbacks); BM_BareBulletStep is btDiscreteDynamicsWorld::
// stepSimulation alone on the same world built directly with Bullet (same shapes, flags and
// pair rules). Their ratio is our overhead. BM_WorldFrame is a whole headless frame with the
// cars driven by a script, for scale.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/physics.h"

#if __has_include(<btBulletDynamicsCommon.h>)
#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <btBulletDynamicsCommon.h>
// Defined when the Bullet headers can be found. Without it the hand-written Bullet city and the
// ratio benchmark are left out, and the engine benchmarks still build.
#define PURSUIT_BARE_BULLET 1
#endif

namespace {

using namespace engine;

// Builds one chase scene twice, through engine objects and directly in Bullet, and times a step of
// each. Building, car, missile and ground data come from shared functions of an index and, for
// cars, a time, so both builds get the same layout and motion. Each city counts its own steps, and
// that count sets the car poses and the missile relaunch, so two cities stepped equally often stay
// in phase. The benchmarks take 100 untimed steps or frames before they measure.
constexpr float kCell = 50.0f;  // one city block
constexpr int kGrid = 20;       // ground cells a side (1 km)
constexpr int kBuildingsX = 20, kBuildingsZ = 15;
constexpr int kCars = 40;
constexpr int kMissiles = 20;
constexpr float kStep = 0.02f;

// Row-major grid: x runs from -475 to 475, but 15 / 2 is 7 in integers, so z runs from -325 to
// 375. Building 0 is at (-475, 0, -325). The y is ground level, so callers add half the height.
glm::vec3 buildingCentre(int i) {
    int bx = i % kBuildingsX, bz = i / kBuildingsX;
    return {(static_cast<float>(bx - kBuildingsX / 2) + 0.5f) * kCell, 0,
            (static_cast<float>(bz - kBuildingsZ / 2) + 0.5f) * kCell};
}
// Gives whole heights from 20 to 79 without any random state: building 1 is 57 high, building 2 is
// 20 + 74 % 60 = 34.
float buildingHeight(int i) {
    return 20.0f + float((i * 37) % 60);
}

// Car i drives a square loop 20 m out from the centre of building i * 7.
struct CarPose {
    glm::vec3 position;
    glm::quat rotation;
};
// Turns time into distance round the 160 m loop at 15 m/s, with cars staggered by 13 m, then
// places the car on one side of the square. Car 1 at t = 2 has s = 43, so leg 1 and along = 43 -
// 40 - 20 = -17, which puts it at (20, 0.8, -17) from the building's centre, heading +z. t must
// not be negative, or leg could index below the corner array.
CarPose carPose(int i, float t) {
    glm::vec3 c = buildingCentre((i * 7) % (kBuildingsX * kBuildingsZ));
    float side = 40.0f, perimeter = 4 * side;
    float s = std::fmod(t * 15.0f + float(i) * 13.0f, perimeter);
    int leg = int(s / side);
    // Measured from the middle of the side, so it runs from -20 to 20.
    float along = s - float(leg) * side - side / 2;
    glm::vec3 corner[4] = {{-20, 0, -20}, {20, 0, -20}, {20, 0, 20}, {-20, 0, 20}};
    glm::vec3 dir = glm::normalize(corner[(leg + 1) % 4] - corner[leg]);
    glm::vec3 p = c + (corner[leg] + corner[(leg + 1) % 4]) * 0.5f + dir * along;
    p.y = 0.8f;
    // Yaw that turns the car's +z axis onto dir: 0 on a +z leg, a quarter turn on a +x leg.
    return {p, glm::angleAxis(std::atan2(dir.x, dir.z), glm::vec3(0, 1, 0))};
}

// Launch points lie 40 m apart in x from -400 to 360, at heights cycling through 10, 15, 20 and
// 25.
glm::vec3 missileStart(int i) {
    return {-400.0f + float(i) * 40.0f, 10.0f + float(i % 4) * 5, -300};
}
glm::vec3 missileVelocity(int i) {
    return {float(i % 5) * 3 - 6, 0, 60};
}

// Makes 21 x 21 = 441 vertices and 800 triangles. It appends to both vectors, and the indices
// count from zero, so v must be empty on entry.
void groundMesh(std::vector<glm::vec3>& v, std::vector<int32_t>& t) {
    float half = kGrid * kCell / 2;
    for (int z = 0; z <= kGrid; ++z)
        for (int x = 0; x <= kGrid; ++x)
            v.push_back(
                {static_cast<float>(x) * kCell - half, 0, static_cast<float>(z) * kCell - half});
    for (int z = 0; z < kGrid; ++z)
        for (int x = 0; x < kGrid; ++x) {
            // a and b are neighbours in x, c and d lie one row further in z. The order a, c, b
            // makes the triangle normals point up.
            int a = z * (kGrid + 1) + x, b = a + 1, c = a + kGrid + 1, d = c + 1;
            t.insert(t.end(), {a, c, b, b, c, d});
        }
}

// Drives one waypoint car from its frame step, as the game's thief cars do.
class WaypointCar : public Script {
  public:
    int32_t index = 0;
    static void describe(ClassBuilder<WaypointCar>& c) { c.field("index", &WaypointCar::index); }
    void update() override {
        CarPose p = carPose(index, float(time().time));
        object().setPosition(p.position);
        object().setRotation(p.rotation);
    }
};

// The scene built from engine objects. When scripted, WaypointCar moves the cars during
// world.frame(); otherwise step() moves them and calls the physics directly.
struct EngineCity {
    World world{WorldConfig{}};
    PhysicsWorld* physics = nullptr;
    std::vector<Object> cars;
    Ref<RigidBody> player;
    std::vector<Ref<RigidBody>> missiles;
    int steps = 0;

    explicit EngineCity(bool scripted) {
        physics = &installPhysics(world);
        // The script type is declared before the loop below adds it to cars.
        world.registry().declare<WaypointCar>("WaypointCar");
        Object ground = world.createObject("Ground");
        std::vector<glm::vec3> v;
        std::vector<int32_t> t;
        groundMesh(v, t);
        ground.add<MeshCollider>()->setMesh(v, t);
        Object city = world.createObject("City");
        for (int i = 0; i < kBuildingsX * kBuildingsZ; ++i) {
            Object b = world.createObject("Building", city);
            float h = buildingHeight(i);
            // Raised by half its height so that the base sits at y = 0.
            b.setPosition(buildingCentre(i) + glm::vec3(0, h / 2, 0));
            b.add<BoxCollider>()->setSize({30, h, 30});
        }
        for (int i = 0; i < kCars; ++i) {
            Object car = world.createObject("Thief");
            CarPose p = carPose(i, 0);
            car.setPosition(p.position);
            car.setRotation(p.rotation);
            car.add<RigidBody>()->setKinematic(true);
            car.add<BoxCollider>()->setSize({2, 1.5f, 4.5f});
            // The zone is a child of the car and has no rigid body of its own, so moving the car
            // carries the trigger along.
            Object zone = world.createObject("RamZone", car);
            auto trigger = zone.add<BoxCollider>();
            trigger->setSize({6, 3, 10});
            trigger->setTrigger(true);
            // Set before the first frame, when update() reads it to choose the loop.
            if (scripted) car.add<WaypointCar>()->index = i;
            cars.push_back(car);
        }
        Object car = world.createObject("Player");
        // In the street between the building rows at z = -25 and z = 25, with the box's underside
        // 0.25 m above the ground.
        car.setPosition({25, 1, 0});
        car.add<BoxCollider>()->setSize({2, 1.5f, 4.5f});
        player = car.add<RigidBody>();
        player->setMass(1200);
        // Keeps the player in the simulation even if it comes to rest, so that steps stay
        // comparable.
        player->setSleepAllowed(false);
        for (int i = 0; i < kMissiles; ++i) {
            Object m = world.createObject("Missile");
            m.setPosition(missileStart(i));
            m.add<SphereCollider>()->setRadius(0.3f);
            auto rb = m.add<RigidBody>();
            rb->setMass(50);
            rb->setUseGravity(false);
            rb->setVelocity(missileVelocity(i));
            missiles.push_back(rb);
        }
    }

    // What the game's scripts do each step: steer the player, re-launch spent missiles.
    void drive() {
        player->addRelativeForce({0, 0, 6000});
        player->addTorque({0, 2500, 0});
        // Counting before the test puts the first relaunch on the 100th call. That is every two
        // simulated seconds, in which an unobstructed missile covers 120 m.
        if (++steps % 100 == 0)
            for (int i = 0; i < kMissiles; ++i) {
                missiles[size_t(i)].object().setPosition(missileStart(i));
                missiles[size_t(i)].object().setRotation(glm::quat(1, 0, 0, 0));
                missiles[size_t(i)]->setVelocity(missileVelocity(i));
                // Clears spin picked up in collisions, so that a relaunched missile starts as it
                // did the first time.
                missiles[size_t(i)]->setAngularVelocity(glm::vec3(0));
            }
    }
    void moveCars() {
        float t = float(steps) * kStep;
        for (int i = 0; i < kCars; ++i) {
            CarPose p = carPose(i, t);
            cars[size_t(i)].setPosition(p.position);
            cars[size_t(i)].setRotation(p.rotation);
        }
    }
    // Cars move before drive() raises the count, so the first step uses t = 0. BareCity::step()
    // keeps the same order, which the comparison depends on.
    void step() {
        moveCars();
        drive();
        physics->physicsStep(kStep);
    }
};

void BM_EngineStep(benchmark::State& state) {
    EngineCity city(false);
    // The last of these steps performs the first missile relaunch, so that code has run once
    // before timing.
    for (int i = 0; i < 100; ++i) city.step();
    for (auto _ : state) city.step();
    state.counters["steps/s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EngineStep)->Unit(benchmark::kMicrosecond);

void BM_WorldFrame(benchmark::State& state) {
    EngineCity city(true);
    for (int i = 0; i < 100; ++i) {
        // Uses drive() and frame() in place of step(), which would move the cars a second time and
        // add another physics step.
        city.drive();
        city.world.frame(kStep);
    }
    for (auto _ : state) {
        city.drive();
        city.world.frame(kStep);  // one physics step a frame
    }
}
BENCHMARK(BM_WorldFrame)->Unit(benchmark::kMicrosecond);

#ifdef PURSUIT_BARE_BULLET

btVector3 bt(glm::vec3 v) {
    return {v.x, v.y, v.z};
}

// Bullet calls this as a contact point is added. It corrects normals at edges shared by two ground
// triangles, so that a box sliding over flat ground doesn't catch on them. The helper wants the
// triangle's wrapper first, hence the swapped arguments in the second branch.
bool smoothEdges(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int part0, int index0,
                 const btCollisionObjectWrapper* w1, int part1, int index1) {
    if (w0->getCollisionShape()->getShapeType() == TRIANGLE_SHAPE_PROXYTYPE)
        btAdjustInternalEdgeContacts(cp, w0, w1, part0, index0);
    else if (w1->getCollisionShape()->getShapeType() == TRIANGLE_SHAPE_PROXYTYPE)
        btAdjustInternalEdgeContacts(cp, w1, w0, part1, index1);
    return true;
}
btQuaternion bt(glm::quat q) {
    // btQuaternion takes w last, while the glm::quat constructor takes it first.
    return {q.x, q.y, q.z, q.w};
}

// The same city written straight against Bullet, with the pair rules the game needs
// (triggers meet anything with a body; solid pairs need a moving body; no self pairs).
struct BareCity {
    // Reached through each object's user pointer. The filter reads it without a null check, so
    // anything added to this world needs one.
    struct Tag {
        int body = 0;  // owning body id, 0 static
        bool trigger = false, dynamic = false;
    };
    struct Filter : btOverlapFilterCallback {
        // Replaces Bullet's own group and mask test, so the 1 and -1 given when objects are added
        // don't decide pairs here.
        bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
            auto* a = static_cast<const Tag*>(
                static_cast<btCollisionObject*>(p0->m_clientObject)->getUserPointer());
            auto* b = static_cast<const Tag*>(
                static_cast<btCollisionObject*>(p1->m_clientObject)->getUserPointer());
            // Drops a car against its own zone, which share an id. Two statics both have id 0 and
            // go on to the rules below, where they are rejected.
            if (a->body && a->body == b->body) return false;
            // A zone meets a building because the zone's id is nonzero.
            if (a->trigger || b->trigger) return a->body || b->body;
            // A kinematic car against a building, or against another car, is dropped; against the
            // player it is kept.
            return a->dynamic || b->dynamic;
        }
    };

    // The world below is built from the addresses of the configuration, dispatcher, broadphase and
    // solver, so they are declared ahead of it.
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    Filter filter;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    std::vector<std::unique_ptr<Tag>> tags;
    // The triangle array refers to these two buffers without copying them, so they must not be
    // resized once mesh exists.
    std::vector<btScalar> vertices;
    std::vector<int> indices;
    std::unique_ptr<btTriangleIndexVertexArray> mesh;
    btTriangleInfoMap edges;
    std::vector<btRigidBody*> cars;
    std::vector<btCollisionObject*> zones;
    btRigidBody* player = nullptr;
    std::vector<btRigidBody*> missiles;
    int steps = 0;

    Tag* tag(int body, bool trigger, bool dynamic) {
        // Tags are allocated one by one so that their addresses hold while the vector grows.
        tags.push_back(std::make_unique<Tag>(Tag{body, trigger, dynamic}));
        return tags.back().get();
    }
    // Adds an object that Bullet won't move by itself: the ground, the buildings and also the car
    // zones, which step() repositions by hand.
    btCollisionObject* fixed(btCollisionShape* shape, btTransform t, Tag* tg, int flags,
                             int state) {
        auto o = std::make_unique<btCollisionObject>();
        o->setCollisionShape(shape);
        o->setWorldTransform(t);
        o->setCollisionFlags(flags);
        o->setUserPointer(tg);
        o->forceActivationState(state);
        world.addCollisionObject(o.get(), 1, -1);
        objects.push_back(std::move(o));
        return objects.back().get();
    }
    // Adds a rigid body. Kinematic ones get zero mass and inertia whatever mass is passed, so the
    // 1 given for cars has no effect.
    btRigidBody* body(btCollisionShape* shape, float mass, bool kinematic, btTransform t, Tag* tg) {
        btVector3 inertia(0, 0, 0);
        if (!kinematic) shape->calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(kinematic ? 0 : mass, nullptr, shape,
                                                      inertia);
        auto rb = std::make_unique<btRigidBody>(info);
        rb->setWorldTransform(t);
        // Bullet derives a kinematic body's velocity from the change since this transform. Left at
        // identity, the first step would see a jump from the origin.
        rb->setInterpolationWorldTransform(t);
        rb->setUserPointer(tg);
        rb->setFriction(0.6f);
        if (kinematic) {
            // Zero mass makes Bullet mark the body static, so that flag is swapped for the
            // kinematic one.
            rb->setCollisionFlags((rb->getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                                  btCollisionObject::CF_KINEMATIC_OBJECT);
            rb->forceActivationState(DISABLE_DEACTIVATION);
        }
        // The engine's default angular drag of 0.05 a second, as Bullet damping.
        rb->setDamping(0, 1.0f - std::pow(1.0f + 0.05f * kStep, -1.0f / kStep));
        btRigidBody* raw = rb.get();
        world.addRigidBody(raw, 1, -1);
        objects.push_back(std::move(rb));
        return raw;
    }
    btCollisionShape* keep(std::unique_ptr<btCollisionShape> s) {
        shapes.push_back(std::move(s));
        return shapes.back().get();
    }

    BareCity() {
        // Lets Bullet gather several contact points for a convex pair in one step by perturbing
        // the shapes, instead of building them up over several steps.
        config.setConvexConvexMultipointIterations(3, 3);
        // A process-wide Bullet hook. It fires for contacts involving an object with the custom
        // material flag, which here is the ground.
        gContactAddedCallback = smoothEdges;
        // Installed before any object is added, since adding one can already create pairs.
        world.getPairCache()->setOverlapFilterCallback(&filter);
        // Bounding boxes are then refreshed for active objects, so the 300 sleeping buildings
        // aren't recomputed every step.
        world.setForceUpdateAllAabbs(false);
        world.setGravity(btVector3(0, -9.81f, 0));
        std::vector<glm::vec3> v;
        std::vector<int32_t> t;
        groundMesh(v, t);
        for (auto p : v) vertices.insert(vertices.end(), {p.x, p.y, p.z});
        indices.assign(t.begin(), t.end());
        mesh = std::make_unique<btTriangleIndexVertexArray>(
            int(t.size() / 3), indices.data(), 3 * int(sizeof(int)), int(v.size()), vertices.data(),
            3 * int(sizeof(btScalar)));
        auto ground = std::make_unique<btBvhTriangleMeshShape>(mesh.get(), true);
        // Stores the edge data in the map and links it to the shape, where smoothEdges finds it.
        // The mesh shape must therefore be built first.
        btGenerateInternalEdgeInfo(ground.get(), &edges);
        fixed(keep(std::move(ground)), btTransform::getIdentity(), tag(0, false, false),
              btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK,
              ISLAND_SLEEPING);
        for (int i = 0; i < kBuildingsX * kBuildingsZ; ++i) {
            float h = buildingHeight(i);
            // btBoxShape takes half extents, so 15 here matches the engine's full size of 30.
            auto* s = keep(std::make_unique<btBoxShape>(btVector3(15, h / 2, 15)));
            fixed(s,
                  btTransform(btQuaternion::getIdentity(),
                              bt(buildingCentre(i) + glm::vec3(0, h / 2, 0))),
                  tag(0, false, false), btCollisionObject::CF_STATIC_OBJECT, ISLAND_SLEEPING);
        }
        auto* carShape = keep(std::make_unique<btBoxShape>(btVector3(1, 0.75f, 2.25f)));
        auto* zoneShape = keep(std::make_unique<btBoxShape>(btVector3(3, 1.5f, 5)));
        for (int i = 0; i < kCars; ++i) {
            CarPose p = carPose(i, 0);
            btTransform tr(bt(p.rotation), bt(p.position));
            // Ids 1 to 40 are cars, 100 is the player and 200 upwards are missiles. They must stay
            // distinct, because the filter treats equal ids as one body; 100 cars would reach the
            // player's id.
            cars.push_back(body(carShape, 1, true, tr, tag(i + 1, false, false)));
            // The flag keeps overlaps detected without pushing anything, as a trigger should.
            zones.push_back(fixed(
                zoneShape, tr, tag(i + 1, true, false),
                btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE,
                DISABLE_DEACTIVATION));
        }
        player = body(keep(std::make_unique<btBoxShape>(btVector3(1, 0.75f, 2.25f))), 1200, false,
                      btTransform(btQuaternion::getIdentity(), btVector3(25, 1, 0)),
                      tag(100, false, true));
        player->forceActivationState(DISABLE_DEACTIVATION);
        // Half the box's smallest side, 1.5 / 2; the swept radius is 80% of that. Missiles follow
        // the same proportions with 0.3 and 0.24.
        player->setCcdMotionThreshold(0.75f);
        player->setCcdSweptSphereRadius(0.6f);
        auto* missileShape = keep(std::make_unique<btSphereShape>(0.3f));
        for (int i = 0; i < kMissiles; ++i) {
            auto* m = body(missileShape, 50, false,
                           btTransform(btQuaternion::getIdentity(), bt(missileStart(i))),
                           tag(200 + i, false, true));
            // Adding the body already gave it the world's gravity, so the flag stops later updates
            // and the next line clears the present value.
            m->setFlags(m->getFlags() | BT_DISABLE_WORLD_GRAVITY);
            m->setGravity(btVector3(0, 0, 0));
            m->setLinearVelocity(bt(missileVelocity(i)));
            // At 60 m/s a missile moves 1.2 m a step, twice its diameter, so without the swept
            // test it could pass through something thin.
            m->setCcdMotionThreshold(0.3f);
            m->setCcdSweptSphereRadius(0.24f);
            missiles.push_back(m);
        }
    }

    void step() {
        float t = float(steps) * kStep;
        for (int i = 0; i < kCars; ++i) {
            CarPose p = carPose(i, t);
            btTransform tr(bt(p.rotation), bt(p.position));
            cars[size_t(i)]->setWorldTransform(tr);
            zones[size_t(i)]->setWorldTransform(tr);
            world.updateSingleAabb(zones[size_t(i)]);
        }
        // applyCentralForce works in world axes, so the push along the car's own +z is rotated
        // first. Bullet clears forces after the step, so they are applied afresh each time.
        player->applyCentralForce(player->getWorldTransform().getBasis() * btVector3(0, 0, 6000));
        player->applyTorque(btVector3(0, 2500, 0));
        if (++steps % 100 == 0)
            for (int i = 0; i < kMissiles; ++i) {
                btTransform tr(btQuaternion::getIdentity(), bt(missileStart(i)));
                missiles[size_t(i)]->setWorldTransform(tr);
                missiles[size_t(i)]->setInterpolationWorldTransform(tr);
                missiles[size_t(i)]->setLinearVelocity(bt(missileVelocity(i)));
                missiles[size_t(i)]->setAngularVelocity(btVector3(0, 0, 0));
                // Setting a velocity doesn't wake a sleeping body, so a missile that had come to
                // rest would otherwise stay put.
                missiles[size_t(i)]->activate(true);
            }
        // Zero substeps makes Bullet advance by exactly the time given, in a single step with no
        // leftover carried over.
        world.stepSimulation(kStep, 0, kStep);
    }
};

void BM_BareBulletStep(benchmark::State& state) {
    BareCity city;
    for (int i = 0; i < 100; ++i) city.step();
    for (auto _ : state) city.step();
    state.counters["steps/s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BareBulletStep)->Unit(benchmark::kMicrosecond);

// Both worlds stepped in turn, so that load on the machine hits them alike; "ratio" is our
// step time over Bullet's.
void BM_EngineOverBareBullet(benchmark::State& state) {
    EngineCity ours(false);
    BareCity bare;
    for (int i = 0; i < 100; ++i) {
        ours.step();
        bare.step();
    }
    using Clock = std::chrono::steady_clock;
    // The braces matter: a default-initialised duration holds no defined value.
    Clock::duration oursTime{}, bareTime{};
    // An iteration covers both steps, so the framework's own time is their sum. The shared reading
    // b ends one interval and starts the other, and the counters below give the split.
    for (auto _ : state) {
        auto a = Clock::now();
        ours.step();
        auto b = Clock::now();
        bare.step();
        auto c = Clock::now();
        oursTime += b - a;
        bareTime += c - b;
    }
    double n = double(state.iterations());
    state.counters["engine_us"] = std::chrono::duration<double, std::micro>(oursTime).count() / n;
    state.counters["bullet_us"] = std::chrono::duration<double, std::micro>(bareTime).count() / n;
    state.counters["ratio"] = double(oursTime.count()) / double(bareTime.count());
}
BENCHMARK(BM_EngineOverBareBullet)->Unit(benchmark::kMicrosecond);

#endif

}  // namespace
