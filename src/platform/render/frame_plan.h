// A camera pass planned without GL: what the camera sees and in what order, the sun's box
// of shadow, whether the shadow map is kept, which shadow lookup each group of meshes takes
// and which passes run. The executor (renderer.cpp) draws what the plan says and no more.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <glm/glm.hpp>
#include <string_view>
#include <vector>

#include "platform/render.h"

namespace engine::render {

// One mesh instance as the GPU reads it (locations 2..9 of the mesh programs).
struct InstanceData {
    glm::mat4 model;
    glm::vec4 colour;    // linear rgb, alpha
    glm::vec4 emission;  // linear rgb x strength, pulse cycles a second
    glm::vec4 params;    // pulse phase, window storey height, burnt, seed
    // x: 0 every face, 1 only those towards the sun, -1 only the others; y: 1 on the second
    // draw of faces drawn first by the depth range
    glm::vec4 faces;
};
static_assert(sizeof(InstanceData) == 32 * sizeof(float));

// How a surface is shadowed (the shader's ShadowLookup): not at all, by the shadow map, by
// the ground's shadow mask, or by the map's depth range where that gives a whole answer.
inline constexpr int kLookupNone = 0, kLookupMap = 1, kLookupGroundMask = 2, kLookupRange = 3;

// Meshes draw in groups of one mesh (a shape, near or coarse) and one surface program:
// plain or with window bands, by one of the shadow lookups. Group = mesh + kMeshCount *
// surface; mesh = shape + kShapeCount * coarse; surface = windows + 2 * lookup, or for burnt
// things kSurfaceBurnt + windows + 2 * (reads the shadow map), so that the soot is worked out
// only on them.
inline constexpr int kMeshCount = kShapeCount * 2;
inline constexpr int kSurfaceBurnt = 8;
inline constexpr int kSurfaceCount = 12;
inline constexpr int surfaceOf(int lookup, int windows, bool burnt) {
    return burnt ? kSurfaceBurnt + windows + (lookup == kLookupNone ? 0 : 2) : windows + 2 * lookup;
}
inline constexpr int kGroupCount = kMeshCount * kSurfaceCount;
using MeshGroups = std::array<std::vector<InstanceData>, kGroupCount>;

struct SceneItem {
    InstanceData data;
    glm::vec3 centre;
    float radius;
    float breadth;  // the middle one of its three extents: how wide it looks end-on
    Shape shape;
    bool transparent;
    bool castsShadow;  // flat things (road paint, slabs, planes) cast none worth a pass
    float top;         // the highest point of its bounds
    bool burnt() const { return data.params.z > 0.5f; }
    int group(bool coarse, int lookup) const {
        return static_cast<int>(shape) + (coarse ? kShapeCount : 0) +
               kMeshCount * surfaceOf(lookup, data.params.y > 0.0f ? 1 : 0, burnt());
    }
};

// What kind of rasterizer the driver is, by its GL_RENDERER string: Mesa's llvmpipe,
// softpipe and swrast and SwiftShader (alone or under ANGLE) draw on the CPU; anything else
// is taken for a GPU.
enum class DeviceClass { Hardware, Software };
DeviceClass deviceClassOf(std::string_view glRenderer);

// How the lit passes find their shadows. A GPU (a phone's tile-based one above all) takes
// the plain filtered lookup: each mesh drawn once, no discard in an opaque pass, no targets
// beside the shadow map. A software rasterizer pays for every pixel it shades, so it draws
// boxes in two parts (only the sunward faces read the map) and, while the map is kept from
// an earlier frame, shades the ground from the ground's mask and sunward faces from the
// map's depth range first.
struct RenderPath {
    bool splitBoxes = false;
    bool groundMask = false;
    bool depthRange = false;
};
RenderPath renderPathFor(DeviceClass device);

// The sun's square of shadow around the stretch of city ahead of the eye.
struct LightBox {
    glm::mat4 viewProj{1.0f};
    glm::mat4 shadowMatrix{1.0f};  // world to the map's coordinates and depth, 0..1
    float texel = 0.0f;            // one map texel, in metres
};
LightBox lightBoxFor(glm::vec3 eye, glm::vec3 forward);

// What one camera pass looks through.
struct CameraView {
    glm::mat4 viewProj{1.0f};
    glm::vec3 eye{0.0f};
    glm::vec3 forward{0.0f, 0.0f, 1.0f};
    float fieldOfView = 60.0f;  // vertical, degrees
    int height = 1;             // of the target, pixels
    bool sky = true;            // clears to the sky, so lies in the sun's light
};

// What the shadow map and the textures filled from it hold, frame to frame. The planner
// keeps it: every plan it returns is drawn in full.
struct ShadowCache {
    bool valid = false;
    glm::mat4 lightViewProj{1.0f};
    std::array<size_t, kGroupCount> counts{};
    std::vector<InstanceData> casters;
    uint64_t generation = 0;  // counts the times the map was drawn
    // The ground's mask: the map of that generation read at that height.
    bool maskValid = false;
    uint64_t maskGeneration = 0;
    float maskHeight = 0.0f;
    uint64_t rangeGeneration = 0;  // the map's the depth range was filled from (0: none)
};

struct PlanOptions {
    bool shadows = false;  // the driver has a shadow map and the quality setting wants it
    RenderPath path;       // less what the driver cannot draw into
};

struct FramePlan {
    LightBox light;
    float normalOffset = 0.0f;  // how far lookups step off a surface along its normal
    bool sky = false;
    bool anyShadow = false;       // something in the light's box casts a shadow
    bool redrawShadows = false;   // the shadow pass runs (else the map is kept)
    bool fillGroundMask = false;  // at groundMaskHeight, before the opaque pass
    float groundMaskHeight = 0.0f;
    bool fillRange = false;  // the map's depth range, before the opaque pass
    bool anyClear = false;   // the translucent pass runs
    // Casters (for the shadow pass); opaque near to far and translucent far to near, each
    // in its group.
    MeshGroups shadowGroups, opaqueGroups, clearGroups;
    int groundInstances = 0;  // meshes shaded from the ground's mask
    int rangeInstances = 0;   // sunward faces shaded from the depth range first

    // Scratch kept between plans for its storage.
    struct Seen {
        float distance;
        float centreDistance;
        const SceneItem* item;
        bool inLightBox;
    };
    std::vector<Seen> opaque, clear;
};

// Plans one camera pass over the frame's meshes. `plan` is filled afresh (its storage is
// reused); `cache` is brought up to what the executor holds once the plan is drawn.
void planCamera(const std::vector<SceneItem>& items, const CameraView& camera,
                const PlanOptions& options, ShadowCache& cache, FramePlan& plan);

// The order the groups draw in, every group once: boxes without windows and round things,
// then walls with windows, then the ground; within each, the surfaces without lookups first
// and the depth range before the filter.
const std::array<int, kGroupCount>& drawOrder();

}  // namespace engine::render
