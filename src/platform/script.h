// Scripts and their declarations.
//
// A script is a behaviour with callbacks. Each script type declares, by name, the fields a
// scene fills (class-wide statics too) and the public operations that buttons, timed calls
// and automation may call. Declarations live in a Registry owned by the runtime:
//
//     void Pickup::describe(engine::ClassBuilder<Pickup>& c) {
//         c.field("checkpoints", &Pickup::checkpoints)
//          .worldField("destroyCars", &Pickup::destroyCars)
//          .op("CheckOff", &Pickup::CheckOff);
//     }
//     registry.add<Pickup>("Pickup");
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <typeindex>
#include <variant>

#include "platform/objects.h"
#include "platform/time.h"

namespace engine {

// What a contact callback is told.
struct Collision {
    Object other;      // the other collider's object
    Object otherBody;  // the other body's object (a static collider's own object)
    glm::vec3 point{0};
    glm::vec3 normal{0};
    glm::vec3 relativeVelocity{0};
};

class Script : public Behaviour {
  public:
    // Callbacks, in the order the runtime calls them for a script's life.
    virtual void awake() {}
    virtual void onEnable() {}
    virtual void onDisable() {}
    virtual void start() {}
    virtual void update() {}
    virtual void fixedUpdate() {}
    virtual void lateUpdate() {}
    virtual void onDestroy() {}
    virtual void onCollisionEnter(const Collision&) {}
    virtual void onCollisionExit(const Collision&) {}
    virtual void onTriggerEnter(Object) {}
    virtual void onTriggerExit(Object) {}

    // Timed call of one of this script's operations after `delay` seconds of game time.
    void invoke(std::string_view operation, double delay);
    void cancelInvoke(std::string_view operation = {});
    RoutineId startRoutine(Routine routine);
    void stopRoutine(RoutineId id);
    void stopAllRoutines();

    const Time& time() const;
    Object find(std::string_view name) const;
    Object findWithTag(std::string_view tag) const;
    void remove(Object object, double delay = 0) const;

  private:
    friend class World;
    bool started_ = false;
    int updateSlot_ = -1;
};

// Named asset references filled from scene files by name and checked against the
// runtime's catalogue (sprites drawn by the game, synthesised clips, templates).
enum class AssetKind { Sprite, Clip, Template };
template <AssetKind K>
struct AssetName {
    std::string name;
    bool empty() const { return name.empty(); }
    bool operator==(const AssetName&) const = default;
};
using Sprite = AssetName<AssetKind::Sprite>;
using AudioClip = AssetName<AssetKind::Clip>;
using Template = AssetName<AssetKind::Template>;

// Where a scene file is wrong: the JSON path and what is wrong there.
struct LoadError : std::runtime_error {
    LoadError(std::string path, const std::string& message)
        : std::runtime_error(message), jsonPath(std::move(path)) {}
    std::string jsonPath;
};

// What a REF in automation lands on: an object, and maybe one component on it.
struct RefTarget {
    Object object;
    ComponentId component{};
};

// Resolves references while a scene or template is being filled.
class LoadContext {
  public:
    virtual ~LoadContext() = default;
    virtual Object resolveObject(const std::string& id, const std::string& path) = 0;
    virtual void checkAsset(AssetKind kind, const std::string& name, const std::string& path) = 0;
    virtual World& world() = 0;
};

using OpArg = std::variant<std::monostate, int32_t, double, bool, std::string>;
enum class ArgKind { None, Int, Float, Bool, String };
const char* argKindName(ArgKind kind);

struct FieldInfo {
    std::string name;
    std::string typeName;
    bool isStatic = false;
    std::function<void(Component*, const nlohmann::json&, LoadContext&, const std::string&)> load;
    std::function<nlohmann::json(const Component*)> print;
    // The object (and component) a reference field, or entry `index` of a reference
    // array, points at; nullopt when the field holds no references.
    std::function<std::optional<RefTarget>(const Component*, int index)> refAt;
    std::function<void(Component*, const char*)> setLabel;
    // Statics only: forget a handle that points into `world` (the world is ending, and a
    // class-wide `inst` must not outlive it).
    std::function<void(const World*)> forgetWorld;
};

struct OpInfo {
    std::string name;
    ArgKind arg = ArgKind::None;
    std::function<void(Component&, const OpArg&)> call;
};

class ClassInfo {
  public:
    std::string name;
    std::type_index type = typeid(void);
    const ClassInfo* base = nullptr;
    bool isScript = false;
    bool hasUpdate = false;
    bool hasFixedUpdate = false;
    bool hasLateUpdate = false;
    std::function<std::unique_ptr<Component>()> create;
    std::function<bool(const Component&)> isInstance;
    std::vector<FieldInfo> fields;
    std::vector<OpInfo> ops;
    // Checks of a filled component that field types cannot express (a mass above zero,
    // a size that is not negative); a non-empty text is a load error at the component.
    std::vector<std::function<std::string(const Component&)>> checks;
    // What a component needs from its content to work in play (references set, tables of a
    // length, numbers in a range): checked when content is validated for play, not on every
    // load, so a small test scene need not carry a whole level. A template alone is checked
    // only for what a scene's overrides cannot fill in later (`inTemplates`).
    struct Requirement {
        std::function<std::string(const Component&)> check;
        bool inTemplates = true;
    };
    std::vector<Requirement> requirements;

    const FieldInfo* field(std::string_view n) const;
    const OpInfo* op(std::string_view n) const;
    bool derivesFrom(const ClassInfo& other) const;
};

// ---- World-scoped values --------------------------------------------------------------
// A value every script of one world shares (a control scheme, a running count) and that
// ends with that world. A class declares the key as a static `WorldValue<T>`; each world
// keeps its own value, starting from the key's initial value the first time it is read.
// Automation names it like a static field once declared with `ClassBuilder::worldField`.
template <class T>
class WorldValue {
  public:
    explicit WorldValue(T initial = T{}) : initial_(std::move(initial)) {}
    WorldValue(const WorldValue&) = delete;
    WorldValue& operator=(const WorldValue&) = delete;
    const T& initial() const { return initial_; }
    T& in(World& world) const;  // defined with World

  private:
    T initial_;
};

// One world's values, by key.
class WorldValues {
  public:
    template <class T>
    T& get(const WorldValue<T>& key) {
        auto& slot = slots_[&key];
        if (!slot) slot = std::make_shared<T>(key.initial());
        return *static_cast<T*>(slot.get());
    }

  private:
    std::map<const void*, std::shared_ptr<void>> slots_;
};
// -----------------------------------------------------------------------------------------

template <class T>
class ClassBuilder;

// A problem that a rule over a whole built scene finds: the object's path and what is wrong.
struct SceneProblem {
    std::string path;
    std::string message;
};
// A rule over a whole built tree (a scene's roots, or a template's root) that no single
// component can check: where things stand relative to each other. Run when content is
// validated for play; the objects are staged, so only their data may be read.
using SceneRule = std::function<void(const std::vector<Object>& roots, std::vector<SceneProblem>&)>;

class Registry {
  public:
    template <class T>
    ClassBuilder<T> add(std::string name);
    // Declares T from its own `static void describe(ClassBuilder<T>&)`.
    template <class T>
    void declare(std::string name);

    const ClassInfo* find(std::string_view name) const;
    const ClassInfo* find(std::type_index type) const;
    template <class T>
    const ClassInfo* of() const {
        return find(typeid(T));
    }
    std::string nameOf(std::type_index type) const;
    const std::vector<std::unique_ptr<ClassInfo>>& classes() const { return classes_; }
    // Stable storage for names that handles point at.
    const char* intern(const std::string& s);
    // The world-scoped values of the world that owns this registry.
    WorldValues& values() { return values_; }
    void addSceneRule(SceneRule rule) { sceneRules_.push_back(std::move(rule)); }
    const std::vector<SceneRule>& sceneRules() const { return sceneRules_; }

  private:
    std::vector<std::unique_ptr<ClassInfo>> classes_;
    std::map<std::string, ClassInfo*, std::less<>> byName_;
    std::map<std::type_index, ClassInfo*> byType_;
    std::set<std::string, std::less<>> interned_;  // nodes never move, so c_str() stays valid
    WorldValues values_;
    std::vector<SceneRule> sceneRules_;
};

}  // namespace engine

#include "platform/script_fields.h"
