/*
 * Draws antialiased shapes into a square cell of an RGBA image. A shape is a function from a point
 * to its signed distance, negative inside, and the functions in sdf build and combine such shapes.
 * Painter samples one at each pixel centre in coordinates from 0 to 1 across the cell, with y
 * down, turns the distance into coverage and blends the colour over what is there. The image holds
 * colour already multiplied by alpha, and unpremultiplied() converts it back at the end.
 */
#include <algorithm>
#include <cmath>

#include "platform/paint.h"

namespace engine {

using glm::vec2;
using glm::vec4;

// Does no bounds check, so x and y must lie inside the image.
glm::vec4 RgbaImage::at(int x, int y) const {
    size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    return vec4(pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]) / 255.0f;
}

RgbaImage RgbaImage::blank(int width, int height) {
    RgbaImage img;
    img.width = width;
    img.height = height;
    img.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    return img;
}

// ------------------------------------------------------------------ signed distances

namespace sdf {

Sdf circle(vec2 c, float r) {
    return [=](vec2 p) { return glm::length(p - c) - r; };
}

// With radii (0.4, 0.2), a point 0.5 to the right of the centre has k = 1.25 and a gradient of
// 2.5, so the distance is 0.1. At the centre itself the lower limits keep the divisions finite and
// the result far below zero.
Sdf ellipse(vec2 c, vec2 radii) {
    return [=](vec2 p) {
        vec2 q = (p - c) / radii;
        float k = glm::length(q);
        // First-order distance: exact on the axes, close enough elsewhere for edges.
        vec2 grad = q / (radii * std::max(k, 1e-6f));
        return (k - 1.0f) / std::max(glm::length(grad), 1e-6f);
    };
}

Sdf ring(vec2 c, float r, float halfWidth) {
    return [=](vec2 p) { return std::abs(glm::length(p - c) - r) - halfWidth; };
}

Sdf box(vec2 c, vec2 half, float radius) {
    return [=](vec2 p) {
        // half is the full half size with the rounding included: the box is shrunk by radius here
        // and grown again by the last term.
        vec2 q = glm::abs(p - c) - half + radius;
        return glm::length(glm::max(q, vec2(0.0f))) + std::min(std::max(q.x, q.y), 0.0f) - radius;
    };
}

Sdf segment(vec2 a, vec2 b, float halfWidth) {
    return [=](vec2 p) {
        vec2 pa = p - a, ba = b - a;
        // The lower limit on the divisor turns a segment of zero length into a disc.
        float h = std::clamp(glm::dot(pa, ba) / std::max(glm::dot(ba, ba), 1e-9f), 0.0f, 1.0f);
        return glm::length(pa - ba * h) - halfWidth;
    };
}

// Needs at least one corner, and neighbouring corners must differ, since each edge is divided by
// its squared length. The sign flips at each edge that a sideways ray from p crosses, so the
// winding direction does not matter.
Sdf polygon(std::vector<vec2> v, float radius) {
    return [v = std::move(v), radius](vec2 p) {
        float d = glm::dot(p - v[0], p - v[0]);
        float s = 1.0f;
        for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
            vec2 e = v[j] - v[i], w = p - v[i];
            vec2 b = w - e * std::clamp(glm::dot(w, e) / glm::dot(e, e), 0.0f, 1.0f);
            d = std::min(d, glm::dot(b, b));
            bool c1 = p.y >= v[i].y, c2 = p.y<v[j].y, c3 = e.x * w.y> e.y * w.x;
            if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
        }
        return s * std::sqrt(d) - radius;
    };
}

Sdf rotated(Sdf s, vec2 centre, float degrees) {
    float a = glm::radians(degrees);
    float cs = std::cos(a), sn = std::sin(a);
    return [=](vec2 p) {
        // Turns the sample point backwards, which turns the shape forwards. At 90 degrees a point
        // below the centre reads what the shape has to its right.
        vec2 d = p - centre;
        // Screen y points down: a positive angle turns clockwise on screen.
        return s(centre + vec2(cs * d.x + sn * d.y, -sn * d.x + cs * d.y));
    };
}

Sdf unite(Sdf a, Sdf b) {
    return [=](vec2 p) { return std::min(a(p), b(p)); };
}
Sdf subtract(Sdf a, Sdf b) {
    return [=](vec2 p) { return std::max(a(p), -b(p)); };
}
Sdf intersect(Sdf a, Sdf b) {
    return [=](vec2 p) { return std::max(a(p), b(p)); };
}

Sdf sector(Sdf s, vec2 c, float fromDegrees, float toDegrees) {
    std::vector<vec2> wedge{c};
    // Keeps each step under 10 degrees: a sweep of 90 gets 10 steps of 9. The rim at radius 3 then
    // lies well outside the unit cell and only the two straight sides cut. The two angles must
    // differ.
    int steps = std::max(2, static_cast<int>(std::abs(toDegrees - fromDegrees) / 10.0f) + 1);
    for (int i = 0; i <= steps; ++i) {
        float a = glm::radians(fromDegrees + (toDegrees - fromDegrees) * static_cast<float>(i) /
                                                 static_cast<float>(steps));
        wedge.push_back(c + vec2(std::cos(a), -std::sin(a)) * 3.0f);
    }
    return intersect(std::move(s), polygon(std::move(wedge)));
}

}  // namespace sdf

// ------------------------------------------------------------------ painter

Painter::Painter(RgbaImage& image, int x0, int y0, int size)
    : image_(image), x0_(x0), y0_(y0), size_(size) {}

template <class ColourAt>
void Painter::paint(const Sdf& shape, ColourAt colourAt, bool soft, float width) {
    const float n = static_cast<float>(size_);
    for (int y = 0; y < size_; ++y) {
        for (int x = 0; x < size_; ++x) {
            vec2 p((static_cast<float>(x) + 0.5f) / n, (static_cast<float>(y) + 0.5f) / n);
            // In pixels from here on, so a hard edge blends over one pixel: a distance of 0.25
            // gives a coverage of 0.25.
            float d = shape(p) * n;
            float cover;
            if (soft) {
                // The inside is fully covered; outside, coverage falls to 37% at a distance of
                // width, which is a fraction of the cell and must be above zero.
                float out = std::max(d, 0.0f) / (width * n);
                cover = std::exp(-out * out);
            } else {
                cover = std::clamp(0.5f - d, 0.0f, 1.0f);
            }
            if (cover <= 0.0f) continue;
            vec4 c = colourAt(p);
            float a = c.a * cover;
            size_t i = (static_cast<size_t>(y0_ + y) * static_cast<size_t>(image_.width) +
                        static_cast<size_t>(x0_ + x)) *
                       4;
            uint8_t* px = &image_.pixels[i];
            for (int k = 0; k < 3; ++k) {
                float dst = px[k] / 255.0f;
                // The colour comes in with straight alpha and is multiplied here. White at alpha
                // 0.5 on a blank pixel stores 128 in all four bytes.
                px[k] = static_cast<uint8_t>(
                    std::lround(std::clamp(c[k] * a + dst * (1 - a), 0.0f, 1.0f) * 255));
            }
            float da = px[3] / 255.0f;
            px[3] =
                static_cast<uint8_t>(std::lround(std::clamp(a + da * (1 - a), 0.0f, 1.0f) * 255));
        }
    }
}

void Painter::fill(const Sdf& shape, vec4 colour) {
    paint(
        shape, [&](vec2) { return colour; }, false, 0);
}

// The gradient runs over the whole cell, not over the shape's own height.
void Painter::fillVertical(const Sdf& shape, vec4 top, vec4 bottom) {
    paint(
        shape, [&](vec2 p) { return glm::mix(top, bottom, std::clamp(p.y, 0.0f, 1.0f)); }, false,
        0);
}

void Painter::glow(const Sdf& shape, vec4 colour, float width) {
    paint(
        shape, [&](vec2) { return colour; }, true, width);
}

std::vector<uint8_t> unpremultiplied(const RgbaImage& image) {
    std::vector<uint8_t> out = image.pixels;
    for (size_t i = 0; i < out.size(); i += 4) {
        int a = out[i + 3];
        // Zero alpha would divide by zero, and full alpha needs no change. A pixel of 128 with
        // alpha 128 comes back as 255.
        if (a == 0 || a == 255) continue;
        for (int k = 0; k < 3; ++k)
            out[i + k] = static_cast<uint8_t>(std::min(255, out[i + k] * 255 / a));
    }
    return out;
}

}  // namespace engine
