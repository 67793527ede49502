#include "traffic/KeepDistance.h"

#include <algorithm>
#include <cmath>

#include "combat/FlyingAi.h"
#include "platform/physics.h"
#include "platform/world.h"
#include "traffic/TrafficCar.h"

namespace game {

void KeepDistance::describe(engine::ClassBuilder<KeepDistance>& c) {
    c.field("noseOffset", &KeepDistance::noseOffset)
        .field("lookAhead", &KeepDistance::lookAhead)
        .field("stopGap", &KeepDistance::stopGap)
        .field("eyeHeight", &KeepDistance::eyeHeight)
        .field("halfWidth", &KeepDistance::halfWidth)
        .field("gap", &KeepDistance::gap);
}

namespace {
// A vehicle that drives itself: a thief car or a traffic car (the player's car is not one).
bool isDrivenVehicle(engine::Object o) {
    return o && (o.get<FlyingAi>() || o.get<TrafficCar>());
}
}  // namespace

// A braking curve: the speed allowed grows with the square root of the clear road left, so
// the car slows late and smoothly and comes to a stop at the gap instead of creeping up.
float KeepDistance::allowance(float distance) const {
    if (lookAhead <= stopGap) return distance > stopGap ? 1.0f : 0.0f;
    return std::sqrt(std::clamp((distance - stopGap) / (lookAhead - stopGap), 0.0f, 1.0f));
}

// Three rays from the front bumper, at the centre and at both sides; the nearest vehicle
// going the same way counts.
float KeepDistance::nearestAhead() const {
    engine::Object self = object();
    glm::vec3 ahead = self.forward();
    glm::vec3 side = self.right();
    glm::vec3 nose = self.position() + self.up() * eyeHeight + ahead * noseOffset;
    float nearest = lookAhead;
    for (float offset : {0.0f, -halfWidth, halfWidth}) {
        auto hit = engine::raycast(world(), nose + side * offset, ahead, lookAhead);
        if (!hit || hit->body == self || !isDrivenVehicle(hit->body)) continue;
        if (glm::dot(hit->body.forward(), ahead) < kSameWay) continue;
        nearest = std::min(nearest, hit->distance);
    }
    return nearest;
}

void KeepDistance::lateUpdate() {
    float step = 0.0f;
    if (auto thief = object().get<FlyingAi>(); thief && thief->enabled())
        step = thief->MoveSpeed;
    else if (auto traffic = object().get<TrafficCar>(); traffic && traffic->enabled())
        step = traffic->MoveSpeed;
    step *= static_cast<float>(time().deltaTime);
    if (step <= 0.0f) return;
    gap = nearestAhead();
    // The driver moved the car `step` along its nose this frame; take back what the road
    // ahead does not allow.
    float held = step * (1.0f - allowance(gap));
    if (held > 0.0f) object().setPosition(object().position() - object().forward() * held);
}

}  // namespace game
