/*
 * Answers a collision with a thief car, running or already busted, with sparks at the contact
 * point and a camera shake.
 */
#include "combat/RamImpact.h"

#include "platform/kits.h"
#include "platform/particles.h"
#include "platform/world.h"
#include "state/Tags.h"

namespace game {

void RamImpact::describe(engine::ClassBuilder<RamImpact>& c) {
    c.field("sparks", &RamImpact::sparks)
        .field("shake", &RamImpact::shake)
        .field("shakeTime", &RamImpact::shakeTime)
        .field("cooldown", &RamImpact::cooldown);
}

void RamImpact::onCollisionEnter(const engine::Collision& collision) {
    engine::Object struck = collision.otherBody;
    // A busted car is retagged DoNotDestroy by hitdestroy, so both tags count as a thief.
    if (!struck ||
        !(struck.compareTag(state::tags::ThiefCar) || struck.compareTag(state::tags::DoNotDestroy)))
        return;
    double now = time().time;
    // With a cooldown of 0.5, an impact at 10.0 blocks one at 10.4.
    if (now - lastImpact_ < cooldown) return;
    lastImpact_ = now;
    sparks.setPosition(collision.point);
    sparks.get<engine::ParticleEffect>().withLabel("sparks' effect")->play();
    engine::kits::shakeCameras(world(), shake, shakeTime);
}

}  // namespace game
