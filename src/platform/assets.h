// The assets a game makes for itself, registered with the engine as tables, one per kind:
// sprites (a painter per name), clips (a synthesis recipe per name) and particle effects (a
// preset per name). The engine owns the mechanisms (atlas packing, synthesis, the particle
// system) and learns every name from these tables, so scene files naming an asset that no
// table holds fail to load.
//
//   const engine::SpriteDef kSprites[] = {
//       {.name = "badge", .paint = paintBadge},
//       {.name = "button", .paint = paintButton, .border = 0.25f},
//   };
//   world.assets().add(kSprites);
//
// Register before installing the engine: the sound subsystem synthesises every clip the
// catalogue holds when it is installed. Adding an entry whose name is already there
// replaces it, so registering the same tables twice is harmless.
#pragma once

#include <functional>
#include <glm/glm.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Painter;
enum class AssetKind;

// A sprite: a square cell of the atlas, painted once at start. Coordinates are 0..1 of the
// cell, y down. Icons are painted white so that a tint colours them.
struct SpriteDef {
    std::string name{};
    std::function<void(Painter&)> paint{};  // none: the cell stays transparent
    float border = 0;  // nine-slice border as a fraction of the cell (0: stretched)
};

// A clip: mono samples from a recipe, then faded (one-shots), normalised and made 16-bit.
struct ClipDef {
    std::string name{};
    // Fills `out` (already sized to the clip's length, zeroed) at `sampleRate`.
    std::function<void(std::vector<float>& out, int sampleRate)> render{};
    int sampleRate = 44100;
    double seconds = 1;     // exact length (rounded to whole samples)
    bool loopable = false;  // made to loop without a seam (no fades at the ends)
    float peakDb = -6;      // peak level after normalising, in dBFS
    int samples() const;
};

enum class ParticleSpread { Sphere, UpperHemisphere, Ground };
// The atlas cells particles are drawn with: soft disc, smoke puff, four-point star, streak.
enum class ParticleShape { Soft, Puff, Star, Spark };

// A particle effect: how particles are emitted, how they move and age, how they are drawn.
struct ParticleDef {
    std::string name{};
    int burst = 0;   // particles at play
    float rate = 0;  // particles a second while emitting
    float lifeMin = 1, lifeMax = 1;
    float speedMin = 0, speedMax = 0;
    ParticleSpread spread = ParticleSpread::Sphere;
    float radius = 0;   // emitted within this distance of the object
    float gravity = 0;  // m/s^2 downwards (negative: buoyant, rises)
    float drag = 0;     // per second
    float sizeStart = 1, sizeEnd = 1;
    glm::vec4 colourStart{1}, colourEnd{1, 1, 1, 0};
    float pulse = 0;  // cycles a second of a breathing brightness (0: steady)
    // Drawing.
    ParticleShape shape = ParticleShape::Soft;
    float additive = 0.5f;  // 0: blended over, 1: added as light
    bool streaks = false;   // streaks turn along their flight on screen
    bool fireball = false;  // white-hot, then orange flame, then the effect's own colours
};

class AssetCatalog {
  public:
    void add(SpriteDef sprite);
    void add(ClipDef clip);
    void add(ParticleDef effect);
    void add(std::span<const SpriteDef> table);
    void add(std::span<const ClipDef> table);
    void add(std::span<const ParticleDef> table);

    // In the order added: the atlas packs sprites so, and a clip's index names it to the
    // sound backend.
    const std::vector<SpriteDef>& sprites() const { return sprites_; }
    const std::vector<ClipDef>& clips() const { return clips_; }
    const std::vector<ParticleDef>& effects() const { return effects_; }

    const SpriteDef* sprite(std::string_view name) const;
    const ParticleDef* effect(std::string_view name) const;
    int clipIndex(std::string_view name) const;  // -1 when there is no such clip
    // Sprites and clips, for the scene loader's checks of named asset fields.
    bool has(AssetKind kind, std::string_view name) const;
    // "a, b, c": the names of one kind, for error messages.
    std::string effectNames() const;

  private:
    std::vector<SpriteDef> sprites_;
    std::vector<ClipDef> clips_;
    std::vector<ParticleDef> effects_;
};

}  // namespace engine
