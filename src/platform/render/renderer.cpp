// The frame: every live camera in depth order (shadows, opaque meshes by shape, the sky,
// sprites, translucent meshes), then the UI and the ad simulator on top.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/math.h"
#include "platform/particles.h"
#include "platform/render/lighting.h"
#include "platform/render/meshes.h"
#include "platform/render/renderer_impl.h"
#include "platform/render/shader.h"
#include "platform/render/shaders.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace engine {

using render::InstanceData;
using render::SceneItem;
using render::Sprite3D;

namespace {

constexpr int kCellSoft = static_cast<int>(ParticleShape::Soft);
// Flat things whose tops lie this close to the ground's height are shaded as ground.
constexpr float kGroundTolerance = 0.25f;

struct Frustum {
    glm::vec4 planes[6];
    explicit Frustum(const glm::mat4& m) {
        auto row = [&](int i) { return glm::vec4(m[0][i], m[1][i], m[2][i], m[3][i]); };
        planes[0] = row(3) + row(0);
        planes[1] = row(3) - row(0);
        planes[2] = row(3) + row(1);
        planes[3] = row(3) - row(1);
        planes[4] = row(3) + row(2);
        planes[5] = row(3) - row(2);
        for (auto& p : planes) p /= std::max(glm::length(glm::vec3(p)), 1e-9f);
    }
    bool sees(glm::vec3 c, float r) const {
        for (const auto& p : planes)
            if (glm::dot(glm::vec3(p), c) + p.w < -r) return false;
        return true;
    }
};

glm::mat4 trs(glm::vec3 p, glm::quat q, glm::vec3 s) {
    glm::mat3 r = glm::mat3_cast(q);
    glm::mat4 m(1.0f);
    m[0] = glm::vec4(r[0] * s.x, 0.0f);
    m[1] = glm::vec4(r[1] * s.y, 0.0f);
    m[2] = glm::vec4(r[2] * s.z, 0.0f);
    m[3] = glm::vec4(p, 1.0f);
    return m;
}

float pulseAt(float rate, float phase, double time) {
    if (rate <= 0.0f) return 1.0f;
    float s = std::sin(6.2831853f * static_cast<float>(std::fmod(rate * time + phase, 1.0)));
    float t = std::clamp((s + 0.4f) / 0.8f, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// sRGB to linear by a close polynomial (thousands of colours a frame; pow is dear).
glm::vec3 srgbToLinear(glm::vec3 c) {
    c = glm::clamp(c, glm::vec3(0.0f), glm::vec3(4.0f));
    return c * (c * (c * 0.305306011f + 0.682171111f) + 0.012522878f);
}

void uniformMatrix(const gl::Api& gl, GLuint program, const char* name, const glm::mat4& m) {
    gl.UniformMatrix4fv(gl.GetUniformLocation(program, name), 1, GL_FALSE, glm::value_ptr(m));
}
void uniform3(const gl::Api& gl, GLuint program, const char* name, glm::vec3 v) {
    gl.Uniform3f(gl.GetUniformLocation(program, name), v.x, v.y, v.z);
}

}  // namespace

// ------------------------------------------------------------------ set-up

std::unique_ptr<Renderer> Renderer::create(World& world, GetProc getProc, std::string& error) {
    auto impl = std::make_unique<Impl>(world);
    if (!impl->init(getProc, error)) return nullptr;
    return std::unique_ptr<Renderer>(new Renderer(std::move(impl)));
}

Renderer::Renderer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Renderer::~Renderer() = default;

void Renderer::drawFrame(int width, int height) {
    impl_->drawFrame(width, height);
}
const RenderStats& Renderer::stats() const {
    return impl_->stats;
}
void Renderer::setQuality(const RenderQuality& quality) {
    impl_->quality = quality;
    impl_->quality.scale = std::clamp(quality.scale, 0.25f, 1.0f);
}
const RenderQuality& Renderer::quality() const {
    return impl_->quality;
}
std::string Renderer::driverDescription() const {
    return impl_->gl.describe();
}
void Renderer::finish() {
    impl_->gl.Finish();
}

bool Renderer::Impl::init(Renderer::GetProc getProc, std::string& error) {
    if (!gl.load(getProc, error)) return false;
    if (gl.version() < 33) {
        error = fmt::format("OpenGL 3.3 is needed; the driver offers {}", gl.describe());
        return false;
    }
    if (!compilePrograms(error)) return false;
    createMeshes();
    createSpriteQuad();
    createUiStream();
    createShadowMap();
    createGroundMask();
    createShadowRange();
    createSpriteTexture();
    createFontTexture();
    if (GLenum e = gl.GetError(); e != GL_NO_ERROR) {
        error = fmt::format("the renderer could not set up its GL objects (GL error 0x{:x})", e);
        return false;
    }
    return true;
}

bool Renderer::Impl::compilePrograms(std::string& error) {
    struct Source {
        GLuint* program;
        const char* name;
        std::string vs, fs;
    };
    using render::shaders::meshFragment;
    using render::shaders::meshVertex;
    using Lookup = render::shaders::ShadowLookup;
    Source sources[] = {
        {&surfacePrograms[0], "mesh", meshVertex(false), meshFragment(false, Lookup::None)},
        {&surfacePrograms[1], "mesh with windows", meshVertex(true),
         meshFragment(true, Lookup::None)},
        {&surfacePrograms[2], "shadowed mesh", meshVertex(false), meshFragment(false, Lookup::Map)},
        {&surfacePrograms[3], "shadowed mesh with windows", meshVertex(true),
         meshFragment(true, Lookup::Map)},
        {&surfacePrograms[4], "ground", meshVertex(false), meshFragment(false, Lookup::GroundMask)},
        {&surfacePrograms[5], "ground with windows", meshVertex(true),
         meshFragment(true, Lookup::GroundMask)},
        {&surfacePrograms[6], "mesh by shadow range", meshVertex(false),
         meshFragment(false, Lookup::MapRange)},
        {&surfacePrograms[7], "mesh with windows by shadow range", meshVertex(true),
         meshFragment(true, Lookup::MapRange)},
        {&surfacePrograms[8], "burnt mesh", meshVertex(false),
         meshFragment(false, Lookup::None, true)},
        {&surfacePrograms[9], "burnt mesh with windows", meshVertex(true),
         meshFragment(true, Lookup::None, true)},
        {&surfacePrograms[10], "shadowed burnt mesh", meshVertex(false),
         meshFragment(false, Lookup::Map, true)},
        {&surfacePrograms[11], "shadowed burnt mesh with windows", meshVertex(true),
         meshFragment(true, Lookup::Map, true)},
        {&shadowRangeProgram, "shadow range", render::shaders::presentVertex(),
         render::shaders::shadowRangeFragment()},
        {&groundMaskProgram, "ground shadow mask", render::shaders::presentVertex(),
         render::shaders::groundMaskFragment()},
        {&shadowProgram, "shadow", render::shaders::shadowVertex(),
         render::shaders::shadowFragment()},
        {&skyProgram, "sky", render::shaders::skyVertex(), render::shaders::skyFragment()},
        {&spriteProgram, "sprite", render::shaders::particleVertex(),
         render::shaders::particleFragment()},
        {&uiProgram, "ui", render::shaders::uiVertex(), render::shaders::uiFragment()},
        {&presentProgram, "present", render::shaders::presentVertex(),
         render::shaders::presentFragment()},
    };
    for (auto& s : sources) {
        *s.program = gl::compileProgram(gl, s.name, s.vs, s.fs, error);
        if (!*s.program) return false;
    }
    return true;
}

// The built-in shapes, near and coarse, each with its own vertex array; the per-instance
// attributes come from the shared instance buffer.
void Renderer::Impl::createMeshes() {
    gl.GenBuffers(1, &instanceVbo);
    for (int i = 0; i < render::kMeshCount; ++i) {
        auto& mesh = shapes[static_cast<size_t>(i)];
        auto mesh16 = render::indexed(
            render::buildShape(static_cast<Shape>(i % kShapeCount), i >= kShapeCount));
        const auto& verts = mesh16.vertices;
        mesh.indexCount = static_cast<int>(mesh16.indices.size());
        mesh.radius = render::boundingRadius(static_cast<Shape>(i % kShapeCount));
        gl.GenVertexArrays(1, &mesh.vao);
        gl.BindVertexArray(mesh.vao);
        gl.GenBuffers(1, &mesh.vbo);
        gl.BindBuffer(GL_ARRAY_BUFFER, mesh.vbo);
        gl.BufferData(GL_ARRAY_BUFFER,
                      static_cast<GLsizeiptr>(verts.size() * sizeof(render::MeshVertex)),
                      verts.data(), GL_STATIC_DRAW);
        gl.GenBuffers(1, &mesh.ebo);
        gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.ebo);
        gl.BufferData(GL_ELEMENT_ARRAY_BUFFER,
                      static_cast<GLsizeiptr>(mesh16.indices.size() * sizeof(uint16_t)),
                      mesh16.indices.data(), GL_STATIC_DRAW);
        gl.EnableVertexAttribArray(render::shaders::kLocPosition);
        gl.VertexAttribPointer(render::shaders::kLocPosition, 3, GL_FLOAT, GL_FALSE,
                               sizeof(render::MeshVertex), nullptr);
        gl.EnableVertexAttribArray(render::shaders::kLocNormal);
        gl.VertexAttribPointer(render::shaders::kLocNormal, 3, GL_FLOAT, GL_FALSE,
                               sizeof(render::MeshVertex),
                               reinterpret_cast<const void*>(sizeof(glm::vec3)));
        for (GLuint loc = render::shaders::kLocModel; loc <= render::shaders::kLocFaces; ++loc) {
            gl.EnableVertexAttribArray(loc);
            gl.VertexAttribDivisor(loc, 1);
        }
    }
    gl.GenVertexArrays(1, &emptyVao);
}

// Sprites: a unit quad of corners plus per-sprite instances.
void Renderer::Impl::createSpriteQuad() {
    const float corners[] = {-0.5f, -0.5f, 0.5f, -0.5f, 0.5f,  0.5f,
                             -0.5f, -0.5f, 0.5f, 0.5f,  -0.5f, 0.5f};
    gl.GenVertexArrays(1, &spriteVao);
    gl.BindVertexArray(spriteVao);
    gl.GenBuffers(1, &spriteCornerVbo);
    gl.BindBuffer(GL_ARRAY_BUFFER, spriteCornerVbo);
    gl.BufferData(GL_ARRAY_BUFFER, sizeof(corners), corners, GL_STATIC_DRAW);
    gl.EnableVertexAttribArray(0);
    gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    gl.GenBuffers(1, &spriteInstanceVbo);
    gl.BindBuffer(GL_ARRAY_BUFFER, spriteInstanceVbo);
    for (GLuint loc = 1; loc <= 3; ++loc) {
        gl.EnableVertexAttribArray(loc);
        gl.VertexAttribDivisor(loc, 1);
        gl.VertexAttribPointer(loc, 4, GL_FLOAT, GL_FALSE, sizeof(Sprite3D),
                               reinterpret_cast<const void*>((loc - 1) * sizeof(glm::vec4)));
    }
}

// The UI vertex stream, one attribute per UiVertex field.
void Renderer::Impl::createUiStream() {
    gl.GenVertexArrays(1, &uiVao);
    gl.BindVertexArray(uiVao);
    gl.GenBuffers(1, &uiVbo);
    gl.BindBuffer(GL_ARRAY_BUFFER, uiVbo);
    struct Attribute {
        GLint size;
        GLenum type;
        GLboolean normalised;
        size_t offset;
    };
    const Attribute attributes[] = {
        {2, GL_FLOAT, GL_FALSE, offsetof(render::UiVertex, position)},
        {2, GL_FLOAT, GL_FALSE, offsetof(render::UiVertex, uv)},
        {2, GL_FLOAT, GL_FALSE, offsetof(render::UiVertex, local)},
        {4, GL_UNSIGNED_BYTE, GL_TRUE, offsetof(render::UiVertex, colour)},
        {4, GL_UNSIGNED_BYTE, GL_TRUE, offsetof(render::UiVertex, colour2)},
        {4, GL_FLOAT, GL_FALSE, offsetof(render::UiVertex, extra)},
    };
    const auto stride = static_cast<GLsizei>(sizeof(render::UiVertex));
    GLuint loc = 0;
    for (const Attribute& a : attributes) {
        gl.EnableVertexAttribArray(loc);
        gl.VertexAttribPointer(loc, a.size, a.type, a.normalised, stride,
                               reinterpret_cast<const void*>(a.offset));
        ++loc;
    }
    gl.BindVertexArray(0);
}

namespace {

// The bound 2D texture is read with `minFilter` when shrunk and `magFilter` when grown,
// clamped at its edges.
void filterClamped(const gl::Api& gl, GLint minFilter, GLint magFilter = GL_LINEAR) {
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// A framebuffer drawing into `texture`, or 0 where the driver cannot draw into it.
GLuint colourTarget(const gl::Api& gl, GLuint texture) {
    GLuint fbo = 0;
    gl.GenFramebuffers(1, &fbo);
    gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    GLenum colour = GL_COLOR_ATTACHMENT0;
    gl.DrawBuffers(1, &colour);
    if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        gl.DeleteFramebuffers(1, &fbo);
        fbo = 0;
    }
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    return fbo;
}

}  // namespace

// Shadow map: depth compared in the sampler, filtered for soft edges.
void Renderer::Impl::createShadowMap() {
    gl.GenTextures(1, &shadowTexture);
    gl.BindTexture(GL_TEXTURE_2D, shadowTexture);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, render::kShadowMapSize,
                  render::kShadowMapSize, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    filterClamped(gl, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    gl.GenFramebuffers(1, &shadowFbo);
    gl.BindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTexture, 0);
    GLenum none = GL_NONE;
    gl.DrawBuffers(1, &none);
    gl.ReadBuffer(GL_NONE);
    shadowsOn = gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
}

// The ground's shadow mask on the shadow map's grid: eight bits for each of a texel's four
// corners, read unfiltered (the ground blends the four itself).
void Renderer::Impl::createGroundMask() {
    if (!shadowsOn) return;
    gl.GenTextures(1, &groundMaskTexture);
    gl.BindTexture(GL_TEXTURE_2D, groundMaskTexture);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, render::kShadowMapSize, render::kShadowMapSize, 0,
                  GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    filterClamped(gl, GL_NEAREST, GL_NEAREST);
    // Without a mask the ground reads the shadow map like everything else.
    groundMaskFbo = colourTarget(gl, groundMaskTexture);
    gl.BindTexture(GL_TEXTURE_2D, 0);
}

// The shadow map's depth range: per block of texels, the least and greatest depth its shadow
// filter can read, sixteen bits each in two bytes of a colour every GL ES 3 driver draws
// into, read unfiltered.
void Renderer::Impl::createShadowRange() {
    if (!shadowsOn) return;
    const int cells = render::kShadowMapSize / render::kShadowRangeBlock;
    gl.GenTextures(1, &shadowRangeTexture);
    gl.BindTexture(GL_TEXTURE_2D, shadowRangeTexture);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, cells, cells, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    filterClamped(gl, GL_NEAREST, GL_NEAREST);
    // Without it every sunlit face reads the map with the filter.
    shadowRangeFbo = colourTarget(gl, shadowRangeTexture);
    gl.BindTexture(GL_TEXTURE_2D, 0);
}

// Sprites drawn by the game's painters, mipmapped for small icons.
void Renderer::Impl::createSpriteTexture() {
    atlas = render::buildSpriteAtlas(world.assets());
    gl.GenTextures(1, &spriteTexture);
    gl.BindTexture(GL_TEXTURE_2D, spriteTexture);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, atlas.image.width, atlas.image.height, 0, GL_RGBA,
                  GL_UNSIGNED_BYTE, atlas.image.pixels.data());
    gl.GenerateMipmap(GL_TEXTURE_2D);
    filterClamped(gl, GL_LINEAR_MIPMAP_LINEAR);
    atlas.image.pixels = {};
}

void Renderer::Impl::createFontTexture() {
    std::string fontError;
    fontReady =
        font.load(render::FontAtlas::defaultRegular(), render::FontAtlas::defaultBold(), fontError);
    if (!fontReady) world.log().line("text is not drawn: " + fontError);
    gl.GenTextures(1, &fontTexture);
    gl.BindTexture(GL_TEXTURE_2D, fontTexture);
    if (fontReady)
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_R8, font.width(), font.height(), 0, GL_RED,
                      GL_UNSIGNED_BYTE, font.pixels().data());
    filterClamped(gl, GL_LINEAR);
    gl.BindTexture(GL_TEXTURE_2D, 0);
}

Renderer::Impl::~Impl() {
    if (!gl.DeleteProgram) return;
    if (presentProgram) gl.DeleteProgram(presentProgram);
    for (GLuint p : surfacePrograms)
        if (p) gl.DeleteProgram(p);
    for (GLuint p : {shadowProgram, skyProgram, spriteProgram, uiProgram, groundMaskProgram,
                     shadowRangeProgram})
        if (p) gl.DeleteProgram(p);
    for (auto& s : shapes) {
        if (s.vao) gl.DeleteVertexArrays(1, &s.vao);
        if (s.vbo) gl.DeleteBuffers(1, &s.vbo);
        if (s.ebo) gl.DeleteBuffers(1, &s.ebo);
    }
    GLuint buffers[] = {instanceVbo, spriteCornerVbo, spriteInstanceVbo, uiVbo};
    gl.DeleteBuffers(4, buffers);
    GLuint arrays[] = {emptyVao, spriteVao, uiVao};
    gl.DeleteVertexArrays(3, arrays);
    GLuint textures[] = {shadowTexture, spriteTexture, fontTexture, groundMaskTexture,
                         shadowRangeTexture};
    gl.DeleteTextures(5, textures);
    if (shadowFbo) gl.DeleteFramebuffers(1, &shadowFbo);
    if (groundMaskFbo) gl.DeleteFramebuffers(1, &groundMaskFbo);
    if (shadowRangeFbo) gl.DeleteFramebuffers(1, &shadowRangeFbo);
    releaseScaledTarget();
}

// ------------------------------------------------------------------ the frame

void Renderer::Impl::drawFrame(int width, int height) {
    stats = {};
    lastWidth = std::max(width, 1);
    lastHeight = std::max(height, 1);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.Viewport(0, 0, lastWidth, lastHeight);
    gl.Disable(GL_SCISSOR_TEST);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.DepthMask(GL_TRUE);
    gl.ClearColor(0.05f, 0.06f, 0.10f, 1.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    collectScene();
    // Lower depth first; equal depths keep hierarchy order.
    std::stable_sort(cameras.begin(), cameras.end(),
                     [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
    int width3d = lastWidth, height3d = lastHeight;
    targetFbo = 0;
    if (quality.scale < 1.0f) {
        width3d = std::max(
            1, static_cast<int>(std::lround(static_cast<float>(lastWidth) * quality.scale)));
        height3d = std::max(
            1, static_cast<int>(std::lround(static_cast<float>(lastHeight) * quality.scale)));
        if (prepareScaledTarget(width3d, height3d)) {
            targetFbo = sceneFbo;
            gl.BindFramebuffer(GL_FRAMEBUFFER, sceneFbo);
            gl.Viewport(0, 0, width3d, height3d);
            gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        } else {
            width3d = lastWidth;
            height3d = lastHeight;
        }
    }
    if (cameras.empty()) drawBackdrop(width3d, height3d);
    for (const Camera* c : cameras) drawCamera(*c, width3d, height3d);
    stats.cameras = static_cast<int>(cameras.size());
    if (targetFbo) {
        // Stretched over the screen by one triangle (a blit cannot fill a multisampled
        // screen).
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.Viewport(0, 0, lastWidth, lastHeight);
        gl.Disable(GL_DEPTH_TEST);
        gl.Disable(GL_BLEND);
        gl.Disable(GL_CULL_FACE);
        gl.UseProgram(presentProgram);
        gl.ActiveTexture(GL_TEXTURE0);
        gl.BindTexture(GL_TEXTURE_2D, sceneColor);
        gl.Uniform1i(gl.GetUniformLocation(presentProgram, "uScene"), 0);
        gl.BindVertexArray(emptyVao);
        gl.DrawArrays(GL_TRIANGLES, 0, 3);
        countDraw();
        gl.BindTexture(GL_TEXTURE_2D, 0);
        targetFbo = 0;
    }
    drawUi(lastWidth, lastHeight);
    gl.BindVertexArray(0);
}

bool Renderer::Impl::prepareScaledTarget(int width, int height) {
    if (sceneFbo && width == sceneWidth && height == sceneHeight) return true;
    releaseScaledTarget();
    gl.GenTextures(1, &sceneColor);
    gl.BindTexture(GL_TEXTURE_2D, sceneColor);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.GenTextures(1, &sceneDepth);
    gl.BindTexture(GL_TEXTURE_2D, sceneDepth);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, width, height, 0, GL_DEPTH_COMPONENT,
                  GL_UNSIGNED_INT, nullptr);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.BindTexture(GL_TEXTURE_2D, 0);
    gl.GenFramebuffers(1, &sceneFbo);
    gl.BindFramebuffer(GL_FRAMEBUFFER, sceneFbo);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, sceneColor, 0);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, sceneDepth, 0);
    bool ok = gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!ok) {
        releaseScaledTarget();
        return false;
    }
    sceneWidth = width;
    sceneHeight = height;
    return true;
}

void Renderer::Impl::releaseScaledTarget() {
    if (sceneFbo) gl.DeleteFramebuffers(1, &sceneFbo);
    GLuint textures[] = {sceneColor, sceneDepth};
    for (GLuint t : textures)
        if (t) gl.DeleteTextures(1, &t);
    sceneFbo = sceneColor = sceneDepth = 0;
    sceneWidth = sceneHeight = 0;
}

// The world pose of an object, each object's worked out once a frame (parents are shared by
// many parts).
const glm::mat4& Renderer::Impl::worldMatrix(Object o) {
    const size_t i = o.id().index;
    if (i >= poseFrame.size()) {
        poseFrame.resize(std::max(i + 1, poseFrame.size() * 2), 0);
        poses.resize(poseFrame.size());
    }
    if (poseFrame[i] == frameNumber) return poses[i];
    Object parent = o.parent();
    glm::mat4 local = trs(o.localPosition(), o.localRotation(), o.localScale());
    // Worked out before taking the slot: the parent's pose may grow the vectors.
    glm::mat4 m = parent ? worldMatrix(parent) * local : local;
    poseFrame[i] = frameNumber;
    poses[i] = m;
    return poses[i];
}

// What this frame draws, from the world's live sets: every live mesh, camera and particle
// effect, in hierarchy order. Inactive objects cost nothing here.
void Renderer::Impl::collectScene() {
    items.clear();
    cameras.clear();
    effects.clear();
    glows.clear();
    ++frameNumber;
    const Registry& registry = world.registry();
    const double time = world.time().time;

    if (const ClassInfo* cameraInfo = registry.of<Camera>())
        for (Component* c : world.liveInstances(*cameraInfo))
            cameras.push_back(static_cast<const Camera*>(c));
    if (const ClassInfo* effectInfo = registry.of<ParticleEffect>())
        for (Component* c : world.liveInstances(*effectInfo))
            effects.push_back(static_cast<const ParticleEffect*>(c));
    const ClassInfo* meshInfo = registry.of<MeshRenderer>();
    if (!meshInfo) return;
    for (Component* c : world.liveInstances(*meshInfo)) {
        const auto& mr = static_cast<const MeshRenderer&>(*c);
        Object o = mr.object();
        const glm::mat4 m = worldMatrix(o);
        SceneItem item;
        item.shape = mr.shapeKind();
        item.data.model = m;
        item.data.colour = glm::vec4(srgbToLinear(glm::vec3(mr.colour)), mr.colour.a);
        float strength = mr.burnt ? 0.0f : mr.emissionStrength;
        item.data.emission = glm::vec4(srgbToLinear(glm::vec3(mr.emission)) * strength, mr.pulse);
        item.data.params = glm::vec4(mr.pulsePhase, mr.windowBands, mr.burnt ? 1.0f : 0.0f,
                                     static_cast<float>(o.id().index % 997u));
        item.data.faces = glm::vec4(0.0f);
        item.centre = glm::vec3(m[3]);
        float ex = glm::length(glm::vec3(m[0])), ey = glm::length(glm::vec3(m[1])),
              ez = glm::length(glm::vec3(m[2]));
        item.radius = shapes[static_cast<size_t>(item.shape)].radius * std::max({ex, ey, ez});
        item.breadth = std::max(std::min(ex, ey), std::min(std::max(ex, ey), ez));
        item.transparent = mr.colour.a < 0.999f;
        float height = std::abs(m[0].y) + std::abs(m[1].y) + std::abs(m[2].y);
        item.castsShadow = item.shape != Shape::Plane && height > 0.35f;
        // A plane has no thickness along its own y.
        item.top =
            item.centre.y +
            0.5f * (item.shape == Shape::Plane ? std::abs(m[0].y) + std::abs(m[2].y) : height);
        items.push_back(item);
        // Small bright lights (light bars, nav lights) get a halo.
        if (strength >= 0.8f && item.radius < 1.2f && mr.windowBands <= 0.0f) {
            float p = pulseAt(mr.pulse, mr.pulsePhase, time);
            if (p > 0.02f) {
                Sprite3D g;
                g.centreSize = glm::vec4(item.centre, item.radius * 3.5f + 0.6f);
                g.colour =
                    glm::vec4(glm::vec3(mr.emission), std::clamp(strength / 4.0f, 0.25f, 0.8f) * p);
                g.params = glm::vec4(0.0f, kCellSoft, 1.0f, 0.0f);
                glows.push_back(g);
            }
        }
    }
}

void Renderer::Impl::drawBackdrop(int width, int height) {
    // No camera (a menu over nothing): the evening sky, looking a little up.
    gl.Clear(GL_DEPTH_BUFFER_BIT);
    glm::mat4 view = glm::inverse(glm::mat4_cast(eulerToQuat({-8.0f, 0.0f, 0.0f})));
    drawSky(view, 60.0f, static_cast<float>(width) / static_cast<float>(height));
}

void Renderer::Impl::drawCamera(const Camera& camera, int width, int height) {
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    const glm::mat4 view = camera.viewMatrix();
    const glm::mat4 proj = camera.projectionMatrix(aspect);
    const glm::mat4 viewProj = proj * view;
    const glm::vec3 eye = camera.object().position();
    const glm::vec3 forward = camera.object().forward();
    const bool sky = camera.clearsSky();
    gl.Clear(GL_DEPTH_BUFFER_BIT);

    // Shadow box: a square around the stretch of city ahead of the camera, snapped to whole
    // texels so edges do not crawl as the camera moves.
    const float span = std::clamp(render::kShadowSpan + 2.8f * std::max(eye.y, 0.0f),
                                  render::kShadowSpan, render::kShadowSpanMax);
    const float half = span * 0.5f;
    const glm::vec3 focus = eye + forward * (half * 0.7f);
    const glm::mat4 lightRot =
        glm::lookAt(glm::vec3(0.0f), -render::kSunDirection, glm::vec3(0, 1, 0));
    glm::vec3 f = glm::vec3(lightRot * glm::vec4(focus, 1.0f));
    const float texel = span / static_cast<float>(render::kShadowMapSize);
    f.x = std::floor(f.x / texel) * texel;
    f.y = std::floor(f.y / texel) * texel;
    const float reach = 600.0f;
    const glm::mat4 lightView =
        glm::translate(glm::mat4(1.0f), glm::vec3(-f.x, -f.y, -f.z - reach)) * lightRot;
    const glm::mat4 lightProj = glm::ortho(-half, half, -half, half, 1.0f, reach * 2.0f);
    const glm::mat4 lightViewProj = lightProj * lightView;
    const glm::mat4 bias = glm::translate(glm::mat4(1.0f), glm::vec3(0.5f)) *
                           glm::scale(glm::mat4(1.0f), glm::vec3(0.5f));
    shadowMatrix = bias * lightViewProj;

    const Frustum frustum(viewProj);
    const Frustum lightBox(lightViewProj);
    for (auto& g : shadowGroups) g.clear();
    for (auto& g : opaqueGroups) g.clear();
    for (auto& g : clearGroups) g.clear();
    struct Sorted {
        float distance;
        float centreDistance;
        const SceneItem* item;
        bool inLightBox;
    };
    std::vector<Sorted> clear, opaque;
    float groundRadius = 0.0f, groundTop = 0.0f;
    const bool castShadows = shadowsOn && sky && quality.shadows;
    // Things narrower than about a pixel on screen are not drawn; things too small to throw
    // a shadow worth seeing (wheels, paint, bollards) throw none.
    const float pixelsPerRadian =
        static_cast<float>(height) * 0.5f / std::tan(glm::radians(camera.fieldOfView) * 0.5f);
    const float minShadowRadius = std::max(0.7f, texel * 2.0f);
    for (const auto& item : items) {
        float centreDistance = glm::length(item.centre - eye);
        bool seen = frustum.sees(item.centre, item.radius) &&
                    item.breadth * pixelsPerRadian > std::max(centreDistance - item.radius, 1e-3f);
        // Distance to the nearest point of the bounds, so a huge slab underfoot sorts near.
        float distance = std::max(centreDistance - item.radius, 0.0f);
        // Only what lies inside the light's box can be shadowed, or cast a shadow there.
        bool inLightBox = castShadows && lightBox.sees(item.centre, item.radius);
        if (item.transparent) {
            if (seen) clear.push_back({centreDistance, centreDistance, &item, inLightBox});
            continue;
        }
        if (inLightBox && item.castsShadow && item.radius >= minShadowRadius)
            shadowGroups[static_cast<size_t>(
                             item.group(render::hasCoarseVersion(item.shape), render::kLookupNone))]
                .push_back(item.data);
        if (seen) opaque.push_back({distance, centreDistance, &item, inLightBox});
        // The ground's height: the top of the broadest flat thing in the light's box.
        if (seen && inLightBox && !item.castsShadow && item.radius > groundRadius) {
            groundRadius = item.radius;
            groundTop = item.top;
        }
    }
    bool anyShadow = false;
    for (const auto& g : shadowGroups) anyShadow = anyShadow || !g.empty();
    // Opaque near to far, so hidden surfaces fail the depth test before they are shaded;
    // translucent far to near, so they blend in order.
    // Ties (huge planes and slabs reaching under the camera) go by their centres: of two
    // ground layers, the one nearer the eye covers the other.
    std::sort(opaque.begin(), opaque.end(), [](const Sorted& a, const Sorted& b) {
        return a.distance != b.distance ? a.distance < b.distance
                                        : a.centreDistance < b.centreDistance;
    });
    // The shadow map is drawn again only when the light's view or a caster changed: a still
    // view keeps last frame's map.
    bool redrawShadows = false;
    if (anyShadow) {
        std::array<size_t, render::kGroupCount> counts{};
        for (size_t g = 0; g < counts.size(); ++g) counts[g] = shadowGroups[g].size();
        bool same = shadowMap.valid && shadowMap.lightViewProj == lightViewProj &&
                    shadowMap.counts == counts;
        if (same) {
            size_t at = 0;
            for (const auto& g : shadowGroups) {
                same = same && std::equal(g.begin(), g.end(),
                                          shadowMap.casters.begin() + static_cast<ptrdiff_t>(at),
                                          [](const InstanceData& a, const InstanceData& b) {
                                              return a.model == b.model;
                                          });
                at += g.size();
            }
        }
        redrawShadows = !same;
        if (redrawShadows) {
            ++shadowMap.generation;
            shadowMap.valid = true;
            shadowMap.lightViewProj = lightViewProj;
            shadowMap.counts = counts;
            shadowMap.casters.clear();
            for (const auto& g : shadowGroups)
                shadowMap.casters.insert(shadowMap.casters.end(), g.begin(), g.end());
        }
    }

    // The ground (flat things at the ground's height) reads the ground's shadow mask where it
    // holds this map: one unfiltered lookup of four corners instead of four depth compares. The
    // mask is filled from a map kept from an earlier frame; a frame that draws the map again
    // shades the ground from the map itself, which gives the same shadow. The ground's
    // surface also takes the fog of a view from above (the eye is always above the road).
    const float normalOffset = texel * 1.5f;
    const float maskHeight = groundTop + normalOffset;
    const bool groundFromMask = anyShadow && !redrawShadows && groundMaskFbo &&
                                groundRadius > 0.0f && eye.y > groundTop + kGroundTolerance + 0.01f;
    if (groundFromMask && !(groundMask.valid && groundMask.generation == shadowMap.generation &&
                            groundMask.height == maskHeight))
        drawGroundMask(maskHeight, width, height);
    // Likewise the map's depth range, for the faces towards the sun: where it gives a whole
    // answer the filter's four compares are not needed.
    const bool byRange = anyShadow && !redrawShadows && shadowRangeFbo;
    if (byRange && shadowRangeGeneration != shadowMap.generation) drawShadowRange(width, height);
    // Round things under a few dozen pixels across take their coarse mesh; things beyond the
    // light's box take the surface that reads no shadow map (the lookups are most of the
    // cost of a lit pixel).
    auto coarseFor = [&](const SceneItem& item) {
        return render::hasCoarseVersion(item.shape) &&
               item.radius * pixelsPerRadian <
                   12.0f * std::max(glm::length(item.centre - eye), 1e-3f);
    };
    auto lookupFor = [&](const Sorted& o) {
        const SceneItem& item = *o.item;
        if (!anyShadow || !o.inLightBox) return render::kLookupNone;
        if (groundFromMask && !item.castsShadow && !item.transparent &&
            std::abs(item.top - groundTop) <= kGroundTolerance)
            return render::kLookupGroundMask;
        return render::kLookupMap;
    };
    for (const auto& o : opaque) {
        const SceneItem& item = *o.item;
        const bool coarse = coarseFor(item);
        const int lookup = lookupFor(o);
        if (lookup == render::kLookupGroundMask) ++stats.groundInstances;
        if (lookup == render::kLookupMap && item.shape == Shape::Box && !item.burnt()) {
            // Boxes (walls, most of the lit pixels) in two parts: the faces towards the sun
            // with the shadow lookups, the others, which the sun never reaches, without.
            InstanceData part = item.data;
            part.faces.x = 1.0f;
            if (byRange) {
                // Whole answers first; then the filter, only where the first draw left a gap
                // (elsewhere it fails the depth test).
                opaqueGroups[static_cast<size_t>(item.group(coarse, render::kLookupRange))]
                    .push_back(part);
                ++stats.rangeInstances;
                part.faces.y = 1.0f;
            }
            opaqueGroups[static_cast<size_t>(item.group(coarse, render::kLookupMap))].push_back(
                part);
            part.faces.y = 0.0f;
            part.faces.x = -1.0f;
            opaqueGroups[static_cast<size_t>(item.group(coarse, render::kLookupNone))].push_back(
                part);
            continue;
        }
        opaqueGroups[static_cast<size_t>(item.group(coarse, lookup))].push_back(item.data);
    }
    std::sort(clear.begin(), clear.end(),
              [](const Sorted& a, const Sorted& b) { return a.distance > b.distance; });
    for (const auto& c : clear)
        clearGroups[static_cast<size_t>(c.item->group(coarseFor(*c.item), lookupFor(c)))].push_back(
            c.item->data);

    upload.clear();
    if (redrawShadows)
        for (const auto& g : shadowGroups) upload.insert(upload.end(), g.begin(), g.end());
    for (const auto* groups : {&opaqueGroups, &clearGroups})
        for (const auto& g : *groups) upload.insert(upload.end(), g.begin(), g.end());
    gl.BindBuffer(GL_ARRAY_BUFFER, instanceVbo);
    size_t bytes = upload.size() * sizeof(InstanceData);
    if (bytes > instanceCapacity) {
        instanceCapacity = std::max(bytes, instanceCapacity * 2);
        gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceCapacity), nullptr,
                      GL_STREAM_DRAW);
    }
    if (bytes > 0)
        gl.BufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), upload.data());
    size_t offset = 0;

    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(GL_LESS);
    if (redrawShadows) {
        gl.BindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
        gl.Viewport(0, 0, render::kShadowMapSize, render::kShadowMapSize);
        gl.DepthMask(GL_TRUE);
        gl.Clear(GL_DEPTH_BUFFER_BIT);
        // Only the faces turned from the sun go into the map (every caster is a closed
        // shape): half the fill, and lit faces lie well in front of the depths they are
        // compared with.
        gl.Enable(GL_CULL_FACE);
        gl.FrontFace(GL_CCW);
        gl.CullFace(GL_FRONT);
        gl.Enable(GL_POLYGON_OFFSET_FILL);
        gl.PolygonOffset(2.0f, 4.0f);
        gl.UseProgram(shadowProgram);
        uniformMatrix(gl, shadowProgram, "uViewProj", lightViewProj);
        const int before = stats.shadowTriangles;
        drawMeshes(shadowGroups, offset, true);
        gl.Disable(GL_POLYGON_OFFSET_FILL);
        gl.BindFramebuffer(GL_FRAMEBUFFER, targetFbo);
        gl.Viewport(0, 0, width, height);
        shadowMap.triangles = stats.shadowTriangles - before;
        ++stats.shadowPasses;
    } else if (anyShadow) {
        stats.shadowTriangles += shadowMap.triangles;
    }

    // Opaque meshes. Faces wound counter-clockwise about their outward normals look
    // clockwise through this left-handed projection.
    gl.Enable(GL_CULL_FACE);
    gl.CullFace(GL_BACK);
    gl.FrontFace(GL_CW);
    gl.DepthMask(GL_TRUE);
    gl.Disable(GL_BLEND);
    for (GLuint program : surfacePrograms) setMeshUniforms(program, viewProj, eye, normalOffset);
    gl.ActiveTexture(GL_TEXTURE2);
    gl.BindTexture(GL_TEXTURE_2D, shadowTexture);
    gl.ActiveTexture(GL_TEXTURE3);
    gl.BindTexture(GL_TEXTURE_2D, groundMaskTexture);
    gl.ActiveTexture(GL_TEXTURE4);
    gl.BindTexture(GL_TEXTURE_2D, shadowRangeTexture);
    gl.ActiveTexture(GL_TEXTURE0);
    drawMeshes(opaqueGroups, offset, false);

    if (sky) drawSky(view, camera.fieldOfView, aspect);
    drawSprites(viewProj, view);

    // Translucent meshes, far to near, over everything opaque.
    bool anyClear = false;
    for (const auto& g : clearGroups) anyClear = anyClear || !g.empty();
    if (anyClear) {
        gl.Enable(GL_BLEND);
        gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        gl.DepthMask(GL_FALSE);
        gl.Enable(GL_DEPTH_TEST);
        drawMeshes(clearGroups, offset, false);
        gl.DepthMask(GL_TRUE);
        gl.Disable(GL_BLEND);
    }
}

void Renderer::Impl::setMeshUniforms(GLuint program, const glm::mat4& viewProj, glm::vec3 eye,
                                     float normalOffset) {
    gl.UseProgram(program);
    uniformMatrix(gl, program, "uViewProj", viewProj);
    uniformMatrix(gl, program, "uShadowMatrix", shadowMatrix);
    gl.Uniform1f(gl.GetUniformLocation(program, "uTime"),
                 static_cast<float>(std::fmod(world.time().time, 3600.0)));
    uniform3(gl, program, "uCameraPos", eye);
    gl.Uniform1f(gl.GetUniformLocation(program, "uFogDistance"), render::kFogDistance);
    gl.Uniform1f(gl.GetUniformLocation(program, "uNormalOffset"), normalOffset);
    gl.Uniform1i(gl.GetUniformLocation(program, "uShadowMap"), 2);
    gl.Uniform1i(gl.GetUniformLocation(program, "uGroundMask"), 3);
    gl.Uniform1i(gl.GetUniformLocation(program, "uShadowRange"), 4);
}

void Renderer::Impl::drawGroundMask(float groundHeight, int width, int height) {
    // The light's depth of the plane y = groundHeight is affine in the map's coordinates:
    // solve the map's u, v for the plane's x, z, then take the depth there.
    const glm::mat4& s = shadowMatrix;
    const glm::mat2 xzToUv(s[0][0], s[0][1], s[2][0], s[2][1]);
    const glm::vec2 depthPerXz(s[0][2], s[2][2]);
    const glm::vec2 depthPerUv = glm::transpose(glm::inverse(xzToUv)) * depthPerXz;
    const glm::vec2 uvAtOrigin(s[1][0] * groundHeight + s[3][0], s[1][1] * groundHeight + s[3][1]);
    const float depthAtOrigin = s[1][2] * groundHeight + s[3][2];
    const glm::vec3 planeDepth(depthPerUv, depthAtOrigin - glm::dot(depthPerUv, uvAtOrigin));

    drawFromShadowMap(
        groundMaskFbo, render::kShadowMapSize, groundMaskProgram,
        [&](bool before) {
            if (!before) return;
            gl.Uniform1i(gl.GetUniformLocation(groundMaskProgram, "uShadowMap"), 2);
            gl.Uniform1f(gl.GetUniformLocation(groundMaskProgram, "uShadowTexel"),
                         1.0f / static_cast<float>(render::kShadowMapSize));
            uniform3(gl, groundMaskProgram, "uPlaneDepth", planeDepth);
        },
        width, height);
    ++stats.groundMaskPasses;
    groundMask.valid = true;
    groundMask.generation = shadowMap.generation;
    groundMask.height = groundHeight;
}

void Renderer::Impl::drawShadowRange(int width, int height) {
    drawFromShadowMap(
        shadowRangeFbo, render::kShadowMapSize / render::kShadowRangeBlock, shadowRangeProgram,
        [&](bool before) {
            // Read as depths, not compared; GL ES counts a depth texture read that way as
            // incomplete (every read zero) unless it is also unfiltered.
            const GLint filter = before ? GL_NEAREST : GL_LINEAR;
            if (before) gl.Uniform1i(gl.GetUniformLocation(shadowRangeProgram, "uDepth"), 2);
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE,
                             before ? GL_NONE : GL_COMPARE_REF_TO_TEXTURE);
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        },
        width, height);
    ++stats.shadowRangePasses;
    shadowRangeGeneration = shadowMap.generation;
}

template <class Read>
void Renderer::Impl::drawFromShadowMap(GLuint fbo, int size, GLuint program, Read&& read, int width,
                                       int height) {
    gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
    gl.Viewport(0, 0, size, size);
    gl.Disable(GL_DEPTH_TEST);
    gl.Disable(GL_CULL_FACE);
    gl.Disable(GL_BLEND);
    gl.UseProgram(program);
    gl.ActiveTexture(GL_TEXTURE2);
    gl.BindTexture(GL_TEXTURE_2D, shadowTexture);
    read(true);
    gl.BindVertexArray(emptyVao);
    gl.DrawArrays(GL_TRIANGLES, 0, 3);
    countDraw();
    read(false);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindFramebuffer(GL_FRAMEBUFFER, targetFbo);
    gl.Viewport(0, 0, width, height);
    gl.Enable(GL_DEPTH_TEST);
}

void Renderer::Impl::drawMeshes(const render::MeshGroups& groups, size_t& offset, bool shadowPass) {
    // Boxes without windows (vehicles, kiosks) and round things (trees, wheels), mostly near
    // the street, first; then the walls with windows, the dearest pixels, which those hide
    // in part; the ground (planes and what reads the ground's mask) last, so as little as
    // possible is shaded and then covered. Within each, the surfaces without shadow lookups
    // first: the faces of near walls turned from the sun then hide what lies behind them
    // before its dearer pixels are shaded; and the faces the depth range shades before the
    // same faces by the filter, which then fill only the gaps.
    static constexpr std::array<int, render::kGroupCount> kOrder = [] {
        using namespace render;
        struct Kind {
            int lookup;
            bool burnt;
        };
        constexpr Kind kKinds[] = {{kLookupNone, false},  {kLookupNone, true},
                                   {kLookupRange, false}, {kLookupMap, false},
                                   {kLookupMap, true},    {kLookupGroundMask, false}};
        std::array<int, kGroupCount> order{};
        int n = 0;
        for (int pass = 0; pass < 4; ++pass)
            for (const Kind& kind : kKinds)
                for (int windows = 1; windows >= 0; --windows)
                    for (int i = 0; i < kMeshCount; ++i) {
                        // On the ground, slabs and paint (boxes) before the planes under
                        // them, which then fail the depth test there.
                        const int mesh = pass == 3 ? i : kMeshCount - 1 - i;
                        const auto shape = static_cast<Shape>(mesh % kShapeCount);
                        const bool ground =
                            shape == Shape::Plane || kind.lookup == kLookupGroundMask;
                        const bool box = shape == Shape::Box && !ground;
                        const bool take = pass == 2   ? box && windows
                                          : pass == 0 ? box && !windows
                                          : pass == 1 ? !box && !ground
                                                      : ground;
                        if (take)
                            order[static_cast<size_t>(n++)] =
                                mesh + kMeshCount * surfaceOf(kind.lookup, windows, kind.burnt);
                    }
        return order;
    }();
    std::array<size_t, render::kGroupCount + 1> starts{};
    for (int g = 0; g < render::kGroupCount; ++g)
        starts[static_cast<size_t>(g) + 1] =
            starts[static_cast<size_t>(g)] + groups[static_cast<size_t>(g)].size();
    const size_t first = offset;
    offset += starts.back();
    for (int g : kOrder) {
        const auto& group = groups[static_cast<size_t>(g)];
        if (group.empty()) continue;
        if (!shadowPass)
            gl.UseProgram(surfacePrograms[static_cast<size_t>(g / render::kMeshCount)]);
        const int s = g % render::kMeshCount;
        const auto& mesh = shapes[static_cast<size_t>(s)];
        gl.BindVertexArray(mesh.vao);
        gl.BindBuffer(GL_ARRAY_BUFFER, instanceVbo);
        const size_t base = (first + starts[static_cast<size_t>(g)]) * sizeof(InstanceData);
        for (GLuint k = 0; k < 8; ++k)
            gl.VertexAttribPointer(render::shaders::kLocModel + k, 4, GL_FLOAT, GL_FALSE,
                                   sizeof(InstanceData),
                                   reinterpret_cast<const void*>(base + k * sizeof(glm::vec4)));
        gl.DrawElementsInstanced(GL_TRIANGLES, mesh.indexCount, GL_UNSIGNED_SHORT, nullptr,
                                 static_cast<GLsizei>(group.size()));
        countDraw();
        if (shadowPass) {
            stats.shadowTriangles += mesh.indexCount / 3 * static_cast<int>(group.size());
        } else {
            // A box drawn in parts counts once, with its first sun-facing part.
            const auto meshes = static_cast<int>(std::count_if(
                group.begin(), group.end(),
                [](const InstanceData& d) { return d.faces.x >= 0.0f && d.faces.y == 0.0f; }));
            stats.instances += meshes;
            stats.triangles += mesh.indexCount / 3 * meshes;
        }
    }
}

void Renderer::Impl::drawSky(const glm::mat4& view, float fovY, float aspect) {
    // Camera axes in the world from the view's rows.
    glm::vec3 right(view[0][0], view[1][0], view[2][0]);
    glm::vec3 up(view[0][1], view[1][1], view[2][1]);
    glm::vec3 forward(view[0][2], view[1][2], view[2][2]);
    float t = std::tan(glm::radians(fovY) * 0.5f);
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(GL_LEQUAL);
    gl.DepthMask(GL_FALSE);
    gl.Disable(GL_CULL_FACE);
    gl.Disable(GL_BLEND);
    gl.UseProgram(skyProgram);
    uniform3(gl, skyProgram, "uRight", right * t * aspect);
    uniform3(gl, skyProgram, "uUp", up * t);
    uniform3(gl, skyProgram, "uForward", forward);
    gl.BindVertexArray(emptyVao);
    gl.DrawArrays(GL_TRIANGLES, 0, 3);
    countDraw();
    gl.DepthMask(GL_TRUE);
    gl.DepthFunc(GL_LESS);
}

void Renderer::Impl::drawSprites(const glm::mat4& viewProj, const glm::mat4& view) {
    sprites.clear();
    sprites.insert(sprites.end(), glows.begin(), glows.end());
    glm::vec3 right(view[0][0], view[1][0], view[2][0]);
    glm::vec3 up(view[0][1], view[1][1], view[2][1]);
    for (const ParticleEffect* fx : effects) {
        const ParticleDef* look = fx->preset();
        if (!look) continue;
        const int cell = static_cast<int>(look->shape);
        const bool sparks = look->streaks;
        const float additive = look->additive;
        const bool fireToSmoke = look->fireball;
        for (const Particle& p : fx->particles()) {
            Sprite3D s;
            s.centreSize = glm::vec4(p.position, p.size);
            s.colour = p.colour;
            float roll = glm::radians(p.rotation);
            if (sparks) {
                // Streaks point along their flight as seen on screen.
                glm::vec2 v(glm::dot(p.velocity, right), glm::dot(p.velocity, up));
                roll = glm::length(v) > 1e-4f ? std::atan2(v.y, v.x) - glm::half_pi<float>() : roll;
            }
            float add = additive;
            if (fireToSmoke) {
                // A fireball: white-hot, then orange flame, then the effect's own smoke.
                float k = std::clamp(p.age / std::max(p.lifetime, 1e-3f), 0.0f, 1.0f);
                glm::vec3 hot =
                    glm::mix(glm::vec3(1.0f, 0.92f, 0.65f), glm::vec3(1.0f, 0.45f, 0.10f),
                             std::clamp(k / 0.3f, 0.0f, 1.0f));
                float smoke = std::clamp((k - 0.25f) / 0.3f, 0.0f, 1.0f);
                s.colour = glm::vec4(glm::mix(hot, glm::vec3(p.colour), smoke),
                                     std::max(p.colour.a, 0.0f));
                add = 0.6f * (1.0f - smoke);
            }
            s.params = glm::vec4(roll, static_cast<float>(cell), add, 0.0f);
            sprites.push_back(s);
        }
    }
    stats.particles += static_cast<int>(sprites.size() - glows.size());
    if (sprites.empty()) return;
    // Far to near, so covering sprites blend in the right order.
    glm::vec3 eye = glm::vec3(glm::inverse(view)[3]);
    std::sort(sprites.begin(), sprites.end(), [&](const Sprite3D& a, const Sprite3D& b) {
        return glm::length(glm::vec3(a.centreSize) - eye) >
               glm::length(glm::vec3(b.centreSize) - eye);
    });

    gl.BindVertexArray(spriteVao);
    gl.BindBuffer(GL_ARRAY_BUFFER, spriteInstanceVbo);
    size_t bytes = sprites.size() * sizeof(Sprite3D);
    if (bytes > spriteCapacity) {
        spriteCapacity = std::max(bytes, spriteCapacity * 2);
        gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(spriteCapacity), nullptr,
                      GL_STREAM_DRAW);
    }
    gl.BufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), sprites.data());
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthMask(GL_FALSE);
    gl.Disable(GL_CULL_FACE);
    gl.Enable(GL_BLEND);
    gl.BlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl.UseProgram(spriteProgram);
    uniformMatrix(gl, spriteProgram, "uViewProj", viewProj);
    uniform3(gl, spriteProgram, "uRight", right);
    uniform3(gl, spriteProgram, "uUp", up);
    glm::vec4 cells[4];
    const char* names[4] = {render::kFxSoft, render::kFxPuff, render::kFxStar, render::kFxSpark};
    for (int i = 0; i < 4; ++i) {
        const auto* r = atlas.find(names[i]);
        cells[i] = r ? glm::vec4(r->uvMin, r->uvMax) : glm::vec4(0, 0, 1, 1);
    }
    gl.Uniform4fv(gl.GetUniformLocation(spriteProgram, "uCells"), 4, glm::value_ptr(cells[0]));
    gl.Uniform1i(gl.GetUniformLocation(spriteProgram, "uAtlas"), 0);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, spriteTexture);
    gl.DrawArraysInstanced(GL_TRIANGLES, 0, 6, static_cast<GLsizei>(sprites.size()));
    countDraw();
    gl.DepthMask(GL_TRUE);
    gl.Disable(GL_BLEND);
}

// ------------------------------------------------------------------ read-back

std::vector<uint8_t> Renderer::readPixels(int& width, int& height) const {
    const auto& gl = impl_->gl;
    width = impl_->lastWidth;
    height = impl_->lastHeight;
    std::vector<uint8_t> rows(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.ReadBuffer(GL_BACK);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    // GL reads bottom row first; images are top row first, and the frame is opaque.
    std::vector<uint8_t> out(rows.size());
    const size_t stride = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y)
        std::copy_n(&rows[static_cast<size_t>(height - 1 - y) * stride], stride,
                    &out[static_cast<size_t>(y) * stride]);
    for (size_t i = 3; i < out.size(); i += 4) out[i] = 255;
    return out;
}

bool Renderer::savePng(const std::string& file, std::string& error) const {
    int w = 0, h = 0;
    auto pixels = readPixels(w, h);
    return writePng(file, w, h, pixels, error);
}

}  // namespace engine
