// What automation reaches through the UI: taps, presses, releases and slider drags on named
// widgets, and the "text", "fill", "enabled" and "layout" print lines.
#include <cmath>

#include "platform/ui.h"

namespace engine {

namespace {

// The component of type T the reference names, else the first one on its object.
template <class T>
T* widgetAt(World& world, const RefTarget& t) {
    if (auto* c = dynamic_cast<T*>(world.componentAt(t.component))) return c;
    if (!t.object.alive()) return nullptr;
    for (ComponentId id : t.object.componentIds())
        if (auto* c = dynamic_cast<T*>(world.componentAt(id))) return c;
    return nullptr;
}

double round4(double v) {
    double r = std::round(v * 1e4) / 1e4;
    return r == 0 ? 0.0 : r;
}

}  // namespace

void addUiAutomationHooks(World& world, AutomationHooks& hooks) {
    installUi(world);
    World* w = &world;
    hooks.pointer = [w](const RefTarget& t, bool down, bool up) -> std::optional<std::string> {
        return installUi(*w).automationPointer(t, down, up);
    };
    hooks.slider = [w](const RefTarget& t, float value) -> std::optional<std::string> {
        return installUi(*w).automationSlider(t, value);
    };
    auto previous = hooks.print;
    hooks.print = [w, previous](const RefTarget& t,
                                std::string_view what) -> std::optional<nlohmann::json> {
        if (what == "layout") return layoutReport(*w);
        if (what == "text") {
            if (auto* text = widgetAt<Text>(*w, t)) return nlohmann::json(text->text);
        } else if (what == "fill") {
            if (auto* img = widgetAt<Image>(*w, t)) return nlohmann::json(round4(img->fillAmount));
        } else if (what == "enabled") {
            if (auto* img = widgetAt<Image>(*w, t)) return nlohmann::json(img->enabled());
        }
        return previous ? previous(t, what) : std::nullopt;
    };
}

}  // namespace engine
