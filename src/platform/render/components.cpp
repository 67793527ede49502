// The render components' declarations and camera maths.
#include <fmt/format.h>

#include <array>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/render.h"
#include "platform/render/atlas.h"
#include "platform/world.h"

namespace engine {

namespace {
// Indexed by the enum's value, so the order must match `Shape`; a new shape needs its name at the
// same position.
constexpr std::array<const char*, kShapeCount> kShapeNames = {"box",   "cylinder", "cone", "sphere",
                                                              "plane", "wedge",    "ring"};
}

// The match is exact, including case, and the index found is cast straight to the enum: "cone" is
// at 2, which is `Shape::Cone`.
std::optional<Shape> shapeFromName(std::string_view name) {
    for (int i = 0; i < kShapeCount; ++i)
        if (name == kShapeNames[static_cast<size_t>(i)]) return static_cast<Shape>(i);
    return std::nullopt;
}

const char* shapeName(Shape shape) {
    return kShapeNames[static_cast<size_t>(shape)];
}

void Camera::describe(ClassBuilder<Camera>& c) {
    c.field("fieldOfView", &Camera::fieldOfView)
        .field("near", &Camera::nearClip)
        .field("far", &Camera::farClip)
        .field("depth", &Camera::depth)
        .field("clear", &Camera::clear)
        .check([](const Camera& cam) -> std::string {
            // Written as a negated range test so that NaN, which fails every comparison, is
            // rejected too.
            if (!(cam.fieldOfView > 1.0f && cam.fieldOfView < 179.0f))
                return fmt::format("fieldOfView {} is outside 1..179 degrees", cam.fieldOfView);
            if (!(cam.nearClip > 0.0f)) return "near must be above 0";
            // Runs after the near test, so a far plane that passes is above 0 as well.
            if (!(cam.farClip > cam.nearClip)) return "far must be beyond near";
            if (cam.clear != "sky" && cam.clear != "depth")
                return fmt::format("clear '{}' is neither \"sky\" nor \"depth\"", cam.clear);
            return {};
        });
}

// The inverse of the object's pose takes world points into camera space. Only position and
// rotation go into the pose, so scaling the camera's object does not distort the view.
glm::mat4 Camera::viewMatrix() const {
    Object o = object();
    glm::mat4 pose = glm::translate(glm::mat4(1.0f), o.position()) * glm::mat4_cast(o.rotation());
    return glm::inverse(pose);
}

glm::mat4 Camera::projectionMatrix(float aspect) const {
    // The left-handed form keeps +Z ahead, matching `viewMatrix`. The floor on the aspect avoids a
    // division by zero when the width is 0, as in a minimised window.
    return glm::perspectiveLH_NO(glm::radians(fieldOfView), std::max(aspect, 1e-4f), nearClip,
                                 farClip);
}

std::optional<glm::vec3> Camera::worldToViewport(glm::vec3 point, float aspect) const {
    glm::vec4 v = viewMatrix() * glm::vec4(point, 1.0f);
    // Must come before the divide: in this projection `clip.w` equals `v.z`, so a point level with
    // the camera would divide by about zero and one behind would come out mirrored.
    if (v.z <= 1e-5f) return std::nullopt;
    glm::vec4 clip = projectionMatrix(aspect) * v;
    // For a 90 degree camera at the origin, unrotated, with aspect 1, the point (5, 0, 10) gives x
    // = 5 / 10 * 0.5 + 0.5 = 0.75, y = 0.5 and z = 10. Points ahead but out of view are still
    // returned, with x or y outside 0..1, and the clip planes are not tested.
    return glm::vec3(clip.x / clip.w * 0.5f + 0.5f, clip.y / clip.w * 0.5f + 0.5f, v.z);
}

void MeshRenderer::describe(ClassBuilder<MeshRenderer>& c) {
    c.field("shape", &MeshRenderer::shape)
        .field("colour", &MeshRenderer::colour)
        .field("emission", &MeshRenderer::emission)
        .field("emissionStrength", &MeshRenderer::emissionStrength)
        .field("pulse", &MeshRenderer::pulse)
        .field("pulsePhase", &MeshRenderer::pulsePhase)
        .field("windowBands", &MeshRenderer::windowBands)
        .field("burnt", &MeshRenderer::burnt)
        .check([](const MeshRenderer& m) -> std::string {
            // `shapeKind` quietly falls back to a box for an unknown name, so this check is where
            // a misspelt shape gets reported, along with the names that would work.
            if (!shapeFromName(m.shape)) {
                std::string known;
                for (const char* n : kShapeNames)
                    known += known.empty() ? n : std::string(", ") + n;
                return fmt::format("shape '{}' is not one of {}", m.shape, known);
            }
            if (m.emissionStrength < 0.0f) return "emissionStrength must not be negative";
            if (m.windowBands < 0.0f) return "windowBands must not be negative";
            if (m.pulse < 0.0f) return "pulse must not be negative";
            return {};
        });
}

// Once these are in the catalogue, `cellsOf` takes them from there and skips its own copies.
void registerEngineSprites(AssetCatalog& catalog) {
    catalog.add(render::engineSprites());
}

void registerRenderComponents(Registry& registry) {
    if (!registry.of<Camera>()) registry.declare<Camera>("Camera");
    if (!registry.of<MeshRenderer>()) registry.declare<MeshRenderer>("MeshRenderer");
}

}  // namespace engine
