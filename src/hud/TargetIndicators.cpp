#include "hud/TargetIndicators.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "hud/ScreenPoint.h"
#include "platform/world.h"

namespace game {

namespace {
constexpr glm::vec4 kPlate{0.07f, 0.09f, 0.13f, 0.86f};
constexpr glm::vec4 kBarBack{0.05f, 0.05f, 0.07f, 0.9f};
constexpr glm::vec4 kDistanceWhite{1.0f};
constexpr float kArrowOut = 66.0f;    // reference units from the plate's centre
constexpr float kLabelOff = 64.0f;    // the distance under (or over) the edge plate
constexpr float kFrameLabel = 86.0f;  // the distance over the frame in view
constexpr float kFrameBar = 58.0f;    // the health bar over the frame
// A target is in view inside the screen less these (reference units); the top band holds
// the clock and the goal counters.
constexpr float kInViewInset = 40.0f;
constexpr float kInViewTop = 240.0f;
// The lowest a plate's direction from the middle may point (sine of its angle below level).
constexpr float kLowest = -0.35f;
// Reference units along the ring between two plates' centres, so they never overlap.
constexpr float kPlateApart = 130.0f;

engine::Object markWidget(engine::World& world, const char* name, engine::Object parent,
                          glm::vec2 size) {
    engine::Object o = world.createObject(name, parent);
    auto rt = o.add<engine::RectTransform>();
    rt->anchorMin = rt->anchorMax = rt->pivot = {0.5f, 0.5f};
    rt->size = size;
    return o;
}

engine::Object markImage(engine::World& world, const char* name, engine::Object parent,
                         glm::vec2 size, const std::string& sprite, glm::vec4 colour) {
    engine::Object o = markWidget(world, name, parent, size);
    auto image = o.add<engine::Image>();
    image->sprite.name = sprite;
    image->colour = colour;
    image->raycastTarget = false;
    return o;
}

void anchorAt(const auto& mark, glm::vec2 at) {
    auto rt = mark.root.template get<engine::RectTransform>();
    rt->anchorMin = rt->anchorMax = at;
    rt->position = glm::vec2(0.0f);
}

void setAt(engine::Object o, glm::vec2 at) {
    o.get<engine::RectTransform>()->position = at;
}

void setShown(engine::Object o, bool shown) {
    if (o.activeSelf() != shown) o.setActive(shown);
}
}  // namespace

void TargetIndicators::describe(engine::ClassBuilder<TargetIndicators>& c) {
    c.field("sideMargin", &TargetIndicators::sideMargin)
        .field("topMargin", &TargetIndicators::topMargin)
        .field("bottomMargin", &TargetIndicators::bottomMargin);
}

std::string TargetIndicators::distanceText(float metres) {
    if (metres < 999.5f) return fmt::format("{} m", std::lround(metres));
    return fmt::format("{:.1f} km", metres / 1000.0f);
}

const TargetIndicators::Mark* TargetIndicators::markOf(engine::Object markerObject) const {
    for (const Mark& m : marks_)
        if (m.marker && m.marker->object() == markerObject) return &m;
    return nullptr;
}

engine::Object TargetIndicators::indicatorOf(engine::Object markerObject) const {
    const Mark* m = markOf(markerObject);
    return m ? m->root : engine::Object();
}

bool TargetIndicators::atEdge(engine::Object markerObject) const {
    const Mark* m = markOf(markerObject);
    return m && m->edge;
}

std::string TargetIndicators::distanceOf(engine::Object markerObject) const {
    const Mark* m = markOf(markerObject);
    return m ? m->distance.get<engine::Text>()->text : std::string();
}

TargetIndicators::Mark TargetIndicators::make(const TargetMarker& marker) {
    engine::World& w = world();
    Mark m;
    m.marker = engine::Ref<TargetMarker>(&w, marker.id());
    m.root = markWidget(w, "Target", object(), {140.0f, 140.0f});
    m.frame = markImage(w, "Frame", m.root, {112.0f, 112.0f}, "target_frame", marker.colour);
    m.plate = markImage(w, "Plate", m.root, {84.0f, 84.0f}, "circle", kPlate);
    m.arrow = markImage(w, "Arrow", m.root, {56.0f, 56.0f}, "arrow_up", marker.colour);
    m.icon = markImage(w, "Icon", m.root, {56.0f, 56.0f}, marker.sprite.name, marker.colour);
    m.barBack = markImage(w, "BarBack", m.root, {104.0f, 22.0f}, "button", kBarBack);
    m.barFill = markImage(w, "BarFill", m.root, {94.0f, 12.0f}, "", marker.colour);
    m.distance = markWidget(w, "Distance", m.root, {220.0f, 44.0f});
    auto text = m.distance.add<engine::Text>();
    text->fontSize = 36.0f;
    text->bold = true;
    text->outline = true;
    text->outlineColour = {0.02f, 0.03f, 0.05f, 1.0f};
    text->colour = kDistanceWhite;
    return m;
}

// Where this frame's indicators go: the screen and the camera, and the ring round the open
// middle of the screen that the plates of targets out of view sit on.
struct TargetIndicators::Layout {
    bool live = false;  // indicators show
    glm::vec2 size{1920.0f, 1080.0f};
    float scale = 1.0f;
    glm::vec2 inset{0.0f};
    float insetTop = 0.0f;
    glm::vec2 mid{0.0f}, half{0.0f};
    glm::mat4 view{1.0f}, proj{1.0f};
};

void TargetIndicators::lateUpdate() {
    engine::World& w = world();
    const engine::ClassInfo* info = w.registry().of<TargetMarker>();
    if (!info) return;
    const Layout l = layout();
    std::vector<bool> seen(marks_.size(), false);
    std::vector<size_t> edges;  // indices: marks_ may grow in the loop
    for (engine::Component* c : w.liveInstances(*info)) {
        auto& marker = static_cast<TargetMarker&>(*c);
        const size_t i = markFor(marker, seen);
        setShown(marks_[i].root, l.live);
        if (l.live && place(marks_[i], marker, l)) edges.push_back(i);
    }
    spreadRound(edges, l);
    dropUnseen(seen);
}

TargetIndicators::Layout TargetIndicators::layout() {
    engine::World& w = world();
    if (engine::Object player = screen::playerVehicle(w)) {
        player_ = player.position();
        havePlayer_ = true;
    }
    Layout l;
    engine::Ref<engine::Camera> cam = screen::viewCamera(w);
    engine::UiSystem* ui = w.subsystem<engine::UiSystem>();
    l.live = cam && ui && havePlayer_ && w.time().timeScale > 0;
    if (ui) {
        l.size = glm::vec2(ui->screenSize());
        l.scale = ui->scale();
    }
    const float aspect = screen::aspect(w);
    // In view: on the screen, a little in from its sides. Out of view, the plates ring the
    // open middle of the screen, an ellipse clear of the controls and the top counters
    // (screen pixels from the bottom left).
    l.inset = glm::vec2(kInViewInset * l.scale);
    l.insetTop = kInViewTop * l.scale;
    const glm::vec2 lo{sideMargin * l.scale, bottomMargin * l.scale};
    const glm::vec2 hi = glm::max(l.size - glm::vec2(sideMargin, topMargin) * l.scale, lo + 2.0f);
    l.mid = (lo + hi) * 0.5f;
    l.half = (hi - lo) * 0.5f;
    if (l.live) {
        l.view = cam->viewMatrix();
        l.proj = cam->projectionMatrix(aspect);
    }
    return l;
}

// The index of the marker's indicator, made the first time the marker is seen.
size_t TargetIndicators::markFor(const TargetMarker& marker, std::vector<bool>& seen) {
    auto it = std::find_if(marks_.begin(), marks_.end(),
                           [&](const Mark& m) { return m.marker.id() == marker.id(); });
    if (it == marks_.end()) {
        marks_.push_back(make(marker));
        seen.push_back(false);
        it = marks_.end() - 1;
    }
    const auto i = static_cast<size_t>(it - marks_.begin());
    seen[i] = true;
    return i;
}

// Shows the indicator for where its target is on the screen; true when it goes to the edge,
// where spreadRound lays it out.
bool TargetIndicators::place(Mark& m, const TargetMarker& marker, const Layout& l) {
    const glm::vec3 at = marker.object().position();
    std::string distance = distanceText(glm::distance(at, player_));
    auto text = m.distance.get<engine::Text>();
    if (text->text != distance) text->text = std::move(distance);
    // The camera's frame, then the screen (x, y from the bottom left) for a point ahead.
    const glm::vec4 v = l.view * glm::vec4(at, 1.0f);
    const bool ahead = v.z > 1e-5f;
    glm::vec2 px{0.0f};
    if (ahead) {
        const glm::vec4 clip = l.proj * v;
        px = (glm::vec2(clip.x, clip.y) / clip.w * 0.5f + 0.5f) * l.size;
    }
    m.edge = !ahead || px.x < l.inset.x || px.x > l.size.x - l.inset.x || px.y < l.inset.y ||
             px.y > l.size.y - l.insetTop;
    const bool bar = !m.edge && marker.healthBar;
    setShown(m.frame, !m.edge);
    setShown(m.plate, m.edge);
    setShown(m.icon, m.edge);
    setShown(m.arrow, m.edge);
    setShown(m.barBack, bar);
    setShown(m.barFill, bar);
    if (!m.edge) {
        setAt(m.distance, {0.0f, kFrameLabel + (bar ? 22.0f : 0.0f)});
        setAt(m.barBack, {0.0f, kFrameBar});
        setAt(m.barFill, {0.0f, kFrameBar});
        if (bar) {
            auto fill = m.barFill.get<engine::Image>();
            fill->fillAmount = std::clamp(marker.healthBar->fillAmount, 0.0f, 1.0f);
        }
        anchorAt(m, px / l.size);
        return false;
    }
    // The way to the target from the middle of the free area; behind the camera, the side it
    // lies on in the camera's own frame.
    glm::vec2 d = px - l.mid;
    if (!ahead) d = {v.x, v.y};
    if (glm::length(d) < 1e-3f) d = {0.0f, -1.0f};
    const glm::vec2 u = glm::normalize(d);
    // The arrow points the true way; the plate keeps out of the bottom middle, where the
    // player's own vehicle is, and goes to the side the target lies on.
    glm::vec2 toward = u;
    if (toward.y < kLowest)
        toward = glm::normalize(glm::vec2(toward.x < 0 ? -1.0f : 1.0f, kLowest));
    m.angle = std::atan2(toward.y, toward.x);
    setAt(m.arrow, u * kArrowOut);
    m.arrow.setLocalEulerAngles({0.0f, 0.0f, glm::degrees(std::atan2(-u.x, u.y))});
    setAt(m.distance, {0.0f, u.y < -0.5f ? kLabelOff : -kLabelOff});
    return true;
}

// Plates that would overlap are spread along the ring, in the order of their angles, then
// anchored where their angles put them.
void TargetIndicators::spreadRound(std::vector<size_t>& edges, const Layout& l) {
    std::sort(edges.begin(), edges.end(),
              [&](size_t a, size_t b) { return marks_[a].angle < marks_[b].angle; });
    const float apart = kPlateApart * l.scale / std::max(std::min(l.half.x, l.half.y), 1.0f);
    for (size_t first = 0; first < edges.size();) {
        // A run of plates closer than `apart` is laid out `apart` from each other, centred
        // where the run was.
        size_t last = first;
        float wanted = marks_[edges[first]].angle, laid = wanted;
        float prev = wanted;
        while (last + 1 < edges.size() && marks_[edges[last + 1]].angle < prev + apart) {
            ++last;
            prev += apart;
            wanted += marks_[edges[last]].angle;
            laid += prev;
        }
        const float start =
            marks_[edges[first]].angle + (wanted - laid) / static_cast<float>(last - first + 1);
        for (size_t k = first; k <= last; ++k)
            marks_[edges[k]].angle = start + apart * static_cast<float>(k - first);
        first = last + 1;
    }
    for (size_t i : edges) {
        glm::vec2 toward{std::cos(marks_[i].angle), std::sin(marks_[i].angle)};
        anchorAt(marks_[i], (l.mid + toward / glm::length(toward / l.half)) / l.size);
    }
}

// An indicator whose target is gone is removed; one whose target is only switched off hides.
void TargetIndicators::dropUnseen(const std::vector<bool>& seen) {
    for (size_t i = marks_.size(); i-- > 0;) {
        if (seen[i]) continue;
        if (!marks_[i].marker) {
            if (marks_[i].root) world().remove(marks_[i].root);
            marks_.erase(marks_.begin() + static_cast<long>(i));
        } else {
            setShown(marks_[i].root, false);
        }
    }
}

}  // namespace game
