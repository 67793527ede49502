// A flying opponent's body: the first missile that touches it destroys it (a flash, the
// explosion, burnt look, a burning wreck that tumbles to the ground, a camera shake; counted,
// removed 5 s later) and hands the HUD and the helicopter back; any later missile is only
// put away.
#pragma once

#include "platform/render.h"
#include "platform/script.h"

namespace game {

class bodymesh : public engine::Script {
  public:
    static void describe(engine::ClassBuilder<bodymesh>& c);

    engine::Ref<engine::MeshRenderer> bodyMesh;
    // The burnt material: its colour, drawn with the burnt (sooty, unlit) finish.
    glm::vec4 blackMat{0.09f, 0.08f, 0.08f, 1.0f};
    engine::Object explosion;
    bool destroy = false;
    engine::Object wingParent;

    static constexpr double kWreckLife = 5.0;         // game seconds
    static constexpr float kFallDrift = 6.0f;         // m/s forward the wreck keeps
    static constexpr float kStrikeShake = 0.3f;       // metres of camera kick
    static constexpr float kStrikeShakeTime = 0.45f;  // seconds it dies away over

    void onCollisionEnter(const engine::Collision& collision) override;
    void BlackChange();

  private:
    void fall();
    void burn(engine::MeshRenderer& mesh) const;
};

}  // namespace game
