// The frame: every live camera in depth order, each planned (frame_plan.h) and then drawn
// here (shadows, opaque meshes by shape, the sky, sprites, translucent meshes); then the UI
// and the ad simulator on top.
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

// Glows carry this number in params.y just as particles carry their own shape's, so the enum's
// order has to agree with the order of the names array in drawSprites.
constexpr int kCellSoft = static_cast<int>(ParticleShape::Soft);

// Gives the same result as translation times rotation times scale: each rotated axis is stretched
// by its own factor. The first three columns are therefore the object's axes, and their lengths
// its scales, which collectScene reads back for sizes.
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
    // The whole cycles are dropped in double precision before narrowing to float; a float of the
    // full product would make the pulse jerk after a long run.
    float s = std::sin(6.2831853f * static_cast<float>(std::fmod(rate * time + phase, 1.0)));
    float t = std::clamp((s + 0.4f) / 0.8f, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// sRGB to linear by a close polynomial (thousands of colours a frame; pow is dear).
glm::vec3 srgbToLinear(glm::vec3 c) {
    // Values above 1 are let through up to 4, so a colour brighter than white stays brighter;
    // negative ones become 0. The polynomial keeps the ends in place: 0 stays 0 and 1 gives 1,
    // while 0.5 gives about 0.215.
    c = glm::clamp(c, glm::vec3(0.0f), glm::vec3(4.0f));
    return c * (c * (c * 0.305306011f + 0.682171111f) + 0.012522878f);
}

// The location comes from the named program, but GL writes to the one in use, so call UseProgram
// with the same program first. A name the program lacks yields location -1, which GL ignores. The
// same goes for uniform3.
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
    // On failure the half-built Impl is destroyed on return, so its destructor has to cope with GL
    // objects that were not made yet; the reason is left in error.
    if (!impl->init(getProc, error)) return nullptr;
    return std::unique_ptr<Renderer>(new Renderer(std::move(impl)));
}

Renderer::Renderer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defaulted here because the unique_ptr can destroy Impl only where its full definition is known.
Renderer::~Renderer() = default;

void Renderer::drawFrame(int width, int height) {
    impl_->drawFrame(width, height);
}
const RenderStats& Renderer::stats() const {
    return impl_->stats;
}
void Renderer::setQuality(const RenderQuality& quality) {
    impl_->quality = quality;
    // Below a quarter the picture would be unreadable and above 1 nothing is gained, as drawFrame
    // uses the smaller target only for scales under 1.
    impl_->quality.scale = std::clamp(quality.scale, 0.25f, 1.0f);
}
const RenderQuality& Renderer::quality() const {
    return impl_->quality;
}
std::string Renderer::driverDescription() const {
    return impl_->gl.describe();
}
void Renderer::finish() {
    // Blocks until the GPU has carried out every command issued so far.
    impl_->gl.Finish();
}

// ------------------------------------------------------------------ the frame

void Renderer::Impl::drawFrame(int width, int height) {
    // The passes only add to the counters, so they start from zero each frame.
    stats = {};
    // A window reported as 0 high would otherwise divide by zero in the aspect ratio and ask for
    // textures of no size.
    lastWidth = std::max(width, 1);
    lastHeight = std::max(height, 1);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.Viewport(0, 0, lastWidth, lastHeight);
    // A clear obeys the scissor box and the write masks, so whatever an earlier pass or frame left
    // set has to be undone first, or parts of the old picture would remain.
    gl.Disable(GL_SCISSOR_TEST);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.DepthMask(GL_TRUE);
    gl.ClearColor(0.05f, 0.06f, 0.10f, 1.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // Runs once per frame and before the sort, which orders the camera list it fills. All cameras
    // then share the same items, effects and glows.
    collectScene();
    // Lower depth first; equal depths keep hierarchy order.
    std::stable_sort(cameras.begin(), cameras.end(),
                     [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
    int width3d = lastWidth, height3d = lastHeight;
    targetFbo = 0;
    // Only the 3D world shrinks: at scale 0.5 a 1280 x 720 screen gets a 640 x 360 world, while
    // the UI is drawn later at full size. If the target cannot be made, the world goes straight to
    // the screen at full size.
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
    // Later cameras draw over the colours of earlier ones, since each clears only the depth before
    // it starts.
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
        // The triangle has no vertex buffers, yet drawing still needs a vertex array bound.
        gl.BindVertexArray(emptyVao);
        gl.DrawArrays(GL_TRIANGLES, 0, 3);
        countDraw();
        // Unbound so that the next frame does not render into a texture that is still set up for
        // reading.
        gl.BindTexture(GL_TEXTURE_2D, 0);
        targetFbo = 0;
    }
    drawUi(lastWidth, lastHeight);
    gl.BindVertexArray(0);
}

bool Renderer::Impl::prepareScaledTarget(int width, int height) {
    // The textures are kept from frame to frame and rebuilt only when the size changes. The stored
    // size is set only after the framebuffer proves complete, so a failed attempt leaves no target
    // and is tried again on the next call.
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
    // Ends with the screen bound, whether or not the target is usable; the early return above
    // binds nothing. The caller therefore binds sceneFbo itself.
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
    // The zeros record that nothing is held, which makes a second release harmless and forces
    // prepareScaledTarget to build afresh.
    sceneFbo = sceneColor = sceneDepth = 0;
    sceneWidth = sceneHeight = 0;
}

// The world pose of an object, each object's worked out once a frame (parents are shared by
// many parts).
const glm::mat4& Renderer::Impl::worldMatrix(Object o) {
    // Poses are cached by object index and stamped with the frame they belong to; a missing one is
    // built from the parent's, recursing up to the root. The returned reference lasts only until a
    // later call grows the vectors, so copy it to keep it, as collectScene does.
    const size_t i = o.id().index;
    if (i >= poseFrame.size()) {
        // Grows to at least double to keep resizes rare: with 8 slots, index 20 gives 21 slots and
        // index 10 gives 16. New stamps are 0, which matches no frame because collectScene raises
        // frameNumber before the first pose is asked for.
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
    // Makes every cached pose stale at once, with no need to clear the vectors.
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
    // Cameras and effects are gathered before this return, so a world without meshes still shows
    // its sky and particles.
    if (!meshInfo) return;
    for (Component* c : world.liveInstances(*meshInfo)) {
        const auto& mr = static_cast<const MeshRenderer&>(*c);
        Object o = mr.object();
        const glm::mat4 m = worldMatrix(o);
        SceneItem item;
        item.shape = mr.shapeKind();
        item.data.model = m;
        item.data.colour = glm::vec4(srgbToLinear(glm::vec3(mr.colour)), mr.colour.a);
        // Being burnt puts out the emission, and with strength 0 the object gets no halo further
        // down either.
        float strength = mr.burnt ? 0.0f : mr.emissionStrength;
        item.data.emission = glm::vec4(srgbToLinear(glm::vec3(mr.emission)) * strength, mr.pulse);
        // The last value is a number from 0 to 996 that stays with the object from frame to frame
        // and is small enough for a float to hold exactly; object index 1000 gets 3.
        item.data.params = glm::vec4(mr.pulsePhase, mr.windowBands, mr.burnt ? 1.0f : 0.0f,
                                     static_cast<float>(o.id().index % 997u));
        // Zeros here stand for a whole shape rather than one part of a box, and drawMeshes counts
        // such an instance as one mesh.
        item.data.faces = glm::vec4(0.0f);
        item.centre = glm::vec3(m[3]);
        // Lengths of the world axes, so the parents' scales are included.
        float ex = glm::length(glm::vec3(m[0])), ey = glm::length(glm::vec3(m[1])),
              ez = glm::length(glm::vec3(m[2]));
        // The largest scale is used for all directions, so the sphere still holds the shape when
        // it is stretched along one axis, at the price of being loose.
        item.radius = shapes[static_cast<size_t>(item.shape)].radius * std::max({ex, ey, ez});
        // The middle one of the three extents. For 2, 10 and 0.3 it is max(2, min(10, 0.3)) = 2,
        // so a long thin object is judged by neither its length nor its thinnest side.
        item.breadth = std::max(std::min(ex, ey), std::min(std::max(ex, ey), ez));
        item.transparent = mr.colour.a < 0.999f;
        // Full height in the world of the turned unit box: each axis adds the part of it that
        // points up or down. A box 4 wide and 1 tall lying on its end by a quarter turn gives 4,
        // and half of that above the centre is its top.
        float height = std::abs(m[0].y) + std::abs(m[1].y) + std::abs(m[2].y);
        // Planes stay out because the shadow pass draws only faces turned from the sun and so
        // counts on closed shapes; things under 0.35 high are too flat to be worth a caster.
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
                // The halo reaches well past the lamp and has a minimum size: a radius of 0.2
                // gives an edge of 1.3 metres.
                g.centreSize = glm::vec4(item.centre, item.radius * 3.5f + 0.6f);
                g.colour =
                    glm::vec4(glm::vec3(mr.emission), std::clamp(strength / 4.0f, 0.25f, 0.8f) * p);
                // Fully additive with no roll. The colour above stays unconverted, unlike the
                // mesh's, because sprites take display colours.
                g.params = glm::vec4(0.0f, kCellSoft, 1.0f, 0.0f);
                glows.push_back(g);
            }
        }
    }
}

void Renderer::Impl::drawBackdrop(int width, int height) {
    // No camera (a menu over nothing): the evening sky, looking a little up.
    gl.Clear(GL_DEPTH_BUFFER_BIT);
    // The camera's pose is only a turn about x; its inverse is the view matrix that drawSky
    // expects.
    glm::mat4 view = glm::inverse(glm::mat4_cast(eulerToQuat({-8.0f, 0.0f, 0.0f})));
    drawSky(view, 60.0f, static_cast<float>(width) / static_cast<float>(height));
}

void Renderer::Impl::drawCamera(const Camera& camera, int width, int height) {
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    const glm::mat4 view = camera.viewMatrix();
    render::CameraView look;
    look.viewProj = camera.projectionMatrix(aspect) * view;
    look.eye = camera.object().position();
    look.forward = camera.object().forward();
    look.fieldOfView = camera.fieldOfView;
    look.height = height;
    look.sky = camera.clearsSky();
    // A depth clear does nothing while depth writes are off, so each pass that turns DepthMask off
    // turns it on again before it ends.
    gl.Clear(GL_DEPTH_BUFFER_BIT);

    render::planCamera(items, look, {shadowsOn && quality.shadows, path}, shadowCache, plan);
    stats.groundInstances += plan.groundInstances;
    stats.rangeInstances += plan.rangeInstances;
    // Comes before the shadow pass on purpose: these fills read the shadow map as an earlier pass
    // left it.
    drawShadowFills(plan, width, height);
    uploadInstances(plan);
    // Position in the instance buffer, moved on by each drawMeshes call. The shadow, opaque and
    // translucent passes must run in the order uploadInstances wrote them, or they would draw one
    // another's instances.
    size_t offset = 0;
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(GL_LESS);
    drawShadowPass(plan, offset, width, height);
    drawOpaque(plan, look, offset);
    // Drawn after the opaque meshes, so the depth test spares the sky's shading wherever something
    // already covers it.
    if (plan.sky) drawSky(view, camera.fieldOfView, aspect);
    drawSprites(look.viewProj, view);
    drawTranslucent(plan, offset);
}

void Renderer::Impl::drawShadowFills(const render::FramePlan& p, int width, int height) {
    if (p.fillGroundMask) drawGroundMask(p.light.shadowMatrix, p.groundMaskHeight, width, height);
    if (p.fillRange) drawShadowRange(width, height);
}

// Every instance the passes read, in the order they read them: the casters (when the map
// is drawn), the opaque meshes, the translucent.
void Renderer::Impl::uploadInstances(const render::FramePlan& p) {
    // Clearing keeps the vector's memory, so frames of similar size need no new allocation.
    upload.clear();
    if (p.redrawShadows)
        for (const auto& g : p.shadowGroups) upload.insert(upload.end(), g.begin(), g.end());
    for (const auto* groups : {&p.opaqueGroups, &p.clearGroups})
        for (const auto& g : *groups) upload.insert(upload.end(), g.begin(), g.end());
    instanceStream.upload(gl, upload);
}

void Renderer::Impl::drawShadowPass(const render::FramePlan& p, size_t& offset, int width,
                                    int height) {
    // The kept map is used again: its triangles still count in the statistics, and offset stays
    // put because uploadInstances left the casters out by the same flag.
    if (!p.redrawShadows) {
        if (p.anyShadow) stats.shadowTriangles += shadowMapTriangles;
        return;
    }
    gl.BindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    gl.Viewport(0, 0, render::kShadowMapSize, render::kShadowMapSize);
    gl.DepthMask(GL_TRUE);
    gl.Clear(GL_DEPTH_BUFFER_BIT);
    // Only the faces turned from the sun go into the map (every caster is a closed shape):
    // half the fill, and lit faces lie well in front of the depths they are compared with.
    gl.Enable(GL_CULL_FACE);
    // The opposite winding to drawOpaque's. GL state carries over between passes, so both set the
    // winding and the culled side themselves.
    gl.FrontFace(GL_CCW);
    gl.CullFace(GL_FRONT);
    gl.Enable(GL_POLYGON_OFFSET_FILL);
    // Pushes the stored depths away from the light, more on steep slopes, so that surfaces do not
    // shadow themselves in stripes.
    gl.PolygonOffset(2.0f, 4.0f);
    gl.UseProgram(shadowProgram);
    uniformMatrix(gl, shadowProgram, "uViewProj", p.light.viewProj);
    const int before = stats.shadowTriangles;
    drawMeshes(p.shadowGroups, offset, true);
    gl.Disable(GL_POLYGON_OFFSET_FILL);
    // Back to the camera's target, which may be the scaled framebuffer and not the screen.
    gl.BindFramebuffer(GL_FRAMEBUFFER, targetFbo);
    gl.Viewport(0, 0, width, height);
    // The counter runs over all cameras of the frame, so the difference is this map's own share,
    // remembered for frames that reuse it.
    shadowMapTriangles = stats.shadowTriangles - before;
    ++stats.shadowPasses;
}

void Renderer::Impl::drawOpaque(const render::FramePlan& p, const render::CameraView& look,
                                size_t& offset) {
    // Faces wound counter-clockwise about their outward normals look clockwise through this
    // left-handed projection.
    gl.Enable(GL_CULL_FACE);
    gl.CullFace(GL_BACK);
    gl.FrontFace(GL_CW);
    gl.DepthMask(GL_TRUE);
    gl.Disable(GL_BLEND);
    // Set for every surface program up front, because drawMeshes switches between them. Uniforms
    // stay with their program, so the translucent pass needs no second round.
    for (GLuint program : surfacePrograms)
        if (program) setMeshUniforms(program, p, look);
    gl.ActiveTexture(GL_TEXTURE2);
    gl.BindTexture(GL_TEXTURE_2D, shadowTexture);
    gl.ActiveTexture(GL_TEXTURE3);
    gl.BindTexture(GL_TEXTURE_2D, groundMaskTexture);
    gl.ActiveTexture(GL_TEXTURE4);
    gl.BindTexture(GL_TEXTURE_2D, shadowRangeTexture);
    // Units 2 to 4 match the sampler numbers in setMeshUniforms and keep their textures for the
    // translucent pass. Unit 0 becomes active again because later passes bind their own textures
    // there.
    gl.ActiveTexture(GL_TEXTURE0);
    drawMeshes(p.opaqueGroups, offset, false);
}

// Translucent meshes, far to near, over everything opaque.
void Renderer::Impl::drawTranslucent(const render::FramePlan& p, size_t& offset) {
    if (!p.anyClear) return;
    gl.Enable(GL_BLEND);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Depth is tested but not written, so solid things hide translucent ones while these do not
    // cut each other out.
    gl.DepthMask(GL_FALSE);
    gl.Enable(GL_DEPTH_TEST);
    drawMeshes(p.clearGroups, offset, false);
    gl.DepthMask(GL_TRUE);
    gl.Disable(GL_BLEND);
}

void Renderer::Impl::setMeshUniforms(GLuint program, const render::FramePlan& p,
                                     const render::CameraView& look) {
    gl.UseProgram(program);
    uniformMatrix(gl, program, "uViewProj", look.viewProj);
    uniformMatrix(gl, program, "uShadowMatrix", p.light.shadowMatrix);
    // Wrapped every hour: below 3600 a float still resolves about a quarter of a millisecond,
    // whereas raw seconds would grow coarse over a long run.
    gl.Uniform1f(gl.GetUniformLocation(program, "uTime"),
                 static_cast<float>(std::fmod(world.time().time, 3600.0)));
    uniform3(gl, program, "uCameraPos", look.eye);
    gl.Uniform1f(gl.GetUniformLocation(program, "uFogDistance"), render::kFogDistance);
    gl.Uniform1f(gl.GetUniformLocation(program, "uNormalOffset"), p.normalOffset);
    gl.Uniform1i(gl.GetUniformLocation(program, "uShadowMap"), 2);
    gl.Uniform1i(gl.GetUniformLocation(program, "uGroundMask"), 3);
    gl.Uniform1i(gl.GetUniformLocation(program, "uShadowRange"), 4);
}

void Renderer::Impl::drawGroundMask(const glm::mat4& shadowMatrix, float groundHeight, int width,
                                    int height) {
    // The light's depth of the plane y = groundHeight is affine in the map's coordinates:
    // solve the map's u, v for the plane's x, z, then take the depth there.
    const glm::mat4& s = shadowMatrix;
    // The columns say how u and v change per metre of x and of z. The matrix can be inverted only
    // while the sun stands off the horizon; level with the ground, it would see the plane edge-on.
    const glm::mat2 xzToUv(s[0][0], s[0][1], s[2][0], s[2][1]);
    const glm::vec2 depthPerXz(s[0][2], s[2][2]);
    const glm::vec2 depthPerUv = glm::transpose(glm::inverse(xzToUv)) * depthPerXz;
    const glm::vec2 uvAtOrigin(s[1][0] * groundHeight + s[3][0], s[1][1] * groundHeight + s[3][1]);
    const float depthAtOrigin = s[1][2] * groundHeight + s[3][2];
    // Packed so that depth = x * u + y * v + z. With slopes (0.2, 0), origin uv (0.5, 0.5) and
    // depth 0.6 there, z is 0.5, and u = 0.5 gives 0.1 + 0.5 = 0.6 again.
    const glm::vec3 planeDepth(depthPerUv, depthAtOrigin - glm::dot(depthPerUv, uvAtOrigin));

    drawFromShadowMap(
        groundMaskFbo, render::kShadowMapSize, groundMaskProgram,
        [&](bool before) {
            // This read uses the map with its usual settings, so there is nothing to undo after
            // the draw.
            if (!before) return;
            gl.Uniform1i(gl.GetUniformLocation(groundMaskProgram, "uShadowMap"), 2);
            gl.Uniform1f(gl.GetUniformLocation(groundMaskProgram, "uShadowTexel"),
                         1.0f / static_cast<float>(render::kShadowMapSize));
            uniform3(gl, groundMaskProgram, "uPlaneDepth", planeDepth);
        },
        width, height);
    ++stats.groundMaskPasses;
}

void Renderer::Impl::drawShadowRange(int width, int height) {
    drawFromShadowMap(
        shadowRangeFbo, render::kShadowMapSize / render::kShadowRangeBlock, shadowRangeProgram,
        [&](bool before) {
            // Read as depths, not compared; GL ES counts a depth texture read that way as
            // incomplete (every read zero) unless it is also unfiltered.
            const GLint filter = before ? GL_NEAREST : GL_LINEAR;
            if (before) gl.Uniform1i(gl.GetUniformLocation(shadowRangeProgram, "uDepth"), 2);
            // These settings belong to the texture bound on the active unit, not to the program.
            // The second call therefore has to restore comparison and linear filtering, or the
            // mesh shaders would read the shadow map wrongly.
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE,
                             before ? GL_NONE : GL_COMPARE_REF_TO_TEXTURE);
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        },
        width, height);
    ++stats.shadowRangePasses;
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
    // Must follow UseProgram and the texture binding, as it sets uniforms and texture settings on
    // whatever is current. The undoing call likewise comes before the active unit changes.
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
    // The instances lie in group order; they draw in the plan's order of groups.
    std::array<size_t, render::kGroupCount + 1> starts{};
    // Running totals of the group sizes: groups of 3, 0 and 2 instances start at 0, 3 and 3, and
    // the last entry, 5, is the whole count.
    for (int g = 0; g < render::kGroupCount; ++g)
        starts[static_cast<size_t>(g) + 1] =
            starts[static_cast<size_t>(g)] + groups[static_cast<size_t>(g)].size();
    const size_t first = offset;
    // Moved past all groups at once, whatever order they are drawn in.
    offset += starts.back();
    for (int g : render::drawOrder()) {
        const auto& group = groups[static_cast<size_t>(g)];
        if (group.empty()) continue;
        // A group's number is surface * kMeshCount + mesh. Were kMeshCount 10, group 23 would be
        // mesh 3 with surface 2.
        if (!shadowPass)
            gl.UseProgram(surfacePrograms[static_cast<size_t>(g / render::kMeshCount)]);
        const int s = g % render::kMeshCount;
        const auto& mesh = shapes[static_cast<size_t>(s)];
        gl.BindVertexArray(mesh.vao);
        gl.BindBuffer(GL_ARRAY_BUFFER, instanceStream.buffer);
        // An instanced draw starts at instance 0, so the group's place in the shared buffer goes
        // into the attribute pointers as a byte offset. The pointers take the buffer bound at that
        // moment, hence the bind just before.
        const size_t base = (first + starts[static_cast<size_t>(g)]) * sizeof(InstanceData);
        // Eight vec4 slots: the model matrix's four columns, then one each for colour, emission,
        // params and faces.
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
    // Scales the axes so that forward plus or minus them reaches the screen's edges. For 60
    // degrees t is about 0.577, and at 16:9 the sideways axis gets about 1.026.
    float t = std::tan(glm::radians(fovY) * 0.5f);
    gl.Enable(GL_DEPTH_TEST);
    // Lets a triangle at the far depth pass where the cleared value still stands, which GL_LESS
    // would refuse.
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
    // Rebuilt for each camera, since both the streaks' roll and the sorting depend on the view.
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
                // Less a quarter turn because a roll of 0 points up the screen: flight straight up
                // gives 0, flight to the right gives -90 degrees. A spark flying at the camera has
                // no direction on screen and keeps its own rotation.
                roll = glm::length(v) > 1e-4f ? std::atan2(v.y, v.x) - glm::half_pi<float>() : roll;
            }
            float add = additive;
            if (fireToSmoke) {
                // A fireball: white-hot, then orange flame, then the effect's own smoke.
                float k = std::clamp(p.age / std::max(p.lifetime, 1e-3f), 0.0f, 1.0f);
                glm::vec3 hot =
                    glm::mix(glm::vec3(1.0f, 0.92f, 0.65f), glm::vec3(1.0f, 0.45f, 0.10f),
                             std::clamp(k / 0.3f, 0.0f, 1.0f));
                // Smoke sets in at 0.25 of the life and has taken over by 0.55. At 0.4 it is half,
                // so the colour is mixed evenly with the particle's own and the additive part has
                // dropped from 0.6 to 0.3.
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
    spriteStream.upload(gl, sprites);
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthMask(GL_FALSE);
    gl.Disable(GL_CULL_FACE);
    gl.Enable(GL_BLEND);
    // The source colour is added as it stands and only the alpha dims what lies behind, so one
    // blend state serves both glowing sprites (alpha near 0) and covering ones, which lets them be
    // sorted and drawn together.
    gl.BlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl.UseProgram(spriteProgram);
    uniformMatrix(gl, spriteProgram, "uViewProj", viewProj);
    uniform3(gl, spriteProgram, "uRight", right);
    uniform3(gl, spriteProgram, "uUp", up);
    glm::vec4 cells[4];
    const char* names[4] = {render::kFxSoft, render::kFxPuff, render::kFxStar, render::kFxSpark};
    for (int i = 0; i < 4; ++i) {
        const auto* r = atlas.find(names[i]);
        // A picture missing from the atlas falls back to the whole texture.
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
    // The size of the last frame drawn. Before any frame it is 0 x 0, so the result is empty and
    // savePng fails with writePng's "no frame to write".
    width = impl_->lastWidth;
    height = impl_->lastHeight;
    std::vector<uint8_t> rows(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    // Reads the back buffer, so call this after drawFrame and before the buffers are swapped;
    // afterwards its contents are undefined.
    gl.ReadBuffer(GL_BACK);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    // GL reads bottom row first; images are top row first, and the frame is opaque.
    std::vector<uint8_t> out(rows.size());
    const size_t stride = static_cast<size_t>(width) * 4;
    // With three rows, output row 0 comes from GL row 2, row 1 from row 1 and row 2 from row 0.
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
