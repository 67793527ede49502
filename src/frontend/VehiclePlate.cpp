/*
 * Polls the garage's shown vehicle and the stored mode each frame and rebuilds both texts when
 * either differs from the last pair drawn. Until the garage has set its instance, nothing is drawn
 * or remembered.
 */
#include "frontend/VehiclePlate.h"

#include "frontend/vehicleselection.h"
#include "platform/world.h"
#include "state/Keys.h"

namespace game {

void VehiclePlate::describe(engine::ClassBuilder<VehiclePlate>& c) {
    c.field("names", &VehiclePlate::names)
        .field("classes", &VehiclePlate::classes)
        .field("kinds", &VehiclePlate::kinds)
        .field("nameText", &VehiclePlate::nameText)
        .field("classText", &VehiclePlate::classText);
}

namespace {
// The entry at `i`, or nothing where the scene lists fewer.
std::string entry(const engine::Array<std::string>& list, int32_t i) {
    return i >= 0 && i < list.size() ? list[i] : std::string();
}
}  // namespace

void VehiclePlate::update() {
    auto garage = vehicleselection::inst;
    if (!garage) return;
    int32_t shown = garage->carcount;
    int32_t mode = world().prefs().getInt(state::keys::Mode);
    if (shown == shown_ && mode == mode_) return;
    shown_ = shown;
    mode_ = mode;
    nameText->text = entry(names, shown);
    // Modes count from 1 and the list from 0: mode 3 reads entry 2, and mode 0 gives -1, which
    // yields an empty text.
    std::string kind = entry(kinds, mode - 1);
    std::string style = entry(classes, shown);
    classText->text = style.empty() || kind.empty() ? style + kind : style + "  |  " + kind;
}

}  // namespace game
