// Private to the renderer: GL objects, per-frame scratch and the passes.
#pragma once

#include <array>
#include <glm/glm.hpp>
#include <vector>

#include "platform/render.h"
#include "platform/render/atlas.h"
#include "platform/render/font.h"
#include "platform/render/gl.h"

namespace engine {

class ParticleEffect;
class UiSystem;

namespace render {

// One mesh instance as the GPU reads it (locations 2..8 of the mesh programs).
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

// A camera-facing sprite: a particle or the glow around a small light.
struct Sprite3D {
    glm::vec4 centreSize;  // xyz, edge in metres
    glm::vec4 colour;      // display rgba
    glm::vec4 params;      // roll (radians), cell, additive 0..1, unused
};

// The pieces of the UI vertex stream.
struct UiVertex {
    glm::vec2 position;
    glm::vec2 uv;
    glm::vec2 local;
    uint8_t colour[4];
    uint8_t colour2[4];
    glm::vec4 extra;  // mode (0 sprite, 1 text, 2 radial), then mode's values
};

// What the ad simulator shows over everything, laid out for a screen.
struct AdLayout {
    bool banner = false;
    UiRect bannerRect;
    bool fullScreen = false;
    bool rewarded = false;
    UiRect closeButton;
    UiRect panel;
};
AdLayout adLayout(const AdService& ads, glm::ivec2 screen);

}  // namespace render

struct Renderer::Impl {
    explicit Impl(World& w) : world(w) {}
    ~Impl();
    bool init(Renderer::GetProc getProc, std::string& error);
    // The steps of init: programs, meshes, vertex streams, the shadow map, textures.
    bool compilePrograms(std::string& error);
    void createMeshes();
    void createSpriteQuad();
    void createUiStream();
    void createShadowMap();
    void createGroundMask();
    void createShadowRange();
    void createSpriteTexture();
    void createFontTexture();
    void drawFrame(int width, int height);

    // Passes.
    void collectScene();
    const glm::mat4& worldMatrix(Object o);
    void drawCamera(const Camera& camera, int width, int height);
    void drawBackdrop(int width, int height);
    // Draws each non-empty group from the instance buffer at `offset` (advanced); the
    // shadow pass keeps the bound program, the colour passes pick each group's.
    void drawMeshes(const render::MeshGroups& groups, size_t& offset, bool shadowPass);
    // Fills the ground's shadow mask from the shadow map for ground at `groundHeight`, then
    // returns to the camera's target of `width` x `height`.
    void drawGroundMask(float groundHeight, int width, int height);
    // Fills the shadow map's depth range per block, then returns to the camera's target.
    void drawShadowRange(int width, int height);
    // The two passes above: `program` over the whole of `fbo` (`size` a side) with the shadow
    // map on unit 2, `read` setting up that read before the draw and undoing it after.
    template <class Read>
    void drawFromShadowMap(GLuint fbo, int size, GLuint program, Read&& read, int width,
                           int height);
    void setMeshUniforms(GLuint program, const glm::mat4& viewProj, glm::vec3 eye,
                         float normalOffset);
    void drawSky(const glm::mat4& view, float fovY, float aspect);
    void drawSprites(const glm::mat4& viewProj, const glm::mat4& view);
    void drawUi(int width, int height);
    void countDraw() { ++stats.drawCalls; }

    // UI helpers.
    void rotateUi(size_t first, glm::vec2 centre, float degrees);
    void uiQuad(const UiRect& r, glm::vec2 uv0, glm::vec2 uv1, glm::vec4 colour, glm::vec4 extra,
                glm::vec2 local0 = {0, 0}, glm::vec2 local1 = {1, 1},
                glm::vec4 colour2 = {0, 0, 0, 0});
    void uiImage(const UiRect& rect, const std::string& sprite, glm::vec4 colour, float fill,
                 int method, int origin, bool clockwise);
    void uiText(const UiRect& rect, const std::string& text, float linePixels, TextAlign align,
                bool bold, glm::vec4 colour, bool outline, glm::vec4 outlineColour);
    void uiAds(int width, int height);
    void uiStoreNotice(int width, int height);

    World& world;
    gl::Api gl;
    RenderStats stats;
    int lastWidth = 0, lastHeight = 0;

    GLuint presentProgram = 0;
    // The lit surfaces by surface number (see kSurfaceCount).
    std::array<GLuint, render::kSurfaceCount> surfacePrograms{};
    GLuint shadowProgram = 0, skyProgram = 0, spriteProgram = 0, uiProgram = 0;
    struct ShapeMesh {
        GLuint vao = 0, vbo = 0, ebo = 0;
        int indexCount = 0;
        float radius = 1;
    };
    std::array<ShapeMesh, render::kMeshCount> shapes{};
    GLuint instanceVbo = 0;
    size_t instanceCapacity = 0;
    GLuint emptyVao = 0;
    GLuint spriteVao = 0, spriteCornerVbo = 0, spriteInstanceVbo = 0;
    size_t spriteCapacity = 0;
    GLuint uiVao = 0, uiVbo = 0;
    size_t uiCapacity = 0;
    GLuint shadowFbo = 0, shadowTexture = 0;
    GLuint groundMaskProgram = 0, groundMaskFbo = 0, groundMaskTexture = 0;
    GLuint shadowRangeProgram = 0, shadowRangeFbo = 0, shadowRangeTexture = 0;
    GLuint spriteTexture = 0, fontTexture = 0;

    render::SpriteAtlas atlas;
    render::FontAtlas font;
    bool fontReady = false;
    float uiScale = 1.0f;  // screen pixels per reference unit while the UI is drawn

    // Per frame.
    std::vector<render::SceneItem> items;
    std::vector<const Camera*> cameras;  // live, in hierarchy order
    std::vector<const ParticleEffect*> effects;
    std::vector<render::Sprite3D> glows;
    render::MeshGroups shadowGroups, opaqueGroups, clearGroups;
    std::vector<render::InstanceData> upload;
    std::vector<render::Sprite3D> sprites;
    std::vector<render::UiVertex> uiVertices;
    glm::mat4 shadowMatrix{1.0f};
    bool shadowsOn = false;
    // What the shadow map holds: the light's view and the casters drawn into it. A pass
    // that would draw the same again keeps the map as it is.
    struct ShadowContents {
        bool valid = false;
        glm::mat4 lightViewProj{1.0f};
        std::array<size_t, render::kGroupCount> counts{};
        std::vector<render::InstanceData> casters;
        int triangles = 0;
        uint64_t generation = 0;  // counts the times the map was drawn
    } shadowMap;
    // What the ground's shadow mask holds: the map of that generation read at the ground's
    // height (less the lookups' normal offset). Filled while the map is kept, so a map drawn
    // again every frame costs no more than before.
    struct GroundMaskContents {
        bool valid = false;
        uint64_t generation = 0;
        float height = 0.0f;
    } groundMask;
    // The map's generation the depth range was filled from (0: none yet).
    uint64_t shadowRangeGeneration = 0;
    // World poses worked out this frame, by object index.
    uint64_t frameNumber = 0;
    std::vector<uint64_t> poseFrame;
    std::vector<glm::mat4> poses;

    // The world drawn below the screen's resolution: into this framebuffer, then scaled up.
    RenderQuality quality;
    GLuint sceneFbo = 0, sceneColor = 0, sceneDepth = 0;
    int sceneWidth = 0, sceneHeight = 0;
    GLuint targetFbo = 0;  // where camera passes draw: the screen or sceneFbo
    bool prepareScaledTarget(int width, int height);
    void releaseScaledTarget();
};

}  // namespace engine
