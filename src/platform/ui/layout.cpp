#include "platform/ui/layout.h"

#include <algorithm>
#include <cmath>

namespace engine {

// Out of line: GCC's -O2 flow analysis reports a rect read out of a std::optional as maybe
// uninitialised when these are inlined into callers.
bool UiRect::contains(glm::vec2 p) const {
    return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h;
}
glm::vec2 UiRect::centre() const {
    return {x + w * 0.5f, y + h * 0.5f};
}

}  // namespace engine

namespace engine::ui {

namespace {

// A rect in a parent's layout frame: reference units, y up.
struct Box {
    glm::vec2 min{0.0f}, max{0.0f};
    glm::vec2 size() const { return max - min; }
};

// Maps a node's layout frame to canvas units: p -> offset + scale * p.
struct Affine {
    glm::vec2 scale{1.0f};
    glm::vec2 offset{0.0f};
    glm::vec2 apply(glm::vec2 p) const { return offset + scale * p; }
};

template <class T>
T* firstOn(World& world, Object o) {
    for (ComponentId id : o.componentIds())
        if (auto* c = dynamic_cast<T*>(world.componentAt(id))) return c;
    return nullptr;
}

// Where one object goes inside its parent's frame: its own frame, the map of its children's
// frames to canvas units, and its screen rect.
struct Placed {
    Box box;
    Affine map;
    UiRect rect;
    glm::vec2 unitPixels{1.0f};
};

Placed place(World& world, Object o, const Box& parent, const Affine& map, bool root, float scale,
             float screenHeight) {
    Placed out;
    out.box = parent;
    glm::vec2 pivot{0.5f};
    if (RectTransform* rt = root ? nullptr : firstOn<RectTransform>(world, o)) {
        glm::vec2 a0 = parent.min + parent.size() * rt->anchorMin;
        glm::vec2 a1 = parent.min + parent.size() * rt->anchorMax;
        glm::vec2 size = (a1 - a0) + rt->size;
        glm::vec2 ref = a0 + (a1 - a0) * rt->pivot;
        out.box.min = ref + rt->position - size * rt->pivot;
        out.box.max = out.box.min + size;
        pivot = rt->pivot;
    }
    glm::vec2 k = root ? glm::vec2(1.0f) : glm::vec2(o.localScale());
    glm::vec2 pv = out.box.min + out.box.size() * pivot;
    out.map = Affine{map.scale * k, map.apply(pv) - map.scale * k * pv};

    glm::vec2 a = out.map.apply(out.box.min), b = out.map.apply(out.box.max);
    out.rect.x = std::min(a.x, b.x) * scale;
    out.rect.w = std::abs(b.x - a.x) * scale;
    out.rect.y = screenHeight - std::max(a.y, b.y) * scale;
    out.rect.h = std::abs(b.y - a.y) * scale;
    out.unitPixels = glm::abs(out.map.scale) * scale;
    return out;
}

// A switched-off inner canvas hides its part of the tree.
bool hiddenByInnerCanvas(World& world, Object o) {
    Canvas* inner = firstOn<Canvas>(world, o);
    return inner && !inner->enabled();
}

class Walker {
  public:
    Walker(World& world, float scale, float screenHeight, Layout& out,
           const std::function<void(Object)>& beforeChildren)
        : world_(world),
          scale_(scale),
          screenHeight_(screenHeight),
          out_(out),
          beforeChildren_(beforeChildren) {}

    void visit(Object o, const Box& parent, const Affine& map, bool root) {
        if (!o.activeInScene()) return;
        if (!root && hiddenByInnerCanvas(world_, o)) return;
        Placed p = place(world_, o, parent, map, root, scale_, screenHeight_);
        out_.byObject[Layout::key(o.id())] = out_.nodes.size();
        out_.nodes.push_back({o, p.rect, p.unitPixels});

        if (beforeChildren_) beforeChildren_(o);
        int n = o.childCount();
        for (int i = 0; i < n; ++i) visit(o.child(i), p.box, p.map, false);
    }

  private:
    World& world_;
    float scale_;
    float screenHeight_;
    Layout& out_;
    const std::function<void(Object)>& beforeChildren_;
};

// Sibling indices from the scene root down: orders objects as the hierarchy does.
std::vector<int> hierarchyPath(Object o, const std::vector<Object>& roots) {
    std::vector<int> path;
    for (; o.alive(); o = o.parent()) {
        Object p = o.parent();
        int index = 0;
        if (p.alive()) {
            for (int n = p.childCount(); index < n && !(p.child(index) == o);) ++index;
        } else {
            index = static_cast<int>(std::find(roots.begin(), roots.end(), o) - roots.begin());
        }
        path.push_back(index);
    }
    std::reverse(path.begin(), path.end());
    return path;
}

}  // namespace

float canvasScale(glm::ivec2 screen) {
    return std::min(static_cast<float>(std::max(screen.x, 1)) / kReferenceWidth,
                    static_cast<float>(std::max(screen.y, 1)) / kReferenceHeight);
}

std::optional<Node> layOutOne(World& world, glm::ivec2 screen,
                              const std::vector<ComponentId>& canvases, Object target,
                              const std::function<void(Object)>& beforeChildren) {
    if (!target.alive() || !target.activeInScene()) return std::nullopt;
    // The path from the scene root down to the target; its top canvas is the highest object
    // on it that holds one (a canvas under another is a group of the outer one).
    std::vector<Object> path;
    for (Object o = target; o.alive(); o = o.parent()) path.push_back(o);
    std::reverse(path.begin(), path.end());
    size_t top = path.size();
    for (size_t i = 0; i < path.size() && top == path.size(); ++i)
        if (firstOn<Canvas>(world, path[i])) top = i;
    if (top == path.size()) return std::nullopt;
    bool live = false;
    for (ComponentId id : canvases) {
        auto* c = dynamic_cast<Canvas*>(world.componentAt(id));
        if (c && c->live() && c->object() == path[top]) live = true;
    }
    if (!live) return std::nullopt;

    float s = canvasScale(screen);
    float h = static_cast<float>(std::max(screen.y, 1));
    Box box{{0.0f, 0.0f}, {static_cast<float>(std::max(screen.x, 1)) / s, h / s}};
    Affine map;
    for (size_t i = top; i < path.size(); ++i) {
        Object o = path[i];
        bool root = i == top;
        if (!root && hiddenByInnerCanvas(world, o)) return std::nullopt;
        Placed p = place(world, o, box, map, root, s, h);
        if (o == target) return Node{o, p.rect, p.unitPixels};
        if (beforeChildren) beforeChildren(o);
        box = p.box;
        map = p.map;
    }
    return std::nullopt;
}

Layout layOut(World& world, glm::ivec2 screen, const std::vector<ComponentId>& canvases,
              const std::function<void(Object)>& beforeChildren) {
    struct Root {
        int32_t order;
        std::vector<int> path;
        Object object;
    };
    std::vector<Root> roots;
    std::vector<Object> sceneRoots;
    for (ComponentId id : canvases) {
        auto* c = dynamic_cast<Canvas*>(world.componentAt(id));
        if (!c || !c->live()) continue;
        Object o = c->object();
        bool nested = false;
        for (Object up = o.parent(); up.alive() && !nested; up = up.parent())
            nested = firstOn<Canvas>(world, up) != nullptr;  // a group of the outer canvas
        if (nested) continue;
        if (sceneRoots.empty()) sceneRoots = world.roots();
        roots.push_back({c->sortOrder, hierarchyPath(o, sceneRoots), o});
    }
    std::sort(roots.begin(), roots.end(), [](const Root& a, const Root& b) {
        return a.order != b.order ? a.order < b.order : a.path < b.path;
    });

    Layout out;
    float s = canvasScale(screen);
    float h = static_cast<float>(std::max(screen.y, 1));
    Box canvas{{0.0f, 0.0f}, {static_cast<float>(std::max(screen.x, 1)) / s, h / s}};
    Walker walker(world, s, h, out, beforeChildren);
    for (const Root& r : roots) walker.visit(r.object, canvas, Affine{}, true);
    return out;
}

}  // namespace engine::ui
