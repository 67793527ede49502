// Drawing the world: cameras, primitive meshes, particles, the UI and the ad simulator.
//
// Models in content are object trees of primitive shapes, each a MeshRenderer:
//   "box"       1 x 1 x 1, centred on the object
//   "cylinder"  radius 0.5, height 1 along Y, centred
//   "cone"      base radius 0.5 at y = -0.5, tip at y = +0.5
//   "sphere"    radius 0.5 (low-poly, faceted)
//   "plane"     1 x 1 in XZ at y = 0, facing +Y (one-sided)
//   "wedge"     a ramp: 1 x 1 floor, vertical back face at z = +0.5, slope rising towards +Z
//   "ring"      a torus in the XY plane (hole along Z), outer radius 0.5, tube radius 0.08
// Scale the object to size them. Faces are flat-shaded; colours are [r, g, b, a] in sRGB,
// alpha below 1 draws translucent (after everything opaque, without writing depth).
//
// Light: one warm sun low in the west (from -X), a cool sky fill, shadows near the camera,
// distance fog into the sky gradient (pale gold at the horizon to deep blue overhead),
// thinner with height. Small bright emitters (light bars, nav lights) get a soft halo.
//
// Cost: meshes are drawn instanced, one call per shape and surface kind per pass, so a
// city of hundreds of buildings is a handful of draw calls. Things narrower than a pixel
// on screen are skipped, round shapes far away use a coarser mesh, and flat things (road
// paint, slabs, planes) and things under about 0.7 m throw no shadow.
//
// A camera looks along its object's +Z with +Y up and +X to the right of the screen. Every
// live camera is drawn each frame, in increasing `depth`; "sky" clears to the sky, "depth"
// clears only depth (an overlay camera). The UI is drawn over all cameras.
#pragma once

#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/script.h"
#include "platform/ui.h"

namespace engine {

class World;
class AssetCatalog;

enum class Shape { Box, Cylinder, Cone, Sphere, Plane, Wedge, Ring };
inline constexpr int kShapeCount = 7;
std::optional<Shape> shapeFromName(std::string_view name);
const char* shapeName(Shape shape);

class Camera : public Behaviour {
  public:
    static void describe(ClassBuilder<Camera>& c);

    float fieldOfView = 60.0f;  // vertical, degrees
    float nearClip = 0.3f;
    float farClip = 1500.0f;
    float depth = 0.0f;         // lower first
    std::string clear = "sky";  // "sky" or "depth"

    bool clearsSky() const { return clear != "depth"; }
    // View and projection in the world's convention: +Z ahead, +X right, depth 0..1 maps
    // to near..far (GL clip space -1..1).
    glm::mat4 viewMatrix() const;
    glm::mat4 projectionMatrix(float aspect) const;
    // A world point on the screen: x, y in 0..1 from the bottom-left corner, z the distance
    // ahead of the camera; nullopt when it is behind the camera.
    std::optional<glm::vec3> worldToViewport(glm::vec3 point, float aspect) const;
};

class MeshRenderer : public Behaviour {
  public:
    static void describe(ClassBuilder<MeshRenderer>& c);

    std::string shape = "box";
    glm::vec4 colour{0.8f, 0.8f, 0.8f, 1.0f};
    // Light the surface gives off by itself (lit windows, light bars, nav lights):
    // emission colour x strength, unaffected by the sun and seen through fog.
    glm::vec4 emission{1.0f, 1.0f, 1.0f, 1.0f};
    float emissionStrength = 0.0f;
    // Pulsing emission: cycles a second (0: steady) and phase (0..1) so two lights can
    // alternate (a red and a blue bar half a cycle apart).
    float pulse = 0.0f;
    float pulsePhase = 0.0f;
    // Storey height in metres of window bands on the side faces (0: none). The bands are
    // glass-tinted, and lit with the emission colour when emissionStrength is above 0.
    float windowBands = 0.0f;
    // Burnt look: darkened and sooty, emission off (a wrecked car).
    bool burnt = false;

    Shape shapeKind() const { return shapeFromName(shape).value_or(Shape::Box); }
};

// Declares Camera and MeshRenderer (once; later calls do nothing).
void registerRenderComponents(Registry& registry);

// The sprites the engine draws with itself: "white" (solid), "circle", and "panel" (a
// rounded rectangle drawn nine-sliced, so corners keep their shape). Every other sprite comes
// from the world's asset catalogue; the atlas is painted from both when the renderer starts.
void registerEngineSprites(AssetCatalog& catalog);

struct RenderStats {
    int drawCalls = 0;          // last frame
    int instances = 0;          // meshes drawn in the last frame's camera passes
    int triangles = 0;          // of those meshes
    int shadowTriangles = 0;    // in the shadow map the last frame's lighting read
    int shadowPasses = 0;       // times the shadow map was drawn in the last frame (0: kept)
    int groundMaskPasses = 0;   // times the ground's shadow mask was filled from the map
    int groundInstances = 0;    // meshes shaded by the ground's shadow mask
    int shadowRangePasses = 0;  // times the map's depth range was filled
    int rangeInstances = 0;     // sunlit faces shaded from the depth range first
    int cameras = 0;
    int particles = 0;
    int uiQuads = 0;
};

// How much the renderer draws, for slower devices: the sun's shadow map, and the share of
// the screen's resolution the world is drawn at (scaled up to fill it). The UI is always
// drawn at the screen's own resolution.
struct RenderQuality {
    bool shadows = true;
    float scale = 1.0f;  // 0.25 to 1
};

// Draws a World into the current OpenGL 3.3 core context.
class Renderer {
  public:
    using GetProc = void* (*)(const char* name);
    // nullptr and a message when the context cannot serve (too old, a shader the driver
    // refuses, a missing entry point).
    static std::unique_ptr<Renderer> create(World& world, GetProc getProc, std::string& error);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // One frame into the default framebuffer of this size (pixels).
    void drawFrame(int width, int height);
    const RenderStats& stats() const;
    void setQuality(const RenderQuality& quality);
    const RenderQuality& quality() const;
    std::string driverDescription() const;
    // Waits until the GPU has finished the frame (benchmarks time whole frames).
    void finish();

    // The last frame drawn: RGBA rows, top row first.
    std::vector<uint8_t> readPixels(int& width, int& height) const;
    bool savePng(const std::string& file, std::string& error) const;

    struct Impl;

  private:
    explicit Renderer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The ad simulator's full-screen overlays (interstitial, rewarded countdown) take every
// press while open; a press on the close button closes the overlay (a rewarded video
// closed early is not completed). True when an overlay took the press. Positions are
// screen pixels, origin top-left.
bool handleAdPointer(World& world, glm::vec2 screenPoint, glm::ivec2 screenSize);
// Where the open overlay's close button is, if one is open.
std::optional<UiRect> adCloseButton(const AdService& ads, glm::ivec2 screenSize);

// The UI font's measure of a text's glyphs, as the renderer draws them; the font is read
// once, on first use, so a headless run measures what a window shows.
TextInk uiFontInk();

// Writes RGBA rows (top first) as a PNG; false with a message when the file cannot be written.
bool writePng(const std::string& file, int width, int height, const std::vector<uint8_t>& rgba,
              std::string& error);

}  // namespace engine
