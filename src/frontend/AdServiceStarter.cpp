/*
 * Initialises the world's advertising service from awake; it has no fields or operations to
 * register.
 */
#include "frontend/AdServiceStarter.h"

#include "platform/ads.h"
#include "platform/world.h"

namespace game {

void AdServiceStarter::describe(engine::ClassBuilder<AdServiceStarter>&) {}

void AdServiceStarter::awake() {
    world().ads().initialise();
}

}  // namespace game
