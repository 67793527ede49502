// Moves and spins a part of an opponent (a rotor, a wheel) at constant rates. Outside the
// chase a part spins only while its vehicle's FlyingAi is enabled, so a stopped vehicle's
// parts stand still.
#pragma once

#include "platform/script.h"

namespace game {

// A constant rate and the axes it is measured in. Scene form:
//   { "value": [x, y, z], "space": "self" | "world" }   ("space" defaults to "self")
struct Vector3andSpace {
    glm::vec3 value{0.0f};
    engine::Space space = engine::Space::Self;
};

class AutoMoveAndRotate : public engine::Script {
  public:
    static void describe(engine::ClassBuilder<AutoMoveAndRotate>& c);

    Vector3andSpace moveUnitsPerSecond;
    Vector3andSpace rotateDegreesPerSecond;
    bool ignoreTimescale = false;
    float m_LastRealTime = 0.0f;

    void awake() override;
    void update() override;
};

}  // namespace game

namespace engine {
template <>
struct FieldTraits<game::Vector3andSpace> {
    static constexpr const char* name = "rate and space";
    static void load(game::Vector3andSpace& v, const nlohmann::json& j, LoadContext& ctx,
                     const std::string& path);
    static nlohmann::json print(const game::Vector3andSpace& v);
};
}  // namespace engine
