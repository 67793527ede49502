// The renderer's set-up: the driver's class of device, programs, meshes, vertex streams, the
// shadow map and the targets filled from it, textures; and their release.
#include <fmt/format.h>

#include <cstdlib>
#include <cstring>

#include "platform/render/lighting.h"
#include "platform/render/meshes.h"
#include "platform/render/renderer_impl.h"
#include "platform/render/shader.h"
#include "platform/render/shaders.h"
#include "platform/world.h"

namespace engine {

using render::Sprite3D;

namespace {

// The device class of the driver; PURSUIT_RENDER_PATH=hardware or =software takes that
// class's path whatever the driver (to measure or test one path on the other's driver).
render::DeviceClass deviceClass(const gl::Api& gl) {
    // The match is exact and case-sensitive: with the variable unset, or set to another spelling
    // such as "Hardware", the driver's renderer name decides instead.
    if (const char* forced = std::getenv("PURSUIT_RENDER_PATH")) {
        if (std::strcmp(forced, "hardware") == 0) return render::DeviceClass::Hardware;
        if (std::strcmp(forced, "software") == 0) return render::DeviceClass::Software;
    }
    return render::deviceClassOf(gl.rendererName());
}

}  // namespace

// Runs the steps in an order they depend on: entry points before any GL call, the path before the
// programs (compilePrograms reads its flags), and the shadow map before the mask and the range,
// which are both withdrawn when shadowsOn is false. A false return leaves the objects made so far
// in their fields, for the destructor to release.
bool Renderer::Impl::init(Renderer::GetProc getProc, std::string& error) {
    if (!gl.load(getProc, error)) return false;
    // The version is held as two digits, major then minor, so 3.3 compares as 33.
    if (gl.version() < 33) {
        error = fmt::format("OpenGL 3.3 is needed; the driver offers {}", gl.describe());
        return false;
    }
    path = render::renderPathFor(deviceClass(gl));
    if (!compilePrograms(error)) return false;
    createMeshes();
    createSpriteQuad();
    createUiStream();
    createShadowMap();
    createGroundMask();
    createShadowRange();
    createSpriteTexture();
    createFontTexture();
    // GL keeps an error flag until it is read, so this one check also catches a failure in the
    // buffer and texture calls above. It yields a code but not the call that raised it; to find
    // that, move the check up between the steps.
    if (GLenum e = gl.GetError(); e != GL_NO_ERROR) {
        error = fmt::format("the renderer could not set up its GL objects (GL error 0x{:x})", e);
        return false;
    }
    return true;
}

// Works through one table of sources and stops at the first failure, with the message left in
// `error` by compileProgram. Programs linked before that stay in their fields, and skipped entries
// leave theirs untouched.
bool Renderer::Impl::compilePrograms(std::string& error) {
    struct Source {
        GLuint* program;
        const char* name;
        std::string vs, fs;
        bool use = true;  // false: this device's path never draws with it
    };
    using render::shaders::meshFragment;
    using render::shaders::meshVertex;
    using Lookup = render::shaders::ShadowLookup;
    // The surface programs come in pairs: an odd index is the even one before it with windows
    // added. The lookups by pair are none (0), map (2), ground mask (4) and map range (6), then
    // burnt without and with the map (8 and 10). So index 7 is the range lookup with windows. Both
    // shaders of an entry must get the same windows flag, since it decides which values pass
    // between them.
    Source sources[] = {
        {&surfacePrograms[0], "mesh", meshVertex(false), meshFragment(false, Lookup::None)},
        {&surfacePrograms[1], "mesh with windows", meshVertex(true),
         meshFragment(true, Lookup::None)},
        {&surfacePrograms[2], "shadowed mesh", meshVertex(false), meshFragment(false, Lookup::Map)},
        {&surfacePrograms[3], "shadowed mesh with windows", meshVertex(true),
         meshFragment(true, Lookup::Map)},
        {&surfacePrograms[4], "ground", meshVertex(false), meshFragment(false, Lookup::GroundMask),
         path.groundMask},
        {&surfacePrograms[5], "ground with windows", meshVertex(true),
         meshFragment(true, Lookup::GroundMask), path.groundMask},
        {&surfacePrograms[6], "mesh by shadow range", meshVertex(false),
         meshFragment(false, Lookup::MapRange), path.depthRange},
        {&surfacePrograms[7], "mesh with windows by shadow range", meshVertex(true),
         meshFragment(true, Lookup::MapRange), path.depthRange},
        {&surfacePrograms[8], "burnt mesh", meshVertex(false),
         meshFragment(false, Lookup::None, true)},
        {&surfacePrograms[9], "burnt mesh with windows", meshVertex(true),
         meshFragment(true, Lookup::None, true)},
        {&surfacePrograms[10], "shadowed burnt mesh", meshVertex(false),
         meshFragment(false, Lookup::Map, true)},
        {&surfacePrograms[11], "shadowed burnt mesh with windows", meshVertex(true),
         meshFragment(true, Lookup::Map, true)},
        {&shadowRangeProgram, "shadow range", render::shaders::presentVertex(),
         render::shaders::shadowRangeFragment(), path.depthRange},
        {&groundMaskProgram, "ground shadow mask", render::shaders::presentVertex(),
         render::shaders::groundMaskFragment(), path.groundMask},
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
        // The flags are read here before the mask and range targets are tried. createGroundMask
        // and createShadowRange may still clear them, so a program can be compiled for a lookup
        // that is then withdrawn; drawing must go by the flags, not by whether the program exists.
        if (!s.use) continue;
        *s.program = gl::compileProgram(gl, s.name, s.vs, s.fs, error);
        if (!*s.program) return false;
    }
    return true;
}

// The built-in shapes, near and coarse, each with its own vertex array; the per-instance
// attributes come from the shared instance buffer.
void Renderer::Impl::createMeshes() {
    // Only the name is made here; no instance data is uploaded and no attribute is pointed at this
    // buffer yet.
    gl.GenBuffers(1, &instanceStream.buffer);
    for (int i = 0; i < render::kMeshCount; ++i) {
        auto& mesh = shapes[static_cast<size_t>(i)];
        // The index runs through the near shapes first and then the coarse ones in the same order:
        // were there 5 shapes, index 7 would be shape 2 (7 % 5), coarse because 7 >= 5. Indices
        // are sixteen bits wide, so one shape can address at most 65536 distinct vertices.
        auto mesh16 = render::indexed(
            render::buildShape(static_cast<Shape>(i % kShapeCount), i >= kShapeCount));
        const auto& verts = mesh16.vertices;
        mesh.indexCount = static_cast<int>(mesh16.indices.size());
        // Taken from the shape and not from the mesh, so the near and coarse forms of a shape
        // share one radius.
        mesh.radius = render::boundingRadius(static_cast<Shape>(i % kShapeCount));
        gl.GenVertexArrays(1, &mesh.vao);
        // The vertex array must be bound before the buffers: it records the element buffer binding
        // directly, and the array buffer through each VertexAttribPointer call. Bound later, the
        // shape would have no indices of its own.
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
        // The normal starts right after the position, one vec3 (12 bytes) into MeshVertex, so
        // those two fields must stay first and in this order.
        gl.VertexAttribPointer(render::shaders::kLocNormal, 3, GL_FLOAT, GL_FALSE,
                               sizeof(render::MeshVertex),
                               reinterpret_cast<const void*>(sizeof(glm::vec3)));
        // A divisor of 1 moves these attributes on once per instance instead of once per vertex.
        // They are enabled but given no pointer here, so they must be pointed at instance data
        // before a mesh is drawn. The loop also needs the locations from kLocModel to kLocFaces to
        // be consecutive; meshVertex has its instance inputs at 2 to 9.
        for (GLuint loc = render::shaders::kLocModel; loc <= render::shaders::kLocFaces; ++loc) {
            gl.EnableVertexAttribArray(loc);
            gl.VertexAttribDivisor(loc, 1);
        }
    }
    // Core profile refuses a draw with no vertex array bound, even where the corners come from
    // gl_VertexID alone, as in skyVertex and presentVertex.
    gl.GenVertexArrays(1, &emptyVao);
}

// Sprites: a unit quad of corners plus per-sprite instances.
void Renderer::Impl::createSpriteQuad() {
    // Two triangles, one unit across and centred on zero. particleVertex relies on both: it scales
    // a corner by the sprite's size to get the full width, and adds 0.5 to get a 0 to 1 position
    // in the texture cell.
    const float corners[] = {-0.5f, -0.5f, 0.5f, -0.5f, 0.5f,  0.5f,
                             -0.5f, -0.5f, 0.5f, 0.5f,  -0.5f, 0.5f};
    gl.GenVertexArrays(1, &spriteVao);
    gl.BindVertexArray(spriteVao);
    gl.GenBuffers(1, &spriteCornerVbo);
    gl.BindBuffer(GL_ARRAY_BUFFER, spriteCornerVbo);
    gl.BufferData(GL_ARRAY_BUFFER, sizeof(corners), corners, GL_STATIC_DRAW);
    gl.EnableVertexAttribArray(0);
    gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    gl.GenBuffers(1, &spriteStream.buffer);
    gl.BindBuffer(GL_ARRAY_BUFFER, spriteStream.buffer);
    // Reads Sprite3D as three vec4s at bytes 0, 16 and 32, which particleVertex takes as aCentre,
    // aColour and aParams. Reordering or padding that struct breaks the sprites without an error.
    // The buffer is still empty, which is fine: the vertex array records its name, and storage
    // given to that name later is what gets read.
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
    gl.GenBuffers(1, &uiStream.buffer);
    gl.BindBuffer(GL_ARRAY_BUFFER, uiStream.buffer);
    struct Attribute {
        GLint size;
        GLenum type;
        GLboolean normalised;
        size_t offset;
    };
    // The place in this table is the attribute's location, so the order must match locations 0 to
    // 5 in uiVertex. The colours are bytes marked as normalised: 255 reaches the shader as 1.0 and
    // 128 as about 0.502.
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
    // Unbound so that a later element buffer binding or attribute call does not alter the UI's
    // vertex array by accident.
    gl.BindVertexArray(0);
}

namespace {

// The bound 2D texture is read with `minFilter` when shrunk and `magFilter` when grown,
// clamped at its edges.
void filterClamped(const gl::Api& gl, GLint minFilter, GLint magFilter = GL_LINEAR) {
    // Works on whatever texture is bound, so bind first. Setting the shrinking filter is not
    // optional: GL's default expects mipmaps, and a texture with a single level would count as
    // incomplete.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// A framebuffer drawing into `texture`, or 0 where the driver cannot draw into it.
GLuint colourTarget(const gl::Api& gl, GLuint texture) {
    // The texture must already have its storage, or the framebuffer cannot be complete.
    // Framebuffer 0 is bound on return, whatever was bound before.
    GLuint fbo = 0;
    gl.GenFramebuffers(1, &fbo);
    gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    GLenum colour = GL_COLOR_ATTACHMENT0;
    gl.DrawBuffers(1, &colour);
    if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        // A framebuffer that cannot be drawn into is deleted at once, so callers need only test
        // the name against 0 and have nothing to release.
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
    // The shaders' sampler2DShadow needs this mode, and with the linear filter one read blends
    // four compares. shadowRangeFragment reads the same texture through a plain sampler2D, for
    // which GL leaves the result undefined while compare is on, so it has to be off during that
    // pass.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    // The compare gives 1, lit, where the point is no farther from the sun than the stored depth:
    // against a stored 0.55, a point at 0.40 is lit and one at 0.60 is in shadow.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    gl.GenFramebuffers(1, &shadowFbo);
    gl.BindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTexture, 0);
    GLenum none = GL_NONE;
    // There is no colour attachment, so drawing and reading colour are both switched off; a draw
    // buffer naming a missing attachment would make the framebuffer incomplete on desktop GL.
    gl.DrawBuffers(1, &none);
    gl.ReadBuffer(GL_NONE);
    // Failure here does not stop init: shadows are turned off, and the mask and range with them.
    shadowsOn = gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
}

// The ground's shadow mask on the shadow map's grid: eight bits for each of a texel's four
// corners, read unfiltered (the ground blends the four itself).
void Renderer::Impl::createGroundMask() {
    // The flag can only go from true to false here. The mask is filled from the shadow map, so it
    // is pointless without one.
    path.groundMask = path.groundMask && shadowsOn;
    if (!path.groundMask) return;
    gl.GenTextures(1, &groundMaskTexture);
    gl.BindTexture(GL_TEXTURE_2D, groundMaskTexture);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, render::kShadowMapSize, render::kShadowMapSize, 0,
                  GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // A texel's four channels belong to its own four corners. A linear filter would mix them with
    // the neighbours' corners and spoil the blend that the ground's shadowAt does itself.
    filterClamped(gl, GL_NEAREST, GL_NEAREST);
    // Without a mask the ground reads the shadow map like everything else.
    groundMaskFbo = colourTarget(gl, groundMaskTexture);
    path.groundMask = groundMaskFbo != 0;
    gl.BindTexture(GL_TEXTURE_2D, 0);
}

// The shadow map's depth range: per block of texels, the least and greatest depth its shadow
// filter can read, sixteen bits each in two bytes of a colour every GL ES 3 driver draws
// into, read unfiltered.
void Renderer::Impl::createShadowRange() {
    path.depthRange = path.depthRange && shadowsOn;
    if (!path.depthRange) return;
    // The block size should divide the map size exactly. The lookup uses shadow map coordinates
    // unchanged on this coarser grid, so a remainder would shift every cell: 100 texels in blocks
    // of 8 give 12 cells, which cover only 96.
    const int cells = render::kShadowMapSize / render::kShadowRangeBlock;
    gl.GenTextures(1, &shadowRangeTexture);
    gl.BindTexture(GL_TEXTURE_2D, shadowRangeTexture);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, cells, cells, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // Unfiltered because a blend of two blocks' least depths can lie above the true least of one
    // of them, and a point near an edge would then be taken for wholly lit.
    filterClamped(gl, GL_NEAREST, GL_NEAREST);
    // Without it every sunlit face reads the map with the filter.
    shadowRangeFbo = colourTarget(gl, shadowRangeTexture);
    path.depthRange = shadowRangeFbo != 0;
    gl.BindTexture(GL_TEXTURE_2D, 0);
}

// Sprites drawn by the game's painters, mipmapped for small icons.
void Renderer::Impl::createSpriteTexture() {
    atlas = render::buildSpriteAtlas(world.assets());
    gl.GenTextures(1, &spriteTexture);
    gl.BindTexture(GL_TEXTURE_2D, spriteTexture);
    // Pixel store state belongs to the context and outlasts this call. RGBA rows are multiples of
    // four bytes anyway, but the one-byte font rows that createFontTexture uploads next depend on
    // it: at the default of 4, a row of 510 bytes would be read as 512.
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, atlas.image.width, atlas.image.height, 0, GL_RGBA,
                  GL_UNSIGNED_BYTE, atlas.image.pixels.data());
    // Must follow the upload, as the smaller levels are made from level 0; the filter set next
    // reads across them.
    gl.GenerateMipmap(GL_TEXTURE_2D);
    filterClamped(gl, GL_LINEAR_MIPMAP_LINEAR);
    // TexImage2D has copied the pixels, so they are emptied while the rest of the atlas is kept.
    // Uploading again would need a new atlas.
    atlas.image.pixels = {};
}

// A font that fails to load is not an error for init: the reason goes to the log, fontReady stays
// false and the texture name is made all the same, but without an image. Code that draws text has
// to check fontReady.
void Renderer::Impl::createFontTexture() {
    std::string fontError;
    fontReady =
        font.load(render::FontAtlas::defaultRegular(), render::FontAtlas::defaultBold(), fontError);
    if (!fontReady) world.log().line("text is not drawn: " + fontError);
    gl.GenTextures(1, &fontTexture);
    gl.BindTexture(GL_TEXTURE_2D, fontTexture);
    // One channel is enough: uiFragment reads a distance to the glyph's edge from red, not a
    // colour.
    if (fontReady)
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_R8, font.width(), font.height(), 0, GL_RED,
                      GL_UNSIGNED_BYTE, font.pixels().data());
    filterClamped(gl, GL_LINEAR);
    gl.BindTexture(GL_TEXTURE_2D, 0);
}

Renderer::Impl::~Impl() {
    // A null entry point means the GL functions were never loaded, so there is nothing to release
    // and nothing to call. Otherwise the context must still be current here.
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
    // Zeros may be among these names when init stopped early; GL ignores them. The counts passed
    // below are written by hand and must change with the arrays.
    GLuint buffers[] = {instanceStream.buffer, spriteCornerVbo, spriteStream.buffer,
                        uiStream.buffer};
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

}  // namespace engine
