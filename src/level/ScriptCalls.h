// Calls across the game's folders by name through the registry, so that a script never
// includes the header of a script in a later folder (level control reaching the launcher or
// the pickups, the HUD reaching the helicopter).
#pragma once

#include <string_view>

#include "platform/script.h"

namespace game::calls {

// The first script of class `className` (or a class derived from it) on `object`. Throws a
// script error, which ends the calling operation, when the object is missing, the class is
// not declared or the object carries no such script.
engine::Component& scriptOn(engine::World& world, engine::Object object,
                            std::string_view className);

// Runs the declared operation `op` (no argument) of that script inside the callback boundary.
// Throws like scriptOn, and when the class declares no such operation.
void callOn(engine::World& world, engine::Object object, std::string_view className,
            std::string_view op);

// The component held by the class-wide handle `staticName` of `className`; nullptr when the
// handle is empty or its target is gone.
engine::Component* staticInstance(engine::World& world, std::string_view className,
                                  std::string_view staticName);

// Runs `op` of `component` (no argument) inside the callback boundary.
void callOp(engine::World& world, engine::Component& component, std::string_view op);

}  // namespace game::calls
