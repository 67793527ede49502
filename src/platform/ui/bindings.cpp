// Widget bindings to script operations: checked when a scene is loaded, called from the
// pointer path inside the callback boundary.
#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "platform/ui.h"

namespace engine {

namespace {

using nlohmann::json;

// Turns the binding JSON of a scene into a checked object, script class, operation and argument,
// prints it back, and calls the operation later. Loading goes through loadTarget, which resolves
// the names through the load context, and then checks the kind of argument. Calling does not lean
// on those checks: reach looks up class, component and operation again from the stored names,
// since a binding may be made in code and its object may be gone by then. In both callBinding
// overloads the lookup runs inside world.guard, and callOperation follows only if the guard
// returned true.
Component* componentOfClass(World& world, Object o, const ClassInfo& info) {
    // The first match in componentIds order wins. A derived class counts, so a binding that names
    // a base class reaches a component of a class derived from it. Ids for which componentAt gives
    // null are passed over.
    for (ComponentId id : o.componentIds())
        if (Component* c = world.componentAt(id); c && c->classInfo().derivesFrom(info)) return c;
    return nullptr;
}

std::string requiredString(const json& j, const char* key, const std::string& path) {
    auto it = j.find(key);
    if (it == j.end()) throw LoadError(path, fmt::format("a binding needs \"{}\"", key));
    // The get below needs a string, so this relies on wrongType not returning.
    if (!it->is_string()) detail::wrongType(path + "/" + key, "string", *it);
    return it->get<std::string>();
}

// The part both kinds of binding share: object, script class and operation, all checked.
const OpInfo& loadTarget(Object& target, std::string& script, std::string& op, const json& j,
                         LoadContext& ctx, const std::string& path, bool allowArg) {
    if (!j.is_object()) detail::wrongType(path, "binding {\"object\", \"script\", \"op\"}", j);
    // Unknown keys are refused so that a misspelt one is reported and not silently ignored. With
    // allowArg false, "arg" itself counts as unknown.
    for (const auto& [k, v] : j.items())
        if (k != "object" && k != "script" && k != "op" && !(allowArg && k == "arg"))
            throw LoadError(path + "/" + k, fmt::format("unknown key '{}' in a binding", k));
    std::string objectId = requiredString(j, "object", path);
    script = requiredString(j, "script", path);
    op = requiredString(j, "op", path);
    // The outputs are filled as they are read, so a LoadError from a later check leaves the
    // caller's binding partly changed.
    target = ctx.resolveObject(objectId, path + "/object");
    World& world = ctx.world();
    const ClassInfo* info = world.registry().find(script);
    if (!info) throw LoadError(path + "/script", fmt::format("no script class '{}'", script));
    if (!componentOfClass(world, target, *info))
        throw LoadError(path + "/script", fmt::format("object '{}' has no {}", objectId, script));
    const OpInfo* opInfo = info->op(op);
    if (!opInfo) throw LoadError(path + "/op", fmt::format("{} has no operation '{}'", script, op));
    return *opInfo;
}

// The argument a scene gives, as the operation takes it; nullopt when it does not fit.
std::optional<OpArg> argFromJson(ArgKind kind, const json& a) {
    switch (kind) {
        case ArgKind::None:
            // Not reached from load, which refuses an argument for such an operation before it
            // calls here.
            return std::nullopt;
        case ArgKind::Int:
            if (!a.is_number_integer()) return std::nullopt;
            // Large unsigned values must go first: 18446744073709551615 read as int64_t would wrap
            // to -1 and pass the range test below.
            if (a.is_number_unsigned() && a.get<uint64_t>() > INT32_MAX) return std::nullopt;
            if (a.get<int64_t>() < INT32_MIN || a.get<int64_t>() > INT32_MAX) return std::nullopt;
            return OpArg(static_cast<int32_t>(a.get<int64_t>()));
        case ArgKind::Float:
            // Whole numbers are accepted too, so 3 becomes 3.0. The value stays a double but must
            // lie within float range, so 1e39 does not fit.
            if (!a.is_number() ||
                std::fabs(a.get<double>()) > static_cast<double>(std::numeric_limits<float>::max()))
                return std::nullopt;
            return OpArg(a.get<double>());
        case ArgKind::Bool:
            if (!a.is_boolean()) return std::nullopt;
            return OpArg(a.get<bool>());
        case ArgKind::String:
            if (!a.is_string()) return std::nullopt;
            return OpArg(a.get<std::string>());
    }
    return std::nullopt;
}

// A binding made in code may carry an int for an operation taking a number.
std::optional<OpArg> fitArg(ArgKind kind, const OpArg& a) {
    switch (kind) {
        case ArgKind::None:
            // A spare argument is refused, not dropped: an operation without one accepts only the
            // empty alternative.
            if (std::holds_alternative<std::monostate>(a)) return a;
            return std::nullopt;
        case ArgKind::Int:
            if (std::holds_alternative<int32_t>(a)) return a;
            return std::nullopt;
        case ArgKind::Float:
            if (std::holds_alternative<double>(a)) return a;
            // Each int32_t is exact as a double, so nothing is lost. The reverse is not offered:
            // 2.0 does not fit an Int operation.
            if (auto* i = std::get_if<int32_t>(&a)) return OpArg(static_cast<double>(*i));
            return std::nullopt;
        case ArgKind::Bool:
            if (std::holds_alternative<bool>(a)) return a;
            return std::nullopt;
        case ArgKind::String:
            if (std::holds_alternative<std::string>(a)) return a;
            return std::nullopt;
    }
    return std::nullopt;
}

json argJson(const OpArg& a) {
    return std::visit(
        [](const auto& v) -> json {
            // The empty alternative is mapped to null by hand. The fixed json return type lets the
            // branches return different types.
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::monostate>)
                return nullptr;
            else
                return v;
        },
        a);
}

json targetJson(const Object& target, const std::string& script, const std::string& op) {
    // A target that is no longer alive prints as null, so its name is not asked for.
    return {{"object", target.alive() ? json(target.name()) : json(nullptr)},
            {"script", script},
            {"op", op}};
}

// The component and operation a binding reaches now, or a script error naming why not.
std::pair<Component*, const OpInfo*> reach(World& world, const Object& target,
                                           const std::string& script, const std::string& op) {
    // Must come first, since the component search and the later messages use the object.
    if (!target.alive())
        throw ScriptError(fmt::format("the object bound to {}.{} is missing", script, op));
    const ClassInfo* info = world.registry().find(script);
    if (!info) throw ScriptError(fmt::format("no script class '{}'", script));
    Component* c = componentOfClass(world, target, *info);
    if (!c) throw ScriptError(fmt::format("'{}' has no {}", target.name(), script));
    // Looked up on the component's own class, which may derive from the class named in the
    // binding; loadTarget looks on the named class.
    const OpInfo* o = c->classInfo().op(op);
    if (!o) throw ScriptError(fmt::format("{} has no operation '{}'", script, op));
    return {c, o};
}

}  // namespace

void FieldTraits<OpBinding>::load(OpBinding& v, const json& j, LoadContext& ctx,
                                  const std::string& path) {
    // The target goes first because the operation found there decides which argument is
    // acceptable.
    const OpInfo& op = loadTarget(v.target, v.script, v.op, j, ctx, path, true);
    auto a = j.find("arg");
    if (a == j.end()) {
        if (op.arg != ArgKind::None)
            throw LoadError(path, fmt::format("{}.{} takes {}; give it as \"arg\"", v.script, v.op,
                                              argKindName(op.arg)));
        // Clears whatever v held before, so loading over an existing binding keeps no old
        // argument.
        v.arg = std::monostate{};
        return;
    }
    if (op.arg == ArgKind::None)
        throw LoadError(path + "/arg", fmt::format("{}.{} takes no argument", v.script, v.op));
    auto arg = argFromJson(op.arg, *a);
    // No fit can also mean out of range: 3000000000 for an Int operation fails here although it is
    // a number.
    if (!arg)
        throw LoadError(path + "/arg", fmt::format("{}.{} takes {}, found {}", v.script, v.op,
                                                   argKindName(op.arg), a->type_name()));
    v.arg = std::move(*arg);
}

json FieldTraits<OpBinding>::print(const OpBinding& v) {
    json out = targetJson(v.target, v.script, v.op);
    // Leaving the key out matches load, which refuses "arg" for an operation that takes none.
    if (!std::holds_alternative<std::monostate>(v.arg)) out["arg"] = argJson(v.arg);
    return out;
}

void FieldTraits<ValueBinding>::load(ValueBinding& v, const json& j, LoadContext& ctx,
                                     const std::string& path) {
    // No "arg" is allowed here, because the value is supplied at call time.
    const OpInfo& op = loadTarget(v.target, v.script, v.op, j, ctx, path, false);
    // An operation without an argument is allowed as well; callBinding then drops the value.
    if (op.arg != ArgKind::Float && op.arg != ArgKind::Int && op.arg != ArgKind::None)
        throw LoadError(path + "/op", fmt::format("{}.{} takes {}; a value binding passes a number",
                                                  v.script, v.op, argKindName(op.arg)));
}

json FieldTraits<ValueBinding>::print(const ValueBinding& v) {
    return targetJson(v.target, v.script, v.op);
}

bool callBinding(World& world, const OpBinding& binding, const Component& from,
                 std::string_view callback) {
    // Set inside the guard and used after it. Both stay null if the lookup throws, so they may be
    // dereferenced only when reached is true.
    Component* target = nullptr;
    const OpInfo* op = nullptr;
    OpArg arg;
    bool reached = world.guard(&from, callback, [&] {
        std::tie(target, op) = reach(world, binding.target, binding.script, binding.op);
        // Repeated at call time because a binding made in code has not been through load.
        auto fitted = fitArg(op->arg, binding.arg);
        if (!fitted)
            throw ScriptError(
                fmt::format("{}.{} takes {}", binding.script, binding.op, argKindName(op->arg)));
        arg = std::move(*fitted);
    });
    return reached && world.callOperation(*target, *op, arg, callback);
}

bool callBinding(World& world, const ValueBinding& binding, float value, const Component& from,
                 std::string_view callback) {
    Component* target = nullptr;
    const OpInfo* op = nullptr;
    OpArg arg;
    bool reached = world.guard(&from, callback, [&] {
        std::tie(target, op) = reach(world, binding.target, binding.script, binding.op);
        switch (op->arg) {
            case ArgKind::None:
                // The value is dropped and arg stays as it was default-built.
                break;
            case ArgKind::Float:
                arg = static_cast<double>(value);
                break;
            case ArgKind::Int:
                // Rounds to the nearest whole number, halves away from zero: 2.7 gives 3 and -2.5
                // gives -3, where a plain cast would give 2 and -2.
                arg = static_cast<int32_t>(std::lround(value));
                break;
            // Bool and String end here, for instance from a binding made in code that skipped the
            // check in load.
            default:
                throw ScriptError(fmt::format("{}.{} takes {}, not a number", binding.script,
                                              binding.op, argKindName(op->arg)));
        }
    });
    return reached && world.callOperation(*target, *op, arg, callback);
}

}  // namespace engine
