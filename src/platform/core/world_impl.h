// Private to the engine core: the storage behind World and the object handles.
#pragma once

#include <map>
#include <optional>
#include <queue>
#include <unordered_map>

#include "platform/store.h"
#include "platform/world.h"

namespace engine {

// Absorbs the rounding of summed 1/60 s frames when comparing times.
inline constexpr double kTimeEpsilon = 1e-7;

struct ObjectData {
    uint32_t gen = 1;
    bool used = false;
    bool staged = false;    // built by a loader, not yet part of the scene
    bool removing = false;  // removal requested; freed at the end of the frame
    std::string name;
    std::string tag = "Untagged";
    bool activeSelf = true;
    bool activeInScene = false;
    ObjectId parent{};
    std::vector<ObjectId> children;
    glm::vec3 localPosition{0.0f};
    glm::quat localRotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 localScale{1.0f};
    std::vector<ComponentId> components;
};

struct ComponentSlot {
    std::unique_ptr<Component> component;
    uint32_t gen = 1;
};

struct TimedCall {
    uint64_t seq = 0;
    double due = 0;
    uint64_t issueFrame = 0;
    ComponentId script{};
    const OpInfo* op = nullptr;
};

struct RoutineRecord {
    Routine::Handle handle{};
    ComponentId owner{};
    uint64_t waitSeq = 0;
    uint64_t issueFrame = 0;
    // Inside its own step: stopping it then only drops the record, and the step's caller
    // destroys the coroutine once the step has reached its next wait.
    bool running = false;
};

struct DueEntry {
    double due;
    uint64_t seq;
    uint64_t id;
    bool operator>(const DueEntry& o) const { return due != o.due ? due > o.due : seq > o.seq; }
};
using DueHeap = std::priority_queue<DueEntry, std::vector<DueEntry>, std::greater<>>;

struct World::Impl {
    explicit Impl(World& w, WorldConfig c);

    World& world;
    WorldConfig config;
    Registry registry;
    Time time;
    Trace trace;
    Log log{trace};
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<Prefs> prefs;
    Random random;
    Links links{log, trace};
    AdService ads{trace};
    Input input;
    Content content;
    AssetCatalog assets;
    std::vector<std::unique_ptr<Subsystem>> subsystems;

    // Objects and components, addressed by generational ids.
    std::vector<ObjectData> objects;
    std::vector<uint32_t> freeObjects;
    std::vector<ComponentSlot> components;
    std::vector<uint32_t> freeComponents;
    std::vector<ObjectId> roots;

    // Scripts in the order they started; null where one left the frame.
    std::vector<Script*> running;
    size_t runningHoles = 0;
    std::vector<ComponentId> pendingStart;

    // Timed calls: positive delays in a heap by due time, the rest due next frame.
    uint64_t nextSeq = 1;
    std::unordered_map<uint64_t, TimedCall> timedCalls;
    DueHeap timedHeap;
    std::vector<uint64_t> timedNextFrame;

    // Routines: by id; waiting entries point back by id and wait sequence.
    uint64_t nextRoutineId = 1;
    std::unordered_map<uint64_t, RoutineRecord> routines;
    DueHeap routineGameHeap;
    DueHeap routineRealHeap;
    std::vector<DueEntry> routineNextFrame;

    std::vector<ObjectId> removals;
    std::vector<std::pair<double, ObjectId>> delayedRemovals;

    double physicsAccumulator = 0;
    float listenerVolume = 1.0f;
    int sceneIndex = -1;
    std::string sceneName;
    std::optional<int> pendingSceneIndex;  // a switch asked for by index, at the end of the frame
    std::vector<std::shared_ptr<AsyncLoad>> asyncLoads;
    bool quit = false;

    ObjectData* data(ObjectId id);
    const ObjectData* data(ObjectId id) const;
    ObjectData& need(ObjectId id, const char* label);
    const ObjectData& need(ObjectId id, const char* label) const;

    ObjectId newObject(std::string name);
    void link(ObjectId child, ObjectId parent);  // appends to parent's children or roots
    void unlink(ObjectId child);
    bool parentActive(const ObjectData& d) const;

    void activateTree(ObjectId id);
    void deactivateTree(ObjectId id);
    void refreshLive(Component& c);
    void ensureCreated(Component& c);
    void freeTree(ObjectId id, bool callbacks);
    void unloadScene();

    void runStarts();
    void runFixedUpdates();
    void runUpdates(bool late);
    void runTimedCalls();
    void runRoutines();
    void resumeRoutine(uint64_t id);
    void scheduleRoutineWait(uint64_t id, RoutineRecord& r);
    void endOfFrame();
    void compactRunning();
    void advanceAsyncLoads();
};

// How the core's own files (handles, loader) reach a world's storage.
struct WorldInternals {
    static World::Impl& of(World& world) { return *world.impl_; }
    static const World::Impl& of(const World& world) { return *world.impl_; }
};

}  // namespace engine
