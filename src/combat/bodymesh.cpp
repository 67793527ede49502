/*
 * Wrecks a flying opponent on its first missile strike and closes the guided shot. The collision
 * handler puts the missile away, darkens the meshes, hands the body to physics, counts the kill
 * and then calls on GameControl. The destroy flag separates the first strike from later ones, and
 * the helicopter's launcher reads it to stop aiming at a wreck.
 */
#include "combat/bodymesh.h"

#include "combat/FlyingAi.h"
#include "combat/distancecheckingAi.h"
#include "level/GameControl.h"
#include "level/Progress.h"
#include "platform/kits.h"
#include "platform/physics.h"
#include "platform/world.h"
#include "state/Tags.h"

namespace game {

void bodymesh::describe(engine::ClassBuilder<bodymesh>& c) {
    c.field("bodyMesh", &bodymesh::bodyMesh)
        .field("blackMat", &bodymesh::blackMat)
        .field("explosion", &bodymesh::explosion)
        .field("destroy", &bodymesh::destroy)
        .field("wingParent", &bodymesh::wingParent)
        .required({"bodyMesh", "explosion"})
        .op("BlackChange", &bodymesh::BlackChange);
}

void bodymesh::onCollisionEnter(const engine::Collision& collision) {
    engine::Object striker = collision.otherBody.withLabel("striking object");
    if (!striker.compareTag(state::tags::Missile)) return;
    // The tagged object that collides is a child of the missile, so the parent has to be put away
    // to take the whole missile out.
    engine::Object missile = striker.parent().withLabel("missile");
    if (!destroy) {
        missile.setActive(false);
        remove(striker);
        explosion.setActive(true);
        BlackChange();
        fall();
        engine::kits::shakeCameras(world(), kStrikeShake, kStrikeShakeTime);
        remove(object(), kWreckLife);
        world().setTimeScale(1);
        Progress::countDestroyed(world());
        GameControl& gc = *GameControl::inst.withLabel("GameControl.inst");
        gc.SmallDistanceRemove();
        gc.ScoreCheck();
        gc.CanvasActive();
        gc.RigidUncheck();
        gc.ExplosionSound();
        destroy = true;
        // The launcher copies this target into its own field every frame, so clearing only the
        // launcher's copy would bring the wreck back at its next update.
        gc.chosenHelicopter()
            .get<distancecheckingAi>()
            .withLabel("helicopter's distancecheckingAi")
            ->frontObj->target = engine::Object();
    }
    missile.setActive(false);
}

// The wreck drops out of the sky tumbling, its driver gone; it burns on the way down.
void bodymesh::fall() {
    // The waypoint step sets the pose every frame and would fight the fall, so it stops before the
    // body turns dynamic.
    if (auto driver = object().get<FlyingAi>()) driver->setEnabled(false);
    auto body = object().get<engine::RigidBody>();
    if (!body) return;
    body->setKinematic(false);
    body->setUseGravity(true);
    body->setVelocity(object().forward() * kFallDrift);
    body->setAngularVelocity(glm::vec3(0.6f, 1.4f, 0.9f));
}

void bodymesh::burn(engine::MeshRenderer& mesh) const {
    mesh.colour = blackMat;
    mesh.burnt = true;
}

void bodymesh::BlackChange() {
    burn(*bodyMesh);
    if (!wingParent) return;
    for (int i = 0; i < wingParent.childCount(); ++i)
        burn(*wingParent.child(i).get<engine::MeshRenderer>().withLabel("wing mesh"));
}

}  // namespace game
