/*
 * Turns its object towards the first listed player each frame and, within walkingDistance, eases
 * it closer with smoothDamp. The player array needs at least one entry.
 */
#include "combat/ChasethePlayer.h"

#include "platform/math.h"
#include "platform/world.h"

namespace game {

void ChasethePlayer::describe(engine::ClassBuilder<ChasethePlayer>& c) {
    c.field("player", &ChasethePlayer::player)
        .field("walkingDistance", &ChasethePlayer::walkingDistance)
        .field("smoothTime", &ChasethePlayer::smoothTime)
        .field("smoothVelocity", &ChasethePlayer::smoothVelocity);
}

void ChasethePlayer::update() {
    engine::Object self = object();
    engine::Object target = player[0];
    self.lookAt(target.position());
    // Beyond this range smoothVelocity isn't touched, so the next glide starts from the speed the
    // last one ended with.
    if (engine::distance(self.position(), target.position()) < walkingDistance) {
        self.setPosition(engine::smoothDamp(self.position(), target.position(), smoothVelocity,
                                            smoothTime, static_cast<float>(time().deltaTime)));
    }
}

}  // namespace game
