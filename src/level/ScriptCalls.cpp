/*
 * Finds script classes, components, operations and static fields by text, through the world's
 * registry. callOn joins the two halves: scriptOn picks the component, then callOp looks up the
 * operation on it and hands both to the world. These lookups throw for a missing name, while
 * staticInstance itself throws just for an undeclared class and answers the rest with nullptr.
 */
#include "level/ScriptCalls.h"

#include <string>

#include "platform/world.h"

namespace game::calls {

namespace {
const engine::ClassInfo& classNamed(engine::World& world, std::string_view className) {
    const engine::ClassInfo* info = world.registry().find(className);
    if (!info) throw engine::ScriptError("no script class " + std::string(className));
    return *info;
}
}  // namespace

engine::Component& scriptOn(engine::World& world, engine::Object object,
                            std::string_view className) {
    const engine::ClassInfo& info = classNamed(world, className);
    for (engine::ComponentId id : object.componentIds()) {
        engine::Component* c = world.componentAt(id);
        if (c && c->classInfo().derivesFrom(info)) return *c;
    }
    throw engine::ScriptError("no " + std::string(className) + " on '" + object.name() + "'");
}

void callOp(engine::World& world, engine::Component& component, std::string_view op) {
    // The lookup uses the component's own class, which may be derived from the one callOn was
    // given.
    const engine::OpInfo* info = component.classInfo().op(op);
    if (!info)
        throw engine::ScriptError(component.typeName() + " has no operation " + std::string(op));
    world.callOperation(component, *info, {}, op);
}

void callOn(engine::World& world, engine::Object object, std::string_view className,
            std::string_view op) {
    callOp(world, scriptOn(world, object, className), op);
}

engine::Component* staticInstance(engine::World& world, std::string_view className,
                                  std::string_view staticName) {
    const engine::FieldInfo* field = classNamed(world, className).field(staticName);
    if (!field || !field->isStatic || !field->refAt) return nullptr;
    std::optional<engine::RefTarget> target = field->refAt(nullptr, -1);  // -1: not an array entry
    if (!target || target->component.gen == 0) return nullptr;
    // The id is looked up in this world below, so a target belonging to another world is turned
    // away first.
    if (target->object.worldPtr() != &world) return nullptr;
    return world.componentAt(target->component);
}

}  // namespace game::calls
