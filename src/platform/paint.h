// A 2D brush for images drawn by code: signed-distance shapes filled into square cells of
// an RGBA image (premultiplied alpha, so filtering never darkens edges). The sprite atlas
// paints every registered sprite with it; the game paints its window icon with it too.
//
//   Painter p(image, x0, y0, size);             // a cell; coordinates 0..1 of it, y down
//   p.fill(sdf::circle({0.5f, 0.5f}, 0.4f), {1, 1, 1, 1});
#pragma once

#include <cstdint>
#include <functional>
#include <glm/glm.hpp>
#include <vector>

namespace engine {

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;       // premultiplied RGBA, top row first
    glm::vec4 at(int x, int y) const;  // 0..1
    static RgbaImage blank(int width, int height);
};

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

// Signed distances in cell coordinates: negative inside.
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

// Straight-alpha copy of a premultiplied image (PNG files are not premultiplied).
std::vector<uint8_t> unpremultiplied(const RgbaImage& image);

}  // namespace engine
