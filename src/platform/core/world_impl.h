// Private to the engine core: the storage behind World and the object handles.
#pragma once

#include <map>
#include <optional>
#include <queue>
#include <unordered_map>

#include "platform/profile.h"
#include "platform/store.h"
#include "platform/world.h"

namespace engine {

// The tag every object starts with; not indexed.
inline constexpr std::string_view kUntagged = "Untagged";

// Absorbs the rounding of summed 1/60 s frames when comparing times.
inline constexpr double kTimeEpsilon = 1e-7;

// What a pose read up the hierarchy touches comes first, within one cache line.
struct ObjectData {
    uint32_t gen = 1;
    bool used = false;
    bool staged = false;      // built by a loader, not yet part of the scene
    bool removing = false;    // removal requested; freed at the end of the frame
    bool moveLogged = false;  // in the world's log of moved objects
    bool turnedOnly = false;  // logged for turning alone: position, scale and parent kept
    ObjectId parent{};
    glm::vec3 localPosition{0.0f};
    glm::quat localRotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 localScale{1.0f};
    bool activeSelf = true;
    bool activeInScene = false;
    std::string name;
    std::string tag = "Untagged";
    std::vector<ObjectId> children;
    std::vector<ComponentId> components;
};

struct ComponentSlot {
    std::unique_ptr<Component> component;
    uint32_t gen = 1;
    size_t livePos = 0;  // where the live component sits in its class's live list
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

struct SceneBuild;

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

    // Live components by their exact class, kept as they go live and stop being live, so
    // that "every live X" walks the Xs. Hierarchy order comes from a pre-order rank of every
    // object, rebuilt only after the hierarchy changed.
    std::unordered_map<const ClassInfo*, std::vector<Component*>> liveByClass;
    std::vector<uint32_t> rank;
    bool rankDirty = true;
    uint64_t reparentings = 0;  // objects that left a parent or the roots for another place

    // Objects by tag, every tag but the default one, so that finding by tag walks the tagged.
    std::unordered_map<std::string, std::vector<ObjectId>> tagged;
    void setTag(ObjectId id, ObjectData& d, std::string tag);
    // Objects by name, the same way.
    std::unordered_map<std::string, std::vector<ObjectId>> named;
    void setName(ObjectId id, ObjectData& d, std::string name);
    void unname(ObjectId id, const ObjectData& d);
    std::vector<ObjectId> activeTagged(std::string_view tag);

    // Objects whose local transform or parent changed, each once, for whoever asked.
    bool trackMoves = false;
    std::vector<ObjectId> moved;

    std::unique_ptr<FrameProfile> profile;  // only when asked for

    // Scripts in the order they started, each with the callbacks its class has, so that a
    // pass over them touches only the scripts it calls; null where one left the frame.
    struct RunningScript {
        Script* script = nullptr;
        bool fixedUpdate = false;
        bool update = false;
        bool lateUpdate = false;
    };
    std::vector<RunningScript> running;
    void startRunning(Script& s);
    void stopRunning(Script& s);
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
    bool soundMuted = false;
    int sceneIndex = -1;
    std::string sceneName;
    std::optional<int> pendingSceneIndex;  // a switch asked for by index, at the end of the frame
    std::vector<std::shared_ptr<AsyncLoad>> asyncLoads;
    bool quit = false;

    // Every handle read goes through these: kept inline.
    ObjectData* data(ObjectId id) {
        if (id.gen == 0 || id.index >= objects.size()) return nullptr;
        ObjectData& d = objects[id.index];
        return d.used && d.gen == id.gen ? &d : nullptr;
    }
    const ObjectData* data(ObjectId id) const { return const_cast<Impl*>(this)->data(id); }
    ObjectData& need(ObjectId id, const char* label) {
        ObjectData* d = data(id);
        if (!d) throwMissing(label, "object");
        return *d;
    }
    const ObjectData& need(ObjectId id, const char* label) const {
        return const_cast<Impl*>(this)->need(id, label);
    }

    ObjectId newObject(std::string name);
    void link(ObjectId child, ObjectId parent);  // appends to parent's children or roots
    void unlink(ObjectId child);
    bool parentActive(const ObjectData& d) const;

    void activateTree(ObjectId id);
    void deactivateTree(ObjectId id);
    void refreshLive(Component& c);
    void addLive(Component& c);
    void dropLive(Component& c);
    void ensureRank();
    // `turning`: only the object's rotation changes, nothing that places it.
    void noteMove(ObjectId id, ObjectData& d, bool turning = false) {
        if (!trackMoves) return;
        if (d.moveLogged) {
            d.turnedOnly = d.turnedOnly && turning;
            return;
        }
        d.moveLogged = true;
        d.turnedOnly = turning;
        moved.push_back(id);
    }
    void ensureCreated(Component& c);
    void freeTree(ObjectId id, bool callbacks);
    void unloadScene();
    // `scene`: a whole scene; otherwise a template alone (see ClassInfo::requirements).
    void checkForPlay(const SceneBuild& build, const std::string& file, bool scene,
                      std::vector<ContentProblem>& problems);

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
