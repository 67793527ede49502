#include "vehicles/WallBump.h"

#include <algorithm>
#include <cmath>

namespace game {

namespace {
constexpr float kWallSteepness = 0.5f;  // a normal flatter than this is a roof or the ground
}

void WallBump::describe(engine::ClassBuilder<WallBump>& c) {
    c.field("hitEffect", &WallBump::hitEffect)
        .field("hitSound", &WallBump::hitSound)
        .field("hitClip", &WallBump::hitClip)
        .field("bounce", &WallBump::bounce)
        .field("pushSpeed", &WallBump::pushSpeed)
        .field("minImpact", &WallBump::minImpact);
}

void WallBump::fixedUpdate() {
    if (auto body = object().get<engine::RigidBody>()) lastVelocity_ = body->velocity();
}

void WallBump::onCollisionEnter(const engine::Collision& collision) {
    if (collision.otherBody.get<engine::RigidBody>()) return;  // only the city's solids
    glm::vec3 n = collision.normal;                            // from the wall towards the car
    if (std::abs(n.y) > kWallSteepness) return;
    n = glm::normalize(glm::vec3(n.x, 0.0f, n.z));
    auto body = object().get<engine::RigidBody>();
    if (!body) return;
    // The speed into the wall as the car met it: the solver has stopped it by now, so the
    // velocity before the step counts too.
    float into = std::max(-glm::dot(collision.relativeVelocity, n), -glm::dot(lastVelocity_, n));
    if (into < minImpact) return;
    glm::vec3 v = body->velocity();
    v -= n * std::min(0.0f, glm::dot(v, n));
    body->setVelocity(v + n * (into * bounce + pushSpeed));
    ++hits_;
    if (hitEffect) {
        hitEffect.object().setPosition(collision.point);
        hitEffect->play();
    }
    if (hitSound) hitSound->playOneShot(hitClip);
}

}  // namespace game
