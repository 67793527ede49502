// The sprite atlas the game draws for itself at start: icons, panels, portraits and the
// particle shapes, painted with signed-distance shapes into one RGBA image (premultiplied
// alpha, so filtering never darkens edges).
#pragma once

#include <cstdint>
#include <functional>
#include <glm/glm.hpp>
#include <map>
#include <string>
#include <vector>

namespace engine::render {

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;       // premultiplied RGBA, top row first
    glm::vec4 at(int x, int y) const;  // 0..1
};

struct SpriteRect {
    glm::vec2 uvMin{0};  // top-left in 0..1 of the atlas
    glm::vec2 uvMax{1};
    float border = 0;   // nine-slice border in atlas pixels (0: stretched)
    int pixelSize = 0;  // edge of the square cell in atlas pixels
};

struct SpriteAtlas {
    RgbaImage image;
    std::map<std::string, SpriteRect, std::less<>> sprites;
    const SpriteRect* find(std::string_view name) const;
};

// Names registered as sprites, in atlas order.
const std::vector<std::string>& publicSpriteNames();
// Particle shapes in the same atlas: soft disc, smoke puff, four-point star, spark streak.
inline constexpr const char* kFxSoft = "fx_soft";
inline constexpr const char* kFxPuff = "fx_puff";
inline constexpr const char* kFxStar = "fx_star";
inline constexpr const char* kFxSpark = "fx_spark";

SpriteAtlas buildSpriteAtlas();

// A 2D brush painting signed-distance shapes into a square cell; coordinates are 0..1 of
// the cell, y down. Shared with the window icon.
class Painter {
  public:
    using Sdf = std::function<float(glm::vec2)>;
    Painter(RgbaImage& image, int x0, int y0, int size);
    void fill(const Sdf& shape, glm::vec4 colour);
    // Fill whose colour varies with the cell's y (top colour at y = 0, bottom at y = 1).
    void fillVertical(const Sdf& shape, glm::vec4 top, glm::vec4 bottom);
    // Fill whose alpha falls off with the shape's distance (a glow): alpha * exp(-(d/width)^2)
    void glow(const Sdf& shape, glm::vec4 colour, float width);
    int size() const { return size_; }

  private:
    template <class ColourAt>
    void paint(const Sdf& shape, ColourAt colourAt, bool soft, float width);
    RgbaImage& image_;
    int x0_, y0_, size_;
};

namespace sdf {
using Sdf = Painter::Sdf;
Sdf circle(glm::vec2 c, float r);
Sdf ellipse(glm::vec2 c, glm::vec2 radii);
Sdf ring(glm::vec2 c, float r, float halfWidth);
Sdf box(glm::vec2 c, glm::vec2 half, float radius = 0);
Sdf segment(glm::vec2 a, glm::vec2 b, float halfWidth);
Sdf polygon(std::vector<glm::vec2> points, float radius = 0);
Sdf rotated(Sdf s, glm::vec2 centre, float degrees);
Sdf unite(Sdf a, Sdf b);
Sdf subtract(Sdf a, Sdf b);
Sdf intersect(Sdf a, Sdf b);
// The part of `s` whose angle around `c` lies between from and to (degrees, 0 = +x,
// counter-clockwise on screen).
Sdf sector(Sdf s, glm::vec2 c, float fromDegrees, float toDegrees);
}  // namespace sdf

// The game's icon (a police car in a badge) for the window and the desktop entry.
RgbaImage buildAppIcon(int size);
// Straight-alpha copy of a premultiplied image (PNG files are not premultiplied).
std::vector<uint8_t> unpremultiplied(const RgbaImage& image);

}  // namespace engine::render
