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

void Minimap::describe(ClassBuilder<Minimap>& c) {
    c.field("playerTag", &Minimap::playerTag)
        .field("range", &Minimap::range)
        .field("rotateWithPlayer", &Minimap::rotateWithPlayer)
        .field("clampToEdge", &Minimap::clampToEdge)
        .check([](const Minimap& m) -> std::string {
            return m.range > 0 ? std::string() : "range must be above zero";
        });
}

void Minimap::onEnable() {
    findPlayer();
}

void Minimap::findPlayer() {
    player_ = playerTag.empty() ? Object() : world().findWithTag(playerTag);
}

Object Minimap::iconOf(Object markerObject) const {
    for (const Icon& i : icons_)
        if (i.marker && i.marker->object() == markerObject) return i.icon;
    return {};
}

glm::vec2 Minimap::halfSize() const {
    if (UiSystem* ui = world().subsystem<UiSystem>()) {
        if (auto rect = ui->rectOf(object()); rect && ui->scale() > 0)
            return glm::vec2(rect->w, rect->h) * (0.5f / ui->scale());
    }
    if (auto rt = object().get<RectTransform>()) return rt->size * 0.5f;
    return {100.0f, 100.0f};
}

Object Minimap::makeIcon(const MinimapMarker& marker) {
    Object icon = world().createObject("Marker " + marker.object().name(), object());
    auto rt = icon.add<RectTransform>();
    rt->anchorMin = rt->anchorMax = rt->pivot = {0.5f, 0.5f};
    auto image = icon.add<Image>();
    image->raycastTarget = false;
    return icon;
}

void Minimap::lateUpdate() {
    if (!player_ || !player_.activeInScene()) findPlayer();
    const ClassInfo* info = world().registry().of<MinimapMarker>();
    if (!info) return;
    const glm::vec2 half = halfSize();

    glm::vec3 ahead{0, 0, 1}, right{1, 0, 0};
    if (player_ && rotateWithPlayer) {
        ahead = kits::headingDirection(kits::headingOf(player_.forward(), 0.0f));
        right = {ahead.z, 0.0f, -ahead.x};
    }

    std::vector<bool> seen(icons_.size(), false);
    for (Component* c : world().liveInstances(*info)) {
        auto& marker = static_cast<MinimapMarker&>(*c);
        auto it = std::find_if(icons_.begin(), icons_.end(),
                               [&](const Icon& i) { return i.marker.id() == marker.id(); });
        if (it == icons_.end()) {
            icons_.push_back({Ref<MinimapMarker>(&world(), marker.id()), makeIcon(marker)});
            seen.push_back(false);
            it = icons_.end() - 1;
        } else if (!it->icon) {
            it->icon = makeIcon(marker);
        }
        seen[static_cast<size_t>(it - icons_.begin())] = true;
        Object icon = it->icon;

        bool show = static_cast<bool>(player_);
        glm::vec2 at{0};
        if (show) {
            glm::vec3 d = marker.object().position() - player_.position();
            at = glm::vec2(glm::dot(d, right), glm::dot(d, ahead)) / range * half;
            glm::vec2 room = glm::max(half - glm::vec2(marker.size * 0.5f), glm::vec2(1.0f));
            float out = std::max(std::abs(at.x) / room.x, std::abs(at.y) / room.y);
            if (out > 1.0f) {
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
        if (image) {
            image->sprite = marker.sprite;
            image->colour = marker.colour;
        }
    }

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

}  // namespace engine
