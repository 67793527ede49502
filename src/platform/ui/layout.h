// Private to the UI: laying every canvas out for one screen size.
#pragma once

#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/ui.h"

namespace engine::ui {

// One object under a canvas, in drawing order.
struct Node {
    Object object;
    UiRect rect;  // screen pixels
    // Screen pixels per reference unit here (the canvas scale times the local scales above).
    glm::vec2 unitPixels{1.0f};
};

struct Layout {
    std::vector<Node> nodes;  // back to front
    std::unordered_map<uint64_t, size_t> byObject;

    const Node* find(Object o) const {
        auto it = byObject.find(key(o.id()));
        return it == byObject.end() ? nullptr : &nodes[it->second];
    }
    static uint64_t key(ObjectId id) { return (uint64_t(id.gen) << 32) | id.index; }
};

// Screen pixels per reference unit for a screen of this size.
float canvasScale(glm::ivec2 screen);

// Lays out the live canvases among `canvases` (and the active objects under them) for
// `screen`. `beforeChildren` runs on each object before its children are placed (sliders
// and joysticks place their fills and handles there).
Layout layOut(World& world, glm::ivec2 screen, const std::vector<ComponentId>& canvases,
              const std::function<void(Object)>& beforeChildren);

// The node `layOut` gives `target`, found by placing only the objects on its path from its
// canvas down (`beforeChildren` runs on each of them above the target, as the full layout
// runs it), or nothing when the full layout leaves it out. Widget parts (a slider's fill and
// handle, a joystick's handle) sit under their widget, so what the widgets beside the path
// place does not move it.
std::optional<Node> layOutOne(World& world, glm::ivec2 screen,
                              const std::vector<ComponentId>& canvases, Object target,
                              const std::function<void(Object)>& beforeChildren);

}  // namespace engine::ui
