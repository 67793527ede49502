// Internal to the UI system: finding the live component of a kind on a widget.
#pragma once

#include "platform/world.h"

namespace engine::ui {

// The first component of type T on `o` that is live (enabled, object active in the scene).
template <class T>
T* liveOn(World& world, Object o) {
    if (!o.alive()) return nullptr;
    for (ComponentId id : o.componentIds())
        if (auto* c = dynamic_cast<T*>(world.componentAt(id)); c && c->live()) return c;
    return nullptr;
}

}  // namespace engine::ui
