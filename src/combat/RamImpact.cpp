#include "combat/RamImpact.h"

#include <algorithm>

#include "platform/particles.h"
#include "platform/world.h"
#include "state/Names.h"
#include "state/Tags.h"

namespace game {

void RamImpact::describe(engine::ClassBuilder<RamImpact>& c) {
    c.field("sparks", &RamImpact::sparks)
        .field("shake", &RamImpact::shake)
        .field("shakeTime", &RamImpact::shakeTime)
        .field("cooldown", &RamImpact::cooldown)
        .field("shakenCamera", &RamImpact::shakenCamera);
}

// A small generator of its own, so that the shake leaves the game's random draws alone.
float RamImpact::jitter() {
    noise_ = noise_ * 1664525u + 1013904223u;
    return static_cast<float>(noise_ >> 8) / static_cast<float>(1u << 24) * 2.0f - 1.0f;
}

void RamImpact::onCollisionEnter(const engine::Collision& collision) {
    engine::Object struck = collision.otherBody;
    if (!struck ||
        !(struck.compareTag(state::tags::ThiefCar) || struck.compareTag(state::tags::DoNotDestroy)))
        return;
    double now = time().time;
    if (now - lastImpact_ < cooldown) return;
    lastImpact_ = now;
    sparks.setPosition(collision.point);
    sparks.get<engine::ParticleEffect>().withLabel("sparks' effect")->play();
    shakeLeft_ = shakeTime;
}

// The kick is added before the camera's late step, whose smoothing then carries it away.
void RamImpact::update() {
    if (shakeLeft_ <= 0.0f) return;
    float dt = static_cast<float>(time().deltaTime);
    shakeLeft_ -= dt;
    if (!shakenCamera) shakenCamera = find(state::names::RoadCamera).withLabel("RoadCamera");
    float strength = shake * std::max(0.0f, shakeLeft_) / shakeTime;
    shakenCamera.setPosition(shakenCamera.position() +
                             glm::vec3(jitter(), jitter() * 0.6f, jitter()) * strength);
}

}  // namespace game
