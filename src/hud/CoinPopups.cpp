/*
 * Each call to show builds a text widget under this object and stores it in popups_ with its world
 * point and an age of zero. lateUpdate ages the entries, lets place project the living ones again,
 * then removes expired widgets together with their entries.
 */
#include "hud/CoinPopups.h"

#include <algorithm>

#include "hud/ScreenPoint.h"
#include "platform/world.h"

namespace game {

namespace {
constexpr glm::vec4 kAmber{1.0f, 0.78f, 0.2f, 1.0f};
}  // namespace

void CoinPopups::describe(engine::ClassBuilder<CoinPopups>& c) {
    c.field("lifetime", &CoinPopups::lifetime).field("rise", &CoinPopups::rise);
}

void CoinPopups::show(glm::vec3 where, std::string text) {
    engine::Object o = world().createObject("CoinPopup", object());
    auto rt = o.add<engine::RectTransform>();
    rt->pivot = {0.5f, 0.5f};
    rt->size = {200.0f, 70.0f};
    auto label = o.add<engine::Text>();
    label->text = std::move(text);
    label->fontSize = 60.0f;
    label->bold = true;
    label->outline = true;
    label->outlineColour = {0.02f, 0.03f, 0.05f, 1.0f};
    label->colour = kAmber;
    popups_.push_back({where, 0.0f, o});
    // Placed at once, so the label has its anchor and visibility without waiting for the next
    // lateUpdate.
    place(popups_.back());
}

std::vector<engine::Object> CoinPopups::shown() const {
    std::vector<engine::Object> out;
    for (const Popup& p : popups_) out.push_back(p.widget);
    return out;
}

void CoinPopups::place(Popup& popup) {
    auto cam = screen::viewCamera(world());
    auto at = cam ? cam->worldToViewport(popup.where, screen::aspect(world())) : std::nullopt;
    // With no camera or no viewport point the widget is hidden, yet its age keeps running.
    bool seen = at.has_value();
    if (popup.widget.activeSelf() != seen) popup.widget.setActive(seen);
    if (!seen) return;
    auto rt = popup.widget.get<engine::RectTransform>();
    rt->anchorMin = rt->anchorMax = glm::vec2(at->x, at->y);
    // With the default fields, age 0.675 gives t = 0.75: the label is 90 units up at alpha 0.5.
    float t = std::clamp(popup.age / lifetime, 0.0f, 1.0f);
    rt->position = {0.0f, rise * t};
    // Full for its first half, then fading out.
    popup.widget.get<engine::Text>()->colour.a = std::clamp(2.0f - 2.0f * t, 0.0f, 1.0f);
}

void CoinPopups::lateUpdate() {
    const float dt = static_cast<float>(time().deltaTime);
    for (Popup& p : popups_) {
        p.age += dt;
        if (p.age < lifetime) place(p);
    }
    std::erase_if(popups_, [&](const Popup& p) {
        if (p.age < lifetime) return false;
        if (p.widget) world().remove(p.widget);
        return true;
    });
}

}  // namespace game
