/*
 * Aims and fires the helicopter's missiles. Each update copies the front checker's target into
 * smallestdistance and places the aim image over it, and MissleFiring reads that field to choose
 * between a guided and an unguided pair. A guided launch also stops the opponent and makes the
 * helicopter's body kinematic; a strike, or the loss of the last guided missile, hands control
 * back through GameControl.
 */
#include "combat/distancecheckingAi.h"

#include "combat/FlyingAi.h"
#include "combat/bodymesh.h"
#include "combat/movetowardEnemy.h"
#include "level/GameControl.h"
#include "platform/physics.h"
#include "platform/world.h"

namespace game {

namespace {
constexpr glm::vec4 kWhite{1.0f, 1.0f, 1.0f, 1.0f};
constexpr glm::vec4 kRed{1.0f, 0.0f, 0.0f, 1.0f};
}  // namespace

void distancecheckingAi::describe(engine::ClassBuilder<distancecheckingAi>& c) {
    c.field("smallestdistance", &distancecheckingAi::smallestdistance)
        .field("aimimg", &distancecheckingAi::aimimg)
        .field("cam", &distancecheckingAi::cam)
        .field("aimpoint1", &distancecheckingAi::aimpoint1)
        .field("aimpoint2", &distancecheckingAi::aimpoint2)
        .field("missle", &distancecheckingAi::missle)
        .field("frontObj", &distancecheckingAi::frontObj)
        .required({"aimimg", "cam", "aimpoint1", "aimpoint2", "missle", "frontObj"})
        .op("MissleFiring", &distancecheckingAi::MissleFiring)
        .op("ClearTarget", &distancecheckingAi::ClearTarget);
}

bool distancecheckingAi::targetDestroyed() const {
    // The target is a child of the opponent, and bodymesh sits on the parent. Callers make sure
    // that smallestdistance is set before asking.
    return smallestdistance.parent().withLabel("target's parent").get<bodymesh>()->destroy;
}

void distancecheckingAi::update() {
    // Read afresh each frame, so ClearTarget lasts only until the next update if the front checker
    // still holds an opponent.
    engine::Object held = frontObj->target;
    smallestdistance = held ? held.withLabel("smallestdistance") : engine::Object();
    if (!smallestdistance || targetDestroyed()) {
        aimimg->setEnabled(false);
        aimimg->colour = kWhite;
        return;
    }
    // The aim image is anchored at the target's point on the screen.
    glm::ivec2 screen{1920, 1080};
    if (auto* ui = world().subsystem<engine::UiSystem>()) screen = ui->screenSize();
    // The height is kept at 1 or more to avoid dividing by zero; 1920 by 1080 gives about 1.78.
    float aspect = static_cast<float>(screen.x) / static_cast<float>(std::max(screen.y, 1));
    auto point = cam->worldToViewport(smallestdistance.position(), aspect);
    auto rect = aimimg.object().get<engine::RectTransform>();
    if (point && rect) {
        // Both anchors take the viewport point and the offset is zeroed, so no conversion to
        // pixels is needed.
        rect->anchorMin = rect->anchorMax = glm::vec2(point->x, point->y);
        rect->position = glm::vec2(0.0f);
    }
    aimimg->setEnabled(true);
    aimimg->colour = kRed;
}

void distancecheckingAi::onDisable() {
    aimimg->setEnabled(false);
}

void distancecheckingAi::ClearTarget() {
    smallestdistance = engine::Object();
}

void distancecheckingAi::MissleFiring() {
    if (!smallestdistance) {
        for (engine::Object point : {aimpoint1, aimpoint2}) {
            engine::Object m = world().instantiate(missle, point.position(), point.rotation());
            remove(m, kUnguidedLife);
        }
        return;
    }
    // A target that is already a wreck gets no missiles at all, not even an unguided pair.
    if (targetDestroyed()) return;
    engine::Object target = smallestdistance;
    const glm::quat none{1.0f, 0.0f, 0.0f, 0.0f};

    engine::Object first = world().instantiate(missle, aimpoint1.position(), none);
    first.lookAt(target.position());
    // Each launchedAt call adds one to the shared count of guided missiles, so this pair raises it
    // by two and a miss by one missile does not yet release the helicopter.
    first.get<movetowardEnemy>().withLabel("missile's movetowardEnemy")->launchedAt(target);
    remove(first, kGuidedLife);
    first.child(1).setActive(true);

    GameControl::inst.withLabel("GameControl.inst")->CanvasDisactive();

    engine::Object second = world().instantiate(missle, aimpoint2.position(), none);
    second.lookAt(target.position());
    second.get<movetowardEnemy>().withLabel("missile's movetowardEnemy")->launchedAt(target);
    remove(second, kGuidedLife);

    // At speed 0 the waypoint step still turns the opponent but no longer moves it.
    target.parent().get<FlyingAi>().withLabel("target's FlyingAi")->MoveSpeed = 0.0f;
    object().get<engine::RigidBody>().withLabel("launcher's body")->setKinematic(true);
}

}  // namespace game
