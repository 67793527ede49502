/*
 * Forwards four button operations to the links service. Each method opens its own named
 * PromoStorePage entry, so a button passes no argument and a page's address can change without
 * touching this class.
 */
#include "frontend/adsLink.h"

#include "platform/links.h"
#include "platform/world.h"
#include "state/Names.h"

namespace game {

void adsLink::describe(engine::ClassBuilder<adsLink>& c) {
    c.op("Link1", &adsLink::Link1)
        .op("Link2", &adsLink::Link2)
        .op("Link3", &adsLink::Link3)
        .op("Link4", &adsLink::Link4);
}

void adsLink::Link1() {
    world().links().openNamed(state::links::PromoStorePage1);
}
void adsLink::Link2() {
    world().links().openNamed(state::links::PromoStorePage2);
}
void adsLink::Link3() {
    world().links().openNamed(state::links::PromoStorePage3);
}
void adsLink::Link4() {
    world().links().openNamed(state::links::PromoStorePage4);
}

}  // namespace game
