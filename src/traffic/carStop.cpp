/*
 * Turns the driver on the parent object off when a player-tagged object enters the trigger and on
 * again when one leaves. The driver's enabled flag is the only state kept: the trigger callbacks
 * write it through setDriving, and update copies it to the box collider every frame.
 */
#include "traffic/carStop.h"

#include "combat/FlyingAi.h"
#include "platform/physics.h"
#include "platform/world.h"
#include "state/Tags.h"

namespace game {

namespace {
// Either tag is enough; anything else passing through leaves the driver alone.
bool isPlayer(engine::Object other) {
    return other.compareTag(state::tags::Roadcar) || other.compareTag(state::tags::Player);
}
}  // namespace

void carStop::describe(engine::ClassBuilder<carStop>& c) {
    c.needs<engine::BoxCollider>("the stop volume (a box collider)")
        .require([](const engine::Component& stop) -> std::string {
            return stop.object().parent().get<FlyingAi>() ? "" : "needs a FlyingAi on its parent";
        });
}

void carStop::update() {
    bool driving = object().parent().get<FlyingAi>().withLabel("parent's FlyingAi")->enabled();
    object().get<engine::BoxCollider>().withLabel("stop volume")->setEnabled(driving);
}

void carStop::onTriggerEnter(engine::Object other) {
    if (isPlayer(other)) setDriving(false);
}

void carStop::onTriggerExit(engine::Object other) {
    if (isPlayer(other)) setDriving(true);
}

void carStop::setDriving(bool driving) {
    object().parent().get<FlyingAi>().withLabel("parent's FlyingAi")->setEnabled(driving);
}

}  // namespace game
