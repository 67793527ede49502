/*
 * Turns the vehicle's contacts into HUD updates, sounds and the end of the level. start reads the
 * level's goals once; checkpoint contacts and CheckDestroy then compare the running counts with
 * them, and a met goal schedules GameComplete through invoke instead of opening the panel at once.
 * Water takes no delay and opens the fail panel in the same call. The running counts are kept
 * outside this class, which holds the goals and the ids of items already taken.
 */
#include "pickups/Pickup.h"

#include <algorithm>

#include "hud/Uicontrol.h"
#include "level/GameControl.h"
#include "level/Progress.h"
#include "platform/world.h"
#include "state/Invokes.h"
#include "state/Keys.h"
#include "state/LogLines.h"
#include "state/Names.h"
#include "state/Tags.h"

namespace game {

namespace logs = state::log;

namespace invokes = state::invokes;

void Pickup::describe(engine::ClassBuilder<Pickup>& c) {
    c.field("checkpointtext", &Pickup::checkpointtext)
        .field("destroyTxt", &Pickup::destroyTxt)
        .field("totalcheckpoincount", &Pickup::totalcheckpoincount)
        .field("totaldestroycar", &Pickup::totaldestroycar)
        .field("pickupsource", &Pickup::pickupsource)
        .field("checkpointsource", &Pickup::checkpointsource)
        .field("pickupclip", &Pickup::pickupclip)
        .field("checkpointclip", &Pickup::checkpointclip)
        .field("txtcheckpoint", &Pickup::txtcheckpoint)
        .field("star_partcles_1", &Pickup::star_partcles_1)
        .field("star_partcles_2", &Pickup::star_partcles_2)
        .worldField("destroyCars", &Pickup::destroyCars)
        .op("CheckDestroy", &Pickup::CheckDestroy)
        .op("GameComplete", &Pickup::GameComplete)
        .op("CheckOff", &Pickup::CheckOff)
        .op("Particles_off", &Pickup::Particles_off);
}

// The HUD is found one way: the Uicontrol on the scene's RoadCanvas object.
engine::Ref<Uicontrol> Pickup::hud() const {
    return find(state::names::RoadCanvas).get<Uicontrol>();
}

// Needs GameControl::inst and the HUD to be in place already, since both are used straight away.
// The goals are looked up for the level number saved in the preferences and are not read again
// during play.
void Pickup::start() {
    const GameControl& level = *GameControl::inst;
    int32_t levelNumber = world().prefs().getInt(state::keys::Levels);
    totalcheckpoincount = level.checkpointGoal(levelNumber);
    totaldestroycar = level.destroyGoal(levelNumber);
    checkpointtext->text = std::to_string(hud()->checkpoints);
    world().log().line(logs::Checkpoint);
    world().log().line(std::string(logs::TotalCheckpoint) + std::to_string(totalcheckpoincount));
}

// A vehicle made of several colliders meets one coin once per collider; the coin still
// counts once.
bool Pickup::collectOnce(engine::Object item) {
    // The callers test the tag first, so only checkpoints and coins enter this list and other
    // contacts do not lengthen the search.
    if (std::find(collected_.begin(), collected_.end(), item.id()) != collected_.end())
        return false;
    collected_.push_back(item.id());
    return true;
}

void Pickup::onTriggerEnter(engine::Object other) {
    if (other.compareTag(state::tags::Checkpoint) && collectOnce(other)) {
        remove(other);
        hud()->Checkpoints();
        checkpointsource->playOneShot(checkpointclip);
        // Read after Checkpoints() has run, so the text and the goal test below see the count as
        // the HUD now has it.
        checkpointtext->text = std::to_string(hud()->checkpoints);
        txtcheckpoint.setActive(true);
        invoke(invokes::CheckOff, invokes::delay::CheckOff);
        if (hud()->checkpoints >= totalcheckpoincount)
            invoke(invokes::GameComplete, invokes::delay::GameCompletePickup);
    }
    if (other.compareTag(state::tags::Coin) && collectOnce(other)) {
        star_partcles_2.setActive(true);
        star_partcles_1.setActive(true);
        invoke(invokes::ParticlesOff, invokes::delay::ParticlesOff);
        remove(other);
        hud()->Coins();
        hud()->coinTakenAt(other.position());
        pickupsource->playOneShot(pickupclip);
    }
}

void Pickup::onCollisionEnter(const engine::Collision& collision) {
    if (!collision.otherBody.compareTag(state::tags::Water)) return;
    world().log().line(logs::IsCollide);
    hud()->failedBy(collision.otherBody, collision.point);
    hud()->Game_Fail_Panel();
}

// The count comes fresh from Progress on each call. With a goal of 3, a count of 2 only changes
// the text, while 3 or more also schedules GameComplete, after the same delay as the checkpoint
// goal.
void Pickup::CheckDestroy() {
    int32_t destroyed = Progress::destroyed(world());
    destroyTxt->text = std::to_string(destroyed);
    if (destroyed >= totaldestroycar)
        invoke(invokes::GameComplete, invokes::delay::GameCompletePickup);
}

void Pickup::GameComplete() {
    hud()->Game_Complete_panel();
}

void Pickup::CheckOff() {
    txtcheckpoint.setActive(false);
}

void Pickup::Particles_off() {
    star_partcles_2.setActive(false);
    star_partcles_1.setActive(false);
}

}  // namespace game
