/*
 * Answers lookups in the script class tables by name or by C++ type; a miss yields a null pointer,
 * except in nameOf, which falls back to the name in the type_index so that callers can print it
 * regardless.
 */
#include <fmt/format.h>

#include "platform/script.h"

namespace engine {

const char* argKindName(ArgKind kind) {
    switch (kind) {
        case ArgKind::None:
            return "nothing";
        case ArgKind::Int:
            return "an integer";
        case ArgKind::Float:
            return "a number";
        case ArgKind::Bool:
            return "true or false";
        case ArgKind::String:
            return "a string";
    }
    return "?";
}

const FieldInfo* ClassInfo::field(std::string_view n) const {
    for (const auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

const OpInfo* ClassInfo::op(std::string_view n) const {
    for (const auto& o : ops)
        if (o.name == n) return &o;
    return nullptr;
}

// A class counts as deriving from itself. Classes are compared by address, so a copy of a
// ClassInfo would not match.
bool ClassInfo::derivesFrom(const ClassInfo& other) const {
    for (const ClassInfo* c = this; c; c = c->base)
        if (c == &other) return true;
    return false;
}

const ClassInfo* Registry::find(std::string_view name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
}

const ClassInfo* Registry::find(std::type_index type) const {
    auto it = byType_.find(type);
    return it == byType_.end() ? nullptr : it->second;
}

std::string Registry::nameOf(std::type_index type) const {
    const ClassInfo* c = find(type);
    return c ? c->name : std::string(type.name());
}

const char* Registry::intern(const std::string& s) {
    // insert leaves an equal entry in place, so equal strings share one pointer.
    return interned_.insert(s).first->c_str();
}

}  // namespace engine
