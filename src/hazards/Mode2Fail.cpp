/*
 * Turns a touch by a water-tagged object into a failed level by way of the HUD.
 */
#include "hazards/Mode2Fail.h"

#include "hud/Uicontrol.h"
#include "platform/world.h"
#include "state/Names.h"
#include "state/Tags.h"

namespace game {

void Mode2Fail::describe(engine::ClassBuilder<Mode2Fail>&) {}

void Mode2Fail::onTriggerEnter(engine::Object other) {
    world().log().line(other.tag());
    if (other.compareTag(state::tags::Water)) {
        auto hud = find(state::names::RoadCanvas).get<Uicontrol>();
        // Goes first, because failedBy does nothing once Game_Fail_Panel has ended the level.
        hud->failedBy(other, object().position());
        hud->Game_Fail_Panel();
    }
}

}  // namespace game
