// The runtime: owns every object and component of the current scene, the clock, timed
// calls and routines, the settings store, the log and trace, and runs the frame.
//
// One frame, in this order:
//  1. start-up of every script that became live since the last frame (also those that
//     become live while this step runs);
//  2. input (subsystems' input hooks: pointers, touches, keys, UI callbacks);
//  3. physics: game-time accumulator += frame time; per 0.02 s step: every live script's
//     fixedUpdate, one physics step, then contact and trigger callbacks; at most 5 steps;
//  4. every live script's update (whatever the time scale);
//  5. timed calls that are due, then routines that are due, each in issue order;
//  6. lateUpdate (cameras follow here), then render and audio hooks;
//  7. end of frame: removals due, settings commit, a requested scene switch.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ads.h"
#include "platform/input.h"
#include "platform/links.h"
#include "platform/log.h"
#include "platform/objects.h"
#include "platform/scenes.h"
#include "platform/script.h"
#include "platform/time.h"

namespace engine {

class SettingsStore;

struct WorldConfig {
    std::filesystem::path contentDir;
    std::filesystem::path saveDir;  // empty: a store in memory and no game.log
    uint64_t seed = 1;
    bool headless = true;
};

// Engine services that plug into the frame (physics, UI, audio, render).
class Subsystem {
  public:
    virtual ~Subsystem() = default;
    virtual void input() {}
    virtual void physicsStep(double /*dt*/) {}
    virtual void afterLateUpdate() {}
    virtual void endOfFrame() {}
    virtual void sceneUnloading() {}
};

// Uniform random numbers from one seeded generator.
class Random {
  public:
    void seed(uint64_t s) { generator_.seed(s); }
    int range(int minInclusive, int maxExclusive);  // min when the range is empty
    float range(float minInclusive, float maxInclusive);

  private:
    std::mt19937_64 generator_{1};
};

// The game's view of the settings store: every write is traced and committed at the end
// of the frame in which it was made.
class Prefs {
  public:
    Prefs(SettingsStore& store, Trace& trace) : store_(store), trace_(trace) {}
    int32_t getInt(std::string_view key, int32_t fallback = 0) const;
    bool hasKey(std::string_view key) const;
    void setInt(std::string_view key, int32_t value);
    SettingsStore& store() { return store_; }

  private:
    SettingsStore& store_;
    Trace& trace_;
};

class World {
  public:
    explicit World(WorldConfig config);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // Services.
    Registry& registry();
    const Time& time() const;
    void setTimeScale(double scale);
    // The listener volume scales all sound (0 to 1); every change is traced.
    float listenerVolume() const;
    void setListenerVolume(float volume);
    // The player's own "sound off": silences everything whatever the listener volume, which
    // the game moves on its own (a pause); traced when it changes.
    bool soundMuted() const;
    void setSoundMuted(bool muted);
    Trace& trace();
    Log& log();
    Prefs& prefs();
    Random& random();
    Links& links();
    AdService& ads();
    Input& input();
    Content& content();
    AssetCatalog& assets();
    const WorldConfig& config() const;

    // Subsystems are owned by the world and called in the order added.
    Subsystem& addSubsystem(std::unique_ptr<Subsystem> subsystem);
    template <class T>
    T* subsystem() const {
        for (size_t i = 0, n = subsystemCount(); i < n; ++i)
            if (auto* t = dynamic_cast<T*>(subsystemAt(i))) return t;
        return nullptr;
    }
    size_t subsystemCount() const;
    Subsystem* subsystemAt(size_t index) const;

    // Scenes. loadSceneNow replaces the current scene at once (creation and enable
    // callbacks run inside it); false, with a log line, when the scene is refused.
    bool loadSceneNow(int index);
    void loadScene(int index);  // at the end of the current frame
    std::shared_ptr<AsyncLoad> loadSceneAsync(std::string_view name);
    int sceneIndex() const;
    const std::string& sceneName() const;
    // Checks a scene document without touching the running game. `forPlay` also checks what
    // the scripts need to run (their declared requirements and the registry's scene rules),
    // which a small test scene need not meet.
    std::vector<ContentProblem> validateScene(int index, bool forPlay = false);
    std::vector<ContentProblem> validateTemplate(const std::string& name, bool forPlay = false);

    // Objects of the current scene.
    Object createObject(std::string name, Object parent = {});
    Object instantiate(const Template& tpl, glm::vec3 position, glm::quat rotation,
                       Object parent = {});
    Object instantiate(const Template& tpl, Object parent = {});
    void remove(Object object, double delay = 0);
    void removeComponent(ComponentId id);
    Object find(std::string_view name) const;        // first active, else first of any
    Object findWithTag(std::string_view tag) const;  // first active
    std::vector<Object> findAllWithTag(std::string_view tag) const;  // active, in order
    std::vector<Object> roots() const;
    // Depth-first hierarchy order, active or not.
    void forEachObject(const std::function<void(Object)>& visit) const;

    template <class T>
    Ref<T> addComponent(Object object) {
        auto c = std::make_unique<T>();
        const ClassInfo* info = registry().of<T>();
        ComponentId id = attach(object, std::move(c), info);
        return Ref<T>(this, id);
    }
    Component* addComponent(Object object, const ClassInfo& info);
    Component* componentAt(ComponentId id) const;  // nullptr when removed

    // Scripts of a class that are live, in hierarchy order.
    std::vector<Component*> liveInstances(const ClassInfo& info) const;

    // The callback boundary: runs `body`, catching a script error with one diagnostic
    // line naming the component, the callback and the fault.
    template <class F>
    bool guard(const Component* who, std::string_view callback, F&& body) {
        try {
            body();
            return true;
        } catch (const std::exception& e) {
            reportScriptError(who, callback, e.what());
            return false;
        }
    }
    void reportScriptError(const Component* who, std::string_view callback, std::string_view what);

    // Calls a declared operation by name, inside the callback boundary.
    bool callOperation(Component& target, const OpInfo& op, const OpArg& arg,
                       std::string_view context = "call");

    // Timed calls and routines (Script forwards here).
    void invoke(Script& script, std::string_view operation, double delay);
    void cancelInvoke(Script& script, std::string_view operation);
    RoutineId startRoutine(Script& script, Routine routine);
    void stopRoutine(RoutineId id);
    void stopRoutines(const Script& script);
    size_t pendingTimedCalls() const;
    size_t pendingRoutines() const;

    // One whole frame of `realDelta` real seconds (headless: exactly 1/60).
    void frame(double realDelta);
    void quit();
    bool quitRequested() const;
    // The run's last save: waits a moment for a store another process holds.
    void commitSettings();

    struct Impl;  // the storage behind the world, private to the core

  private:
    friend struct WorldInternals;  // the core's own way in (core/world_impl.h)
    ComponentId attach(Object object, std::unique_ptr<Component> component, const ClassInfo* info);
    std::unique_ptr<Impl> impl_;
};

template <class T>
T* Ref<T>::get() const {
    if (!world_ || id_.gen == 0) return nullptr;
    return static_cast<T*>(world_->componentAt(id_));
}

template <class T>
T& Ref<T>::deref() const {
    T* p = get();
    if (!p) throwMissing(label_, "component");
    return *p;
}

template <class T>
Object Ref<T>::object() const {
    return deref().object();
}

template <class T>
auto Object::get() const {
    if (!alive()) throwMissing(label_, "object");
    for (ComponentId c : componentIds()) {
        Component* comp = world_->componentAt(c);
        if (comp && dynamic_cast<T*>(comp)) return Ref<T>(world_, c);
    }
    return Ref<T>(world_, {});
}

template <class T>
auto Object::getInParent() const {
    for (Object o = *this; o.alive(); o = o.parent()) {
        auto r = o.get<T>();
        if (r) return r;
    }
    return Ref<T>(world_, {});
}

template <class T>
auto Object::add() const {
    if (!alive()) throwMissing(label_, "object");
    return world_->addComponent<T>(*this);
}

// ---- World-scoped values --------------------------------------------------------------
template <class T>
T& WorldValue<T>::in(World& world) const {
    return world.registry().values().get(*this);
}

}  // namespace engine
