/*
 * Fails the level through the HUD when a fail-tagged object enters this object's trigger.
 */
#include "hazards/levelFailed.h"

#include "hud/Uicontrol.h"
#include "platform/world.h"
#include "state/Names.h"
#include "state/Tags.h"

namespace game {

void levelFailed::describe(engine::ClassBuilder<levelFailed>&) {}

void levelFailed::onTriggerEnter(engine::Object other) {
    world().log().line(other.name());
    if (other.compareTag(state::tags::Fail)) {
        auto hud = find(state::names::RoadCanvas).get<Uicontrol>();
        // The reason is set before the panel call, after which failedBy returns early.
        hud->failedBy(other, object().position());
        hud->Game_Fail_Panel();
    }
}

}  // namespace game
