/*
 * Draws a minimap by turning world positions relative to the player onto the map's right and ahead
 * axes, scaling metres to map units and writing the result to UI icons made on demand. lateUpdate
 * settles the player, the map size and the axes, then places the shapes and after them the
 * markers. Both passes keep a list that pairs a component with its icon, tick off the live
 * components, then hide or remove the icons of the rest.
 */
#include "platform/kits/nav.h"

#include <algorithm>
#include <cmath>

#include "platform/kits/follow.h"
#include "platform/ui.h"

namespace engine {

void MinimapMarker::describe(ClassBuilder<MinimapMarker>& c) {
    c.field("sprite", &MinimapMarker::sprite)
        .field("colour", &MinimapMarker::colour)
        .field("size", &MinimapMarker::size);
}

void MinimapShape::describe(ClassBuilder<MinimapShape>& c) {
    c.field("length", &MinimapShape::length)
        .field("width", &MinimapShape::width)
        .field("colour", &MinimapShape::colour);
}

void Minimap::describe(ClassBuilder<Minimap>& c) {
    c.field("playerTag", &Minimap::playerTag)
        .field("range", &Minimap::range)
        .field("rotateWithPlayer", &Minimap::rotateWithPlayer)
        .field("clampToEdge", &Minimap::clampToEdge)
        .field("otherPlayerTag", &Minimap::otherPlayerTag)
        .field("round", &Minimap::round)
        .field("edgeSprite", &Minimap::edgeSprite)
        .field("shapeLayer", &Minimap::shapeLayer)
        .check([](const Minimap& m) -> std::string {
            // Placing divides by range, so zero would give infinite positions and a negative range
            // would mirror the map.
            return m.range > 0 ? std::string() : "range must be above zero";
        });
}

void Minimap::onEnable() {
    findPlayer();
}

// With neither tag active (a vehicle between two forms), the map stays on the last player
// found, where the next form appears, instead of going blank.
void Minimap::findPlayer() {
    // playerTag wins when both tags have an active object; the other tag is tried only when this
    // search finds nothing.
    Object found = playerTag.empty() ? Object() : world().findWithTag(playerTag);
    if (!found && !otherPlayerTag.empty()) found = world().findWithTag(otherPlayerTag);
    if (found || !player_.alive()) player_ = found;
}

// Empty until a lateUpdate has given the object's marker an icon.
Object Minimap::iconOf(Object markerObject) const {
    for (const Icon& i : icons_)
        if (i.marker && i.marker->object() == markerObject) return i.icon;
    return {};
}

Object Minimap::iconOfShape(Object shapeObject) const {
    for (const ShapeIcon& i : shapes_)
        if (i.shape && i.shape->object() == shapeObject) return i.icon;
    return {};
}

glm::vec2 Minimap::halfSize() const {
    // The laid-out rect is divided by the UI scale to get the units icon positions are written in:
    // 400 wide at scale 2 gives a half width of 100. Without a usable rect, the map's own
    // RectTransform size is used, then a fixed 100.
    if (UiSystem* ui = world().subsystem<UiSystem>()) {
        if (auto rect = ui->rectOf(object()); rect && ui->scale() > 0)
            return glm::vec2(rect->w, rect->h) * (0.5f / ui->scale());
    }
    if (auto rt = object().get<RectTransform>()) return rt->size * 0.5f;
    return {100.0f, 100.0f};
}

Object Minimap::makeIcon(const std::string& name, Object parent) {
    Object icon = world().createObject(name, parent);
    auto rt = icon.add<RectTransform>();
    // Anchors and pivot at the centre make position zero the middle of the parent, which is where
    // the player is drawn.
    rt->anchorMin = rt->anchorMax = rt->pivot = {0.5f, 0.5f};
    auto image = icon.add<Image>();
    // Keeps the icons from catching pointer input meant for the interface around them.
    image->raycastTarget = false;
    return icon;
}

void Minimap::lateUpdate() {
    // An inactive player is kept if the search fails, so the search runs again next frame until a
    // new form turns up.
    if (!player_ || !player_.activeInScene()) findPlayer();
    const ClassInfo* info = world().registry().of<MinimapMarker>();
    if (!info) return;
    const glm::vec2 half = halfSize();

    glm::vec3 ahead{0, 0, 1}, right{1, 0, 0};
    if (player_ && rotateWithPlayer) {
        // A player facing straight up or down has no heading; the fallback of 0 then puts +Z at
        // the top.
        ahead = kits::headingDirection(kits::headingOf(player_.forward(), 0.0f));
        right = {ahead.z, 0.0f, -ahead.x};
    }

    placeShapes(ahead, right, half);

    // Runs parallel to icons_ by index, so an icon added below must add an entry here too.
    std::vector<bool> seen(icons_.size(), false);
    size_t next = 0;  // markers come in the same order frame after frame: try the next icon first
    for (Component* c : world().liveInstances(*info)) {
        auto& marker = static_cast<MinimapMarker&>(*c);
        auto it = next < icons_.size() && icons_[next].marker.id() == marker.id()
                      ? icons_.begin() + static_cast<long>(next)
                      : std::find_if(icons_.begin(), icons_.end(),
                                     [&](const Icon& i) { return i.marker.id() == marker.id(); });
        if (it == icons_.end()) {
            icons_.push_back({Ref<MinimapMarker>(&world(), marker.id()),
                              makeIcon("Marker " + marker.object().name(), object())});
            seen.push_back(false);
            // Taken again after push_back, which may have moved the elements and left the old
            // iterator invalid.
            it = icons_.end() - 1;
        } else if (!it->icon) {
            // The marker is still live but its icon object is gone, so it gets a new one in the
            // same entry.
            it->icon = makeIcon("Marker " + marker.object().name(), object());
        }
        next = static_cast<size_t>(it - icons_.begin());
        seen[next++] = true;
        Object icon = it->icon;

        bool show = static_cast<bool>(player_);
        glm::vec2 at{0};
        bool onRim = false;
        if (show) {
            glm::vec3 d = marker.object().position() - player_.position();
            // With a range of 200 and a half size of 100, a marker 50 m to the right and 100 m
            // ahead lands at (25, 50).
            at = glm::vec2(glm::dot(d, right), glm::dot(d, ahead)) / range * half;
            // Leaves half an icon of space so that a clamped icon stays wholly inside; the floor
            // of 1 keeps the divisions below from meeting zero or a negative room.
            glm::vec2 room = glm::max(half - glm::vec2(marker.size * 0.5f), glm::vec2(1.0f));
            // How many times too far out the marker is, so dividing by it brings the icon to the
            // rim without changing its direction. With a room of 90, a marker at (180, 0) gives 2
            // and moves to (90, 0).
            float out = round ? glm::length(at) / std::min(room.x, room.y)
                              : std::max(std::abs(at.x) / room.x, std::abs(at.y) / room.y);
            if (out > 1.0f) {
                onRim = clampToEdge;
                if (clampToEdge)
                    at /= out;
                else
                    show = false;
            }
        }
        if (icon.activeSelf() != show) icon.setActive(show);
        if (!show) continue;
        auto rt = icon.get<RectTransform>();
        auto image = icon.get<Image>();
        if (rt) {
            rt->position = at;
            rt->size = {marker.size, marker.size};
        }
        // Without a named edge sprite, a marker held on the rim keeps its own sprite and stays
        // upright.
        bool arrow = onRim && !edgeSprite.name.empty();
        if (image) {
            image->sprite = arrow ? edgeSprite : marker.sprite;
            image->colour = marker.colour;
        }
        // Up on the sprite points from the map's centre towards the marker.
        float turn = arrow ? glm::degrees(std::atan2(-at.x, at.y)) : 0.0f;
        // Written even when the turn is zero, to undo the turn of an earlier frame on the rim. An
        // arrow due right of the centre gets -90.
        icon.setLocalEulerAngles({0.0f, 0.0f, turn});
    }

    // Goes backwards so that an erase shifts only entries already visited and the remaining
    // indices still match `seen`. A marker that exists but is not live keeps its icon hidden,
    // ready for its return.
    for (size_t i = icons_.size(); i-- > 0;) {
        if (seen[i]) continue;
        if (!icons_[i].marker) {
            if (icons_[i].icon) world().remove(icons_[i].icon);
            icons_.erase(icons_.begin() + static_cast<long>(i));
        } else if (icons_[i].icon && icons_[i].icon.activeSelf()) {
            icons_[i].icon.setActive(false);
        }
    }
}

// Each shape is the band along its centre line; the line is cut to the map's circle (round
// maps) or rect, and the band drawn over what is left. Shapes never hide the markers: they
// live under `shapeLayer`, which the map's content puts before its own icons.
void Minimap::placeShapes(glm::vec3 ahead, glm::vec3 right, glm::vec2 half) {
    const ClassInfo* info = world().registry().of<MinimapShape>();
    if (!info) return;
    Object parent = shapeLayer ? shapeLayer : object();
    std::vector<bool> seen(shapes_.size(), false);
    // Map units per metre. The cutting below is done in metres and scaled only at the end.
    const glm::vec2 scale = half / range;
    size_t next = 0;  // shapes come in the same order frame after frame: try the next first
    for (Component* c : world().liveInstances(*info)) {
        auto& shape = static_cast<MinimapShape&>(*c);
        auto it = next < shapes_.size() && shapes_[next].shape.id() == shape.id()
                      ? shapes_.begin() + static_cast<long>(next)
                      : std::find_if(shapes_.begin(), shapes_.end(), [&](const ShapeIcon& i) {
                            return i.shape.id() == shape.id();
                        });
        if (it == shapes_.end()) {
            shapes_.push_back({Ref<MinimapShape>(&world(), shape.id()), Object()});
            seen.push_back(false);
            it = shapes_.end() - 1;
        }
        // Serves both a new entry, added above with an empty icon, and one whose icon object has
        // gone.
        if (!it->icon) it->icon = makeIcon("Shape " + shape.object().name(), parent);
        next = static_cast<size_t>(it - shapes_.begin());
        seen[next++] = true;
        Object icon = it->icon;

        bool show = static_cast<bool>(player_);
        // The stretch of centre line to draw, in metres from the shape's own centre; the cuts
        // below can only shorten it.
        float t0 = -shape.length * 0.5f, t1 = shape.length * 0.5f;
        glm::vec2 centre{0}, along{0, 1};
        if (show) {
            glm::vec3 d = shape.object().position() - player_.position();
            glm::vec3 f = shape.object().forward();
            centre = glm::vec2(glm::dot(d, right), glm::dot(d, ahead));
            along = glm::vec2(glm::dot(f, right), glm::dot(f, ahead));
            float n = glm::length(along);
            // A shape pointing straight up or down has no direction on the map, and normalising it
            // would divide by almost zero.
            show = n > 1e-4f;
            if (show) along /= n;
        }
        if (show && round) {
            // |centre + t along| <= r, in metres.
            float r = std::min(half.x, half.y) / std::max(scale.x, 1e-6f);
            // Since `along` has unit length, the crossings with the circle are at -b - root and -b
            // + root. For r = 200, a centre at (120, 0) and a line pointing ahead, b is 0 and root
            // is 160, so the line is kept from -160 to 160.
            float b = glm::dot(centre, along);
            float disc = b * b - glm::dot(centre, centre) + r * r;
            show = disc > 0.0f;
            if (show) {
                float root = std::sqrt(disc);
                t0 = std::max(t0, -b - root);
                t1 = std::min(t1, -b + root);
            }
        } else if (show) {
            glm::vec2 box = half / scale;
            for (int k = 0; k < 2 && show; ++k) {
                // A line parallel to this pair of edges never crosses them: it lies between them
                // along its whole length or is out of view.
                if (std::abs(along[k]) < 1e-6f) {
                    show = std::abs(centre[k]) <= box[k];
                    continue;
                }
                float a = (-box[k] - centre[k]) / along[k];
                float b = (box[k] - centre[k]) / along[k];
                // Which edge is met first depends on the sign of along[k], hence the min and max.
                t0 = std::max(t0, std::min(a, b));
                t1 = std::min(t1, std::max(a, b));
            }
        }
        // The cuts can leave nothing, as when the shape ends before it reaches the map.
        show = show && t1 > t0;
        if (icon.activeSelf() != show) icon.setActive(show);
        if (!show) continue;
        // The icon is centred on what is left, not on the shape. A line to the right from (150,
        // 0), kept from -200 to 50, has its middle at 75 m, or 37.5 at a scale of 0.5.
        glm::vec2 mid = (centre + along * ((t0 + t1) * 0.5f)) * scale;
        if (auto rt = icon.get<RectTransform>()) {
            rt->position = mid;
            // Length goes into the icon's height, so the turn below has to point its up side along
            // the line.
            rt->size = glm::vec2(shape.width * scale.x, (t1 - t0) * scale.y);
        }
        if (auto image = icon.get<Image>()) image->colour = shape.colour;
        icon.setLocalEulerAngles({0.0f, 0.0f, glm::degrees(std::atan2(-along.x, along.y))});
    }
    for (size_t i = shapes_.size(); i-- > 0;) {
        if (seen[i]) continue;
        if (!shapes_[i].shape) {
            if (shapes_[i].icon) world().remove(shapes_[i].icon);
            shapes_.erase(shapes_.begin() + static_cast<long>(i));
        } else if (shapes_[i].icon && shapes_[i].icon.activeSelf()) {
            shapes_[i].icon.setActive(false);
        }
    }
}

}  // namespace engine
