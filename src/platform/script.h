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
#include <nlohmann/json.hpp>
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

// How each kind of script field is filled from a scene file, printed and followed, and the
// builder a class declares its fields and operations with.
namespace engine {

class World;
// Declared here, defined with the runtime: a component of `type` on `object`, if any.
ComponentId findComponentOf(World& world, Object object, std::type_index type);
std::string displayTypeName(World& world, std::type_index type);

template <class T>
struct FieldTraits;  // no default: an undeclared field type fails to compile

namespace detail {
[[noreturn]] void wrongType(const std::string& path, const char* expected, const nlohmann::json& j);
// A JSON number as a float; a load error when it is beyond float range (the conversion
// would be undefined).
float toFloat(const nlohmann::json& j, const std::string& path);
// A JSON integer as an int64; a load error when it is larger (an unsigned one past INT64_MAX).
int64_t toInt64(const nlohmann::json& j, const std::string& path);
// For requirements: "" when a printed field value is set (an array: has entries, all set).
std::string unsetIn(const std::string& name, const nlohmann::json& v);
// For requirements: "" when every number in a printed field value lies from lo to hi.
std::string outOfRange(const std::string& name, const nlohmann::json& v, double lo, double hi);
}  // namespace detail

template <>
struct FieldTraits<int32_t> {
    static constexpr const char* name = "int";
    static void load(int32_t& v, const nlohmann::json& j, LoadContext&, const std::string& path) {
        if (!j.is_number_integer()) detail::wrongType(path, name, j);
        auto x = detail::toInt64(j, path);
        if (x < INT32_MIN || x > INT32_MAX) detail::wrongType(path, "32-bit int", j);
        v = static_cast<int32_t>(x);
    }
    static nlohmann::json print(const int32_t& v) { return v; }
};

template <>
struct FieldTraits<float> {
    static constexpr const char* name = "float";
    static void load(float& v, const nlohmann::json& j, LoadContext&, const std::string& path) {
        if (!j.is_number()) detail::wrongType(path, name, j);
        v = detail::toFloat(j, path);
    }
    static nlohmann::json print(const float& v) { return v; }
};

template <>
struct FieldTraits<bool> {
    static constexpr const char* name = "bool";
    static void load(bool& v, const nlohmann::json& j, LoadContext&, const std::string& path) {
        if (!j.is_boolean()) detail::wrongType(path, name, j);
        v = j.get<bool>();
    }
    static nlohmann::json print(const bool& v) { return v; }
};

template <>
struct FieldTraits<std::string> {
    static constexpr const char* name = "string";
    static void load(std::string& v, const nlohmann::json& j, LoadContext&,
                     const std::string& path) {
        if (!j.is_string()) detail::wrongType(path, name, j);
        v = j.get<std::string>();
    }
    static nlohmann::json print(const std::string& v) { return v; }
};

template <int N>
struct VecTraits {
    template <class V>
    static void load(V& v, const nlohmann::json& j, const std::string& path, const char* name) {
        if (!j.is_array() || j.size() != N) detail::wrongType(path, name, j);
        for (int i = 0; i < N; ++i) {
            if (!j[i].is_number()) detail::wrongType(path, name, j);
            v[i] = detail::toFloat(j[i], path);
        }
    }
    template <class V>
    static nlohmann::json print(const V& v) {
        auto out = nlohmann::json::array();
        for (int i = 0; i < N; ++i) out.push_back(v[i]);
        return out;
    }
};

template <>
struct FieldTraits<glm::vec2> {
    static constexpr const char* name = "vec2";
    static void load(glm::vec2& v, const nlohmann::json& j, LoadContext&, const std::string& p) {
        VecTraits<2>::load(v, j, p, name);
    }
    static nlohmann::json print(const glm::vec2& v) { return VecTraits<2>::print(v); }
};

template <>
struct FieldTraits<glm::vec3> {
    static constexpr const char* name = "vec3";
    static void load(glm::vec3& v, const nlohmann::json& j, LoadContext&, const std::string& p) {
        VecTraits<3>::load(v, j, p, name);
    }
    static nlohmann::json print(const glm::vec3& v) { return VecTraits<3>::print(v); }
};

// Colours are [r, g, b, a] from 0 to 1.
template <>
struct FieldTraits<glm::vec4> {
    static constexpr const char* name = "colour";
    static void load(glm::vec4& v, const nlohmann::json& j, LoadContext&, const std::string& p) {
        VecTraits<4>::load(v, j, p, name);
    }
    static nlohmann::json print(const glm::vec4& v) { return VecTraits<4>::print(v); }
};

template <>
struct FieldTraits<Object> {
    static constexpr const char* name = "object";
    static void load(Object& v, const nlohmann::json& j, LoadContext& ctx,
                     const std::string& path) {
        if (j.is_null()) {
            v = Object(&ctx.world(), {}, v.label());
            return;
        }
        if (!j.is_string()) detail::wrongType(path, "object reference", j);
        v = ctx.resolveObject(j.get<std::string>(), path).withLabel(v.label());
    }
    static nlohmann::json print(const Object& v) {
        return v.alive() ? nlohmann::json(v.name()) : nlohmann::json(nullptr);
    }
    static std::optional<RefTarget> refAt(const Object& v) { return RefTarget{v, {}}; }
};

template <class U>
struct FieldTraits<Ref<U>> {
    static constexpr const char* name = "component reference";
    static void load(Ref<U>& v, const nlohmann::json& j, LoadContext& ctx,
                     const std::string& path) {
        if (j.is_null()) {
            v = Ref<U>(&ctx.world(), {}, v.label());
            return;
        }
        if (!j.is_string()) detail::wrongType(path, "object reference", j);
        Object o = ctx.resolveObject(j.get<std::string>(), path);
        ComponentId c = findComponentOf(ctx.world(), o, typeid(U));
        if (c.gen == 0)
            throw LoadError(path, "object '" + j.get<std::string>() + "' has no " +
                                      displayTypeName(ctx.world(), typeid(U)));
        v = Ref<U>(&ctx.world(), c, v.label());
    }
    static nlohmann::json print(const Ref<U>& v) {
        return v.alive() ? nlohmann::json(v.object().name()) : nlohmann::json(nullptr);
    }
    static std::optional<RefTarget> refAt(const Ref<U>& v) {
        if (!v.alive()) return RefTarget{Object(v.worldPtr(), {}), {}};
        return RefTarget{v.object(), v.id()};
    }
};

template <AssetKind K>
struct FieldTraits<AssetName<K>> {
    static constexpr const char* name = K == AssetKind::Sprite ? "sprite"
                                        : K == AssetKind::Clip ? "audio clip"
                                                               : "template";
    static void load(AssetName<K>& v, const nlohmann::json& j, LoadContext& ctx,
                     const std::string& path) {
        if (j.is_null()) {
            v.name.clear();
            return;
        }
        if (!j.is_string()) detail::wrongType(path, name, j);
        v.name = j.get<std::string>();
        ctx.checkAsset(K, v.name, path);
    }
    static nlohmann::json print(const AssetName<K>& v) {
        return v.name.empty() ? nlohmann::json(nullptr) : nlohmann::json(v.name);
    }
};

template <class T>
struct FieldTraits<Array<T>> {
    static constexpr const char* name = "array";
    static void load(Array<T>& v, const nlohmann::json& j, LoadContext& ctx,
                     const std::string& path) {
        if (!j.is_array()) detail::wrongType(path, "array", j);
        const char* label = v.label();
        v.clear();
        for (size_t i = 0; i < j.size(); ++i) {
            T item{};
            if constexpr (requires { item.withLabel(label); }) item = item.withLabel(label);
            FieldTraits<T>::load(item, j[i], ctx, path + "/" + std::to_string(i));
            v.push_back(std::move(item));
        }
    }
    static nlohmann::json print(const Array<T>& v) {
        auto out = nlohmann::json::array();
        for (const auto& item : v) out.push_back(FieldTraits<T>::print(item));
        return out;
    }
};

template <class T>
class ClassBuilder {
  public:
    ClassBuilder(Registry& registry, ClassInfo& info) : registry_(registry), info_(info) {}

    template <class F>
    ClassBuilder& field(const std::string& name, F T::*member) {
        FieldInfo f;
        f.name = name;
        f.typeName = FieldTraits<F>::name;
        f.load = [member](Component* c, const nlohmann::json& j, LoadContext& ctx,
                          const std::string& path) {
            FieldTraits<F>::load(static_cast<T*>(c)->*member, j, ctx, path);
        };
        f.print = [member](const Component* c) {
            return FieldTraits<F>::print(static_cast<const T*>(c)->*member);
        };
        f.refAt = refAtFor<F>(
            [member](const Component* c) -> const F& { return static_cast<const T*>(c)->*member; });
        f.setLabel = [member](Component* c, const char* label) {
            F& v = static_cast<T*>(c)->*member;
            if constexpr (requires { v.setLabel(label); }) {
                v.setLabel(label);
            } else if constexpr (requires { v.withLabel(label); }) {
                v = v.withLabel(label);
            }
        };
        add(std::move(f));
        return *this;
    }

    template <class F>
    ClassBuilder& staticField(const std::string& name, F* variable) {
        FieldInfo f;
        f.name = name;
        f.typeName = FieldTraits<F>::name;
        f.isStatic = true;
        f.load = [variable](Component*, const nlohmann::json& j, LoadContext& ctx,
                            const std::string& path) {
            FieldTraits<F>::load(*variable, j, ctx, path);
        };
        f.print = [variable](const Component*) { return FieldTraits<F>::print(*variable); };
        f.refAt = refAtFor<F>([variable](const Component*) -> const F& { return *variable; });
        f.setLabel = [](Component*, const char*) {};
        f.forgetWorld = [variable](const World* world) {
            if constexpr (requires { variable->worldPtr(); }) {
                if (variable->worldPtr() == world) *variable = F{};
            }
        };
        add(std::move(f));
        return *this;
    }

    // A class-wide value that belongs to the world (see WorldValue): read and written like
    // a static field, one value per world.
    template <class F>
    ClassBuilder& worldField(const std::string& name, const WorldValue<F>* key) {
        FieldInfo f;
        f.name = name;
        f.typeName = FieldTraits<F>::name;
        f.isStatic = true;
        WorldValues* values = &registry_.values();
        f.load = [values, key](Component*, const nlohmann::json& j, LoadContext& ctx,
                               const std::string& path) {
            FieldTraits<F>::load(values->get(*key), j, ctx, path);
        };
        f.print = [values, key](const Component*) {
            return FieldTraits<F>::print(values->get(*key));
        };
        f.refAt =
            refAtFor<F>([values, key](const Component*) -> const F& { return values->get(*key); });
        f.setLabel = [](Component*, const char*) {};
        add(std::move(f));
        return *this;
    }

    ClassBuilder& op(const std::string& name, void (T::*fn)()) {
        return addOp(name, ArgKind::None,
                     [fn](Component& c, const OpArg&) { (static_cast<T&>(c).*fn)(); });
    }
    ClassBuilder& op(const std::string& name, void (T::*fn)(int32_t)) {
        return addOp(name, ArgKind::Int, [fn](Component& c, const OpArg& a) {
            (static_cast<T&>(c).*fn)(std::get<int32_t>(a));
        });
    }
    ClassBuilder& op(const std::string& name, void (T::*fn)(bool)) {
        return addOp(name, ArgKind::Bool, [fn](Component& c, const OpArg& a) {
            (static_cast<T&>(c).*fn)(std::get<bool>(a));
        });
    }
    ClassBuilder& op(const std::string& name, void (T::*fn)(float)) {
        return addOp(name, ArgKind::Float, [fn](Component& c, const OpArg& a) {
            (static_cast<T&>(c).*fn)(static_cast<float>(std::get<double>(a)));
        });
    }
    ClassBuilder& op(const std::string& name, void (T::*fn)(const std::string&)) {
        return addOp(name, ArgKind::String, [fn](Component& c, const OpArg& a) {
            (static_cast<T&>(c).*fn)(std::get<std::string>(a));
        });
    }
    // A routine started as an operation (for buttons and timed calls).
    ClassBuilder& op(const std::string& name, Routine (T::*fn)()) {
        return addOp(name, ArgKind::None, [fn](Component& c, const OpArg&) {
            auto& s = static_cast<T&>(c);
            s.startRoutine((s.*fn)());
        });
    }

    // A load-time check of the filled component: returns what is wrong, or "".
    ClassBuilder& check(std::function<std::string(const T&)> fn) {
        info_.checks.push_back([fn](const Component& c) { return fn(static_cast<const T&>(c)); });
        return *this;
    }

    // Requirements for play (ClassInfo::requirements), by declared field name.
    // Each named reference is set; a named array has entries and every entry is set.
    ClassBuilder& required(std::initializer_list<const char*> names) {
        for (const char* n : names) {
            std::string name = declared(n);
            require(
                [name](const Component& c) {
                    return detail::unsetIn(name, fieldOf(c, name).print(&c));
                },
                false);
        }
        return *this;
    }
    // At least one of the named references is set.
    ClassBuilder& requiredOneOf(std::initializer_list<const char*> names) {
        std::vector<std::string> list;
        for (const char* n : names) list.push_back(declared(n));
        require(
            [list](const Component& c) -> std::string {
                for (const auto& n : list)
                    if (!fieldOf(c, n).print(&c).is_null()) return "";
                std::string all;
                for (const auto& n : list) all += (all.empty() ? "" : " or ") + n;
                return "needs " + all;
            },
            false);
        return *this;
    }
    // A table of exactly `count` entries (a per-level table has 20).
    ClassBuilder& length(const char* n, int count) {
        std::string name = declared(n);
        require(
            [name, count](const Component& c) -> std::string {
                auto v = fieldOf(c, name).print(&c);
                if (v.is_array() && static_cast<int>(v.size()) == count) return "";
                return name + " has " + std::to_string(v.is_array() ? v.size() : 0) +
                       " entries, needs " + std::to_string(count);
            },
            false);
        return *this;
    }
    // A number (or every number of an array, or every part of a vector) from lo to hi.
    ClassBuilder& range(const char* n, double lo, double hi) {
        std::string name = declared(n);
        require([name, lo, hi](const Component& c) {
            return detail::outOfRange(name, fieldOf(c, name).print(&c), lo, hi);
        });
        return *this;
    }
    // A component of type C on the same object.
    template <class C>
    ClassBuilder& needs(const char* what) {
        std::string text = std::string("needs ") + what + " on its object";
        require([text](const Component& c) -> std::string {
            return c.object().template get<C>() ? "" : text;
        });
        return *this;
    }
    // A requirement no declaration above expresses: returns what is missing, or "". One that
    // a scene's override may meet is not checked on a template alone.
    ClassBuilder& require(std::function<std::string(const Component&)> fn,
                          bool inTemplates = true) {
        info_.requirements.push_back({std::move(fn), inTemplates});
        return *this;
    }

    // Inherit the declarations of an already declared base class.
    template <class B>
    ClassBuilder& base() {
        static_assert(std::is_base_of_v<B, T>);
        const ClassInfo* b = registry_.of<B>();
        if (!b) throw std::logic_error("base class declared after " + info_.name);
        info_.base = b;
        for (const auto& f : b->fields) info_.fields.push_back(f);
        for (const auto& o : b->ops) info_.ops.push_back(o);
        for (const auto& c : b->checks) info_.checks.push_back(c);
        return *this;
    }

  private:
    std::string declared(const char* n) const {
        for (const auto& f : info_.fields)
            if (f.name == n) return n;
        throw std::logic_error(info_.name + " requires an undeclared field " + n);
    }
    static const FieldInfo& fieldOf(const Component& c, const std::string& name) {
        return *c.classInfo().field(name);
    }
    template <class F, class Get>
    static std::function<std::optional<RefTarget>(const Component*, int)> refAtFor(Get get) {
        if constexpr (requires(const F& v) { FieldTraits<F>::refAt(v); }) {
            return [get](const Component* c, int index) -> std::optional<RefTarget> {
                if (index >= 0) return std::nullopt;
                return FieldTraits<F>::refAt(get(c));
            };
        } else if constexpr (requires(const F& v) {
                                 FieldTraits<typename F::value_type>::refAt(v[0]);
                             }) {
            return [get](const Component* c, int index) -> std::optional<RefTarget> {
                const F& arr = get(c);
                if (index < 0 || index >= arr.size()) return std::nullopt;
                return FieldTraits<typename F::value_type>::refAt(arr[index]);
            };
        } else {
            return nullptr;
        }
    }
    void add(FieldInfo f) {
        for (auto& existing : info_.fields)
            if (existing.name == f.name) {
                existing = std::move(f);
                return;
            }
        info_.fields.push_back(std::move(f));
    }
    ClassBuilder& addOp(const std::string& name, ArgKind arg,
                        std::function<void(Component&, const OpArg&)> call) {
        info_.ops.push_back(OpInfo{name, arg, std::move(call)});
        return *this;
    }

    Registry& registry_;
    ClassInfo& info_;
};

template <class T>
ClassBuilder<T> Registry::add(std::string name) {
    static_assert(std::is_base_of_v<Component, T>);
    auto info = std::make_unique<ClassInfo>();
    info->name = name;
    info->type = typeid(T);
    info->create = [] { return std::make_unique<T>(); };
    info->isInstance = [](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; };
    if constexpr (std::is_base_of_v<Script, T>) {
        info->isScript = true;
        info->hasUpdate = !std::is_same_v<decltype(&T::update), void (Script::*)()>;
        info->hasFixedUpdate = !std::is_same_v<decltype(&T::fixedUpdate), void (Script::*)()>;
        info->hasLateUpdate = !std::is_same_v<decltype(&T::lateUpdate), void (Script::*)()>;
    }
    ClassInfo& ref = *info;
    byName_[name] = info.get();
    byType_[typeid(T)] = info.get();
    classes_.push_back(std::move(info));
    return ClassBuilder<T>(*this, ref);
}

template <class T>
void Registry::declare(std::string name) {
    // Declaring twice is harmless, so every layer's registration may be called again.
    if (find(name) || find(typeid(T))) return;
    auto builder = add<T>(std::move(name));
    T::describe(builder);
}

}  // namespace engine
