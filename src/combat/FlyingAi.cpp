#include "combat/FlyingAi.h"

#include <algorithm>

#include "platform/math.h"
#include "platform/world.h"
#include "state/Keys.h"
#include "state/Tags.h"

namespace game {

engine::Ref<FlyingAi> FlyingAi::instance;

namespace {
bool chaseMode(engine::World& world) {
    return world.prefs().getInt(state::keys::Mode) == state::modes::Chase;
}
}  // namespace

void FlyingAi::describe(engine::ClassBuilder<FlyingAi>& c) {
    describeLoop(c)
        .field("Player", &FlyingAi::Player)
        .field("PlayerCar", &FlyingAi::PlayerCar)
        .staticField("instance", &FlyingAi::instance)
        .required({"WayPoints"})
        .require(
            [](const engine::Component& self) -> std::string {
                engine::Object loop = static_cast<const FlyingAi&>(self).WayPoints;
                return !loop || loop.childCount() > 0 ? "" : "WayPoints has no waypoint";
            },
            false)
        .range("MoveSpeed", 0, kMaxSpeed)
        .range("RotationSpeed", 0, kMaxTurn)
        .op("Sidestep", &FlyingAi::Sidestep);
}

// In the chase the player's car is the last active entry of the candidates.
void FlyingAi::awake() {
    instance = engine::Ref<FlyingAi>(&world(), id());
    if (chaseMode(world())) pickPlayerCar();
}

void FlyingAi::pickPlayerCar() {
    for (engine::Object candidate : Player)
        if (candidate.activeInScene()) PlayerCar = candidate.withLabel("PlayerCar");
}

void FlyingAi::onDestroy() {
    if (instance.worldPtr() == &world() && instance.id() == id()) instance = {};
}

void FlyingAi::update() {
    waypointStep(object(), static_cast<float>(time().deltaTime));
    if (!chaseMode(world())) return;
    // A thief car that came into the city during the cut scene, before the chase car was
    // out, finds it once it is.
    if (!PlayerCar) pickPlayerCar();
    if (PlayerCar) paceRule();
}

void FlyingAi::paceRule() {
    float p = glm::distance(PlayerCar.position(), object().position());
    if (p < kNear) {
        MoveSpeed = kNearSpeed;
        RotationSpeed = kNearTurn;
        PlayerCar.child(0).setActive(true);
    } else if (p > kFar) {
        MoveSpeed = kFarSpeed;
        RotationSpeed = kFarTurn;
    }
}

void FlyingAi::onTriggerEnter(engine::Object other) {
    if ((other.compareTag(state::tags::AiHeli) || other.compareTag(state::tags::Roadcar)) &&
        chaseMode(world()))
        startRoutine(Sidestep());
}

// Five hops of 0.8 along world z, whatever the heading.
engine::Routine FlyingAi::Sidestep() {
    for (int i = 0; i < kSidesteps; ++i) {
        object().setPosition(object().position() + glm::vec3(0.0f, 0.0f, kSidestep));
        co_await engine::waitSeconds(kSidestepPause);
    }
}

}  // namespace game
