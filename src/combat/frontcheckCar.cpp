/*
 * Remembers the last AiHeli object to enter the trigger and forgets it when one leaves;
 * distancecheckingAi reads the result in each update.
 */
#include "combat/frontcheckCar.h"

#include "state/Tags.h"

namespace game {

void frontcheckCar::describe(engine::ClassBuilder<frontcheckCar>& c) {
    c.field("target", &frontcheckCar::target);
}

void frontcheckCar::onTriggerEnter(engine::Object other) {
    if (other.compareTag(state::tags::AiHeli)) target = other.withLabel("target");
}

void frontcheckCar::onTriggerExit(engine::Object other) {
    if (other.compareTag(state::tags::AiHeli)) target = engine::Object();
}

}  // namespace game
