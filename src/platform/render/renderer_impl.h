// Private to the renderer: GL objects, per-frame scratch and the passes.
#pragma once

#include <array>
#include <glm/glm.hpp>
#include <vector>

#include "platform/render.h"
#include "platform/render/atlas.h"
#include "platform/render/font.h"
#include "platform/render/frame_plan.h"
#include "platform/render/gl.h"

namespace engine {

class ParticleEffect;
class UiSystem;

namespace render {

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
    // Plans the camera's pass, then draws the plan.
    void drawCamera(const Camera& camera, int width, int height);
    void drawBackdrop(int width, int height);
    // The executor's steps, in order: the fills from a kept shadow map, the instances'
    // upload, the shadow pass, the opaque meshes, and the translucent ones after the sky and
    // sprites.
    void drawShadowFills(const render::FramePlan& plan, int width, int height);
    void uploadInstances(const render::FramePlan& plan);
    void drawShadowPass(const render::FramePlan& plan, size_t& offset, int width, int height);
    void drawOpaque(const render::FramePlan& plan, const render::CameraView& view, size_t& offset);
    void drawTranslucent(const render::FramePlan& plan, size_t& offset);
    // Draws each non-empty group from the instance buffer at `offset` (advanced); the
    // shadow pass keeps the bound program, the colour passes pick each group's.
    void drawMeshes(const render::MeshGroups& groups, size_t& offset, bool shadowPass);
    // Fills the ground's shadow mask from the shadow map for ground at `groundHeight`, then
    // returns to the camera's target of `width` x `height`.
    void drawGroundMask(const glm::mat4& shadowMatrix, float groundHeight, int width, int height);
    // Fills the shadow map's depth range per block, then returns to the camera's target.
    void drawShadowRange(int width, int height);
    // The two passes above: `program` over the whole of `fbo` (`size` a side) with the shadow
    // map on unit 2, `read` setting up that read before the draw and undoing it after.
    template <class Read>
    void drawFromShadowMap(GLuint fbo, int size, GLuint program, Read&& read, int width,
                           int height);
    void setMeshUniforms(GLuint program, const render::FramePlan& plan,
                         const render::CameraView& view);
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
    gl::StreamBuffer instanceStream;
    GLuint emptyVao = 0;
    GLuint spriteVao = 0, spriteCornerVbo = 0;
    gl::StreamBuffer spriteStream;
    GLuint uiVao = 0;
    gl::StreamBuffer uiStream;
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
    std::vector<render::InstanceData> upload;
    std::vector<render::Sprite3D> sprites;
    std::vector<render::UiVertex> uiVertices;
    // How this driver's class of device shades shadows, less what it cannot draw into.
    render::RenderPath path;
    bool shadowsOn = false;  // the driver can draw the shadow map
    render::FramePlan plan;
    render::ShadowCache shadowCache;
    int shadowMapTriangles = 0;  // drawn into the map as it stands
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
