/*
 * Turns the chase car's collisions into damage, busts and the end of the level. A ram goes from
 * onCollisionEnter, past the cooldown flag Hit, to the thief's enemyHit; at zero health it goes on
 * to bust, which counts the wreck and starts Busted to clear the scene. CheckDestroy compares that
 * count with the goal read in awake and schedules GameComplete.
 */
#include "combat/hitdestroy.h"

#include "combat/FlyingAi.h"
#include "hud/Uicontrol.h"
#include "level/GameControl.h"
#include "level/Progress.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/world.h"
#include "state/Invokes.h"
#include "state/Keys.h"
#include "state/LogLines.h"
#include "state/Names.h"
#include "state/Tags.h"

namespace game {

namespace invokes = state::invokes;

void hitdestroy::describe(engine::ClassBuilder<hitdestroy>& c) {
    c.field("health", &hitdestroy::health)
        .field("blackMat", &hitdestroy::blackMat)
        .field("totaldestroycar", &hitdestroy::totaldestroycar)
        .field("Explosion", &hitdestroy::Explosion)
        .field("busted_img", &hitdestroy::busted_img)
        .field("camera", &hitdestroy::camera)
        .field("destroyTxt", &hitdestroy::destroyTxt)
        .field("Hit", &hitdestroy::Hit)
        .field("enemy", &hitdestroy::enemy)
        .field("hit_sound", &hitdestroy::hit_sound)
        .field("hit", &hitdestroy::hit)
        .required({"health", "busted_img", "camera", "destroyTxt", "hit_sound"})
        .worldField("destroyCars", &hitdestroy::destroyCars)
        .op("CheckDestroy", &hitdestroy::CheckDestroy)
        .op("GameComplete", &hitdestroy::GameComplete)
        .op("Hit_false", &hitdestroy::Hit_false);
}

void hitdestroy::awake() {
    // The count belongs to the world rather than to this script, so it has to be cleared before
    // the chase starts counting.
    Progress::resetDestroyed(world());
    health->fillAmount = 1.0f;
    // GameControl must have set its inst before this script wakes.
    totaldestroycar = GameControl::inst.withLabel("GameControl.inst")
                          ->thiefGoal(world().prefs().getInt(state::keys::Levels));
}

// The overhead view keeps its own height over the car.
void hitdestroy::update() {
    glm::vec3 car = object().position();
    glm::vec3 at = camera.position();
    camera.setPosition({car.x, at.y, car.z});
}

void hitdestroy::onCollisionEnter(const engine::Collision& collision) {
    engine::Object struck = collision.otherBody.withLabel("struck object");
    if (struck.compareTag(state::tags::Water) &&
        world().prefs().getInt(state::keys::Mode) == state::modes::Chase)
        find(state::names::RoadCanvas)
            .get<Uicontrol>()
            .withLabel("RoadCanvas's Uicontrol")
            ->Game_Fail_Panel();
    if (!struck.compareTag(state::tags::ThiefCar)) return;
    enemy = struck.get<enemyHit>().withLabel("thief car's enemyHit");
    world().log().line(state::log::Hit);
    if (!Hit && enemy->health >= 1) {
        // Judged before the subtraction: 10 health or less means that this ram busts the thief. A
        // car starting at 30 goes 20, 10, 0, so its third counted ram plays at the lower volume.
        hit_sound->playOneShot(hit, enemy->health <= kRamDamage ? kBustingRamVolume : 1.0f);
        enemy->health -= kRamDamage;
        enemy->health_bar->fillAmount = static_cast<float>(enemy->health / 100.0);
        Hit = true;
        invoke(invokes::HitFalse, invokes::delay::HitFalse);
    }
    if (enemy->health <= 0) bust(struck);
    // This text shows the level's goal, while CheckDestroy writes the number busted so far to
    // destroyTxt.
    const GameControl& level = *GameControl::inst.withLabel("GameControl.inst");
    level.totalchasecarcdestroy.withLabel("totalchasecarcdestroy")->text =
        std::to_string(level.thiefGoal(level.levelno));
}

void hitdestroy::bust(engine::Object car) {
    // onCollisionEnter goes on only for the ThiefCar tag, so once retagged the wreck cannot be
    // damaged, busted or counted a second time.
    car.setTag(std::string(state::tags::DoNotDestroy));
    busted_img.setActive(true);
    // Parts are found by index, so the child order of a thief car matters: 0 is the body, 1 to 4
    // are loose parts that need rigid bodies, and 8 is hidden.
    engine::Object body = car.child(0);
    auto mesh = body.get<engine::MeshRenderer>().withLabel("thief body's mesh");
    mesh->colour = blackMat;
    mesh->burnt = true;
    body.get<engine::BoxCollider>().withLabel("thief body's collider")->setEnabled(false);
    for (int i = kLoosePartFirst; i <= kLoosePartLast; ++i)
        car.child(i).get<engine::RigidBody>().withLabel("loose part's body")->setKinematic(false);
    car.child(kHiddenWhenBusted).setActive(false);
    auto driver = car.get<FlyingAi>().withLabel("thief car's FlyingAi");
    // Disabling ends the waypoint steps that would keep moving the wreck. The component itself
    // stays until the delayed removal, so PlayerCar can still be read from it below.
    driver->setEnabled(false);
    remove(car, kWreckLife);
    // The indicator on the player's car. Every thief car names the same player car; this
    // one's own driver is asked, since the most recently created driver may be gone with a
    // car busted earlier.
    driver->PlayerCar.withLabel("PlayerCar").child(0).setActive(false);
    world().instantiate(Explosion, car.position(), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    Progress::countDestroyed(world());
    GameControl::inst.withLabel("GameControl.inst")->ScoreCheck();
    startRoutine(Busted(car));
}

engine::Routine hitdestroy::Busted(engine::Object car) {
    // Real seconds keep the busted image's time independent of the time scale, whereas the wreck's
    // removal runs on game time. At normal speed the car is hidden after 2 s and removed after 3.
    co_await engine::waitRealSeconds(kBustedShown);
    car.setActive(false);
    busted_img.setActive(false);
}

void hitdestroy::CheckDestroy() {
    int32_t busted = Progress::destroyed(world());
    destroyTxt->text = std::to_string(busted);
    // With a goal of 3, a count of 2 only updates the text and a count of 3 schedules the win.
    if (busted >= totaldestroycar) invoke(invokes::GameComplete, invokes::delay::GameCompleteChase);
}

void hitdestroy::GameComplete() {
    find(state::names::RoadCanvas)
        .get<Uicontrol>()
        .withLabel("RoadCanvas's Uicontrol")
        ->Game_Complete_panel();
}

// Reached through the delayed invoke of a damaging ram; until it runs, contact with any thief car
// takes off no health.
void hitdestroy::Hit_false() {
    Hit = false;
}

}  // namespace game
