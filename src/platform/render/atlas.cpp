#include "platform/render/atlas.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <future>
#include <glm/gtc/constants.hpp>
#include <thread>

namespace engine::render {

using glm::vec2;
using glm::vec4;

glm::vec4 RgbaImage::at(int x, int y) const {
    size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    return vec4(pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]) / 255.0f;
}

const SpriteRect* SpriteAtlas::find(std::string_view name) const {
    auto it = sprites.find(name);
    return it == sprites.end() ? nullptr : &it->second;
}

// ------------------------------------------------------------------ signed distances

namespace sdf {

Sdf circle(vec2 c, float r) {
    return [=](vec2 p) { return glm::length(p - c) - r; };
}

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
        vec2 q = glm::abs(p - c) - half + radius;
        return glm::length(glm::max(q, vec2(0.0f))) + std::min(std::max(q.x, q.y), 0.0f) - radius;
    };
}

Sdf segment(vec2 a, vec2 b, float halfWidth) {
    return [=](vec2 p) {
        vec2 pa = p - a, ba = b - a;
        float h = std::clamp(glm::dot(pa, ba) / std::max(glm::dot(ba, ba), 1e-9f), 0.0f, 1.0f);
        return glm::length(pa - ba * h) - halfWidth;
    };
}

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
    int steps = std::max(2, static_cast<int>(std::abs(toDegrees - fromDegrees) / 10.0f) + 1);
    for (int i = 0; i <= steps; ++i) {
        float a =
            glm::radians(fromDegrees + (toDegrees - fromDegrees) * static_cast<float>(i) / steps);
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
            float d = shape(p) * n;
            float cover;
            if (soft) {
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

void Painter::fillVertical(const Sdf& shape, vec4 top, vec4 bottom) {
    paint(
        shape, [&](vec2 p) { return glm::mix(top, bottom, std::clamp(p.y, 0.0f, 1.0f)); }, false,
        0);
}

void Painter::glow(const Sdf& shape, vec4 colour, float width) {
    paint(
        shape, [&](vec2) { return colour; }, true, width);
}

// ------------------------------------------------------------------ the sprites

namespace {

// A browser build has no threads (and a job that cannot start a thread would wait for itself
// for ever): there the jobs run one after the other at get().
#ifdef __EMSCRIPTEN__
constexpr auto kJobLaunch = std::launch::deferred;
#else
constexpr auto kJobLaunch = std::launch::async;
#endif

using namespace sdf;
const vec4 kWhite(1.0f);
vec4 rgb(float r, float g, float b, float a = 1.0f) {
    return {r, g, b, a};
}

void arrow(Painter& p, float degrees) {
    // Pointing right, then turned.
    auto shaft = box({0.40f, 0.5f}, {0.22f, 0.085f}, 0.04f);
    auto head = polygon({{0.50f, 0.20f}, {0.86f, 0.5f}, {0.50f, 0.80f}}, 0.03f);
    p.fill(rotated(unite(shaft, head), {0.5f, 0.5f}, degrees), kWhite);
}

void speaker(Painter& p) {
    p.fill(unite(box({0.24f, 0.5f}, {0.08f, 0.11f}, 0.02f),
                 polygon({{0.28f, 0.39f}, {0.48f, 0.22f}, {0.48f, 0.78f}, {0.28f, 0.61f}}, 0.02f)),
           kWhite);
}

// A foot pedal: a rounded plate with rubber ridges on a lever down to its pivot.
void pedal(Painter& p, glm::vec2 plateCentre, glm::vec2 half, int ridges) {
    p.fill(segment({0.5f, plateCentre.y + half.y - 0.04f}, {0.5f, 0.84f}, 0.045f), kWhite);
    p.fill(circle({0.5f, 0.85f}, 0.07f), kWhite);
    p.fill(circle({0.5f, 0.85f}, 0.025f), rgb(0.55f, 0.55f, 0.58f));
    p.fill(box(plateCentre, half, 0.08f), kWhite);
    float span = half.y * 2.0f - 0.14f;
    for (int i = 0; i < ridges; ++i) {
        float y = plateCentre.y - half.y + 0.07f +
                  span * (static_cast<float>(i) + 0.5f) / static_cast<float>(ridges);
        p.fill(box({plateCentre.x, y}, {half.x - 0.06f, 0.02f}, 0.02f), rgb(0.55f, 0.55f, 0.58f));
    }
}

struct Face {
    vec4 background, skin, hair, accent;
    int style;
};

void criminal(Painter& p, const Face& f) {
    const vec4 dark = rgb(0.10f, 0.09f, 0.12f);
    p.fillVertical(circle({0.5f, 0.5f}, 0.47f), f.background,
                   f.background * vec4(0.7f, 0.7f, 0.7f, 1.0f));
    p.fill(ring({0.5f, 0.5f}, 0.455f, 0.018f), rgb(1, 1, 1, 0.85f));
    auto inside = circle({0.5f, 0.5f}, 0.44f);
    // Shoulders and neck.
    p.fill(intersect(inside, ellipse({0.5f, 0.98f}, {0.36f, 0.22f})), f.accent);
    p.fill(box({0.5f, 0.74f}, {0.08f, 0.08f}, 0.02f), f.skin * vec4(0.85f, 0.85f, 0.85f, 1.0f));
    // Head.
    auto head = ellipse({0.5f, 0.50f}, {0.20f, 0.24f});
    p.fill(unite(head, unite(circle({0.30f, 0.52f}, 0.045f), circle({0.70f, 0.52f}, 0.045f))),
           f.skin);
    switch (f.style) {
        case 0:  // beanie
            p.fill(intersect(ellipse({0.5f, 0.40f}, {0.22f, 0.20f}),
                             box({0.5f, 0.30f}, {0.25f, 0.12f})),
                   f.hair);
            p.fill(box({0.5f, 0.405f}, {0.215f, 0.035f}, 0.02f),
                   f.hair * vec4(0.8f, 0.8f, 0.8f, 1.0f));
            p.fill(circle({0.5f, 0.17f}, 0.04f), f.hair);
            break;
        case 1:  // cap with a peak
            p.fill(intersect(ellipse({0.5f, 0.38f}, {0.21f, 0.16f}),
                             box({0.5f, 0.30f}, {0.25f, 0.09f})),
                   f.hair);
            p.fill(ellipse({0.62f, 0.385f}, {0.17f, 0.035f}),
                   f.hair * vec4(0.85f, 0.85f, 0.85f, 1.0f));
            break;
        case 2:  // bald with a scar
            p.fill(ellipse({0.44f, 0.34f}, {0.06f, 0.03f}), rgb(1, 1, 1, 0.35f));
            p.fill(segment({0.60f, 0.40f}, {0.66f, 0.50f}, 0.008f), rgb(0.6f, 0.2f, 0.2f));
            break;
        case 3:  // spiky hair
            p.fill(polygon({{0.28f, 0.44f},
                            {0.27f, 0.26f},
                            {0.35f, 0.32f},
                            {0.38f, 0.16f},
                            {0.46f, 0.28f},
                            {0.52f, 0.13f},
                            {0.57f, 0.28f},
                            {0.66f, 0.17f},
                            {0.66f, 0.32f},
                            {0.74f, 0.27f},
                            {0.72f, 0.44f},
                            {0.6f, 0.36f},
                            {0.4f, 0.36f}}),
                   f.hair);
            break;
        default:  // hood
            p.fill(subtract(intersect(inside, ellipse({0.5f, 0.52f}, {0.30f, 0.36f})),
                            ellipse({0.5f, 0.53f}, {0.20f, 0.25f})),
                   f.hair);
            break;
    }
    // Eyes: a bandit mask for most, dark glasses for the cap, a patch for the spiky one.
    if (f.style == 1) {
        p.fill(unite(box({0.42f, 0.49f}, {0.07f, 0.04f}, 0.03f),
                     box({0.58f, 0.49f}, {0.07f, 0.04f}, 0.03f)),
               dark);
        p.fill(segment({0.45f, 0.48f}, {0.55f, 0.48f}, 0.012f), dark);
    } else {
        if (f.style == 0 || f.style == 4) p.fill(box({0.5f, 0.49f}, {0.205f, 0.055f}, 0.04f), dark);
        for (float x : {0.42f, 0.58f}) {
            if (f.style == 3 && x > 0.5f) continue;
            p.fill(ellipse({x, 0.49f}, {0.04f, 0.028f}), kWhite);
            p.fill(circle({x + 0.008f, 0.492f}, 0.016f), dark);
        }
        if (f.style == 3) {
            p.fill(ellipse({0.58f, 0.49f}, {0.05f, 0.04f}), dark);
            p.fill(segment({0.50f, 0.40f}, {0.72f, 0.46f}, 0.008f), dark);
        }
    }
    // Brows: a frown.
    p.fill(unite(segment({0.36f, 0.42f}, {0.46f, 0.445f}, 0.013f),
                 segment({0.54f, 0.445f}, {0.64f, 0.42f}, 0.013f)),
           f.style == 2 ? dark : f.hair * vec4(0.7f, 0.7f, 0.7f, 1.0f));
    // Nose and mouth.
    p.fill(segment({0.50f, 0.52f}, {0.49f, 0.58f}, 0.012f), f.skin * vec4(0.8f, 0.8f, 0.8f, 1.0f));
    switch (f.style) {
        case 2:  // moustache
            p.fill(polygon({{0.38f, 0.66f},
                            {0.46f, 0.60f},
                            {0.5f, 0.62f},
                            {0.54f, 0.60f},
                            {0.62f, 0.66f},
                            {0.5f, 0.645f}},
                           0.01f),
                   dark);
            break;
        case 3:  // a toothy grin
            p.fill(intersect(ellipse({0.5f, 0.62f}, {0.09f, 0.05f}),
                             box({0.5f, 0.65f}, {0.1f, 0.035f})),
                   dark);
            p.fill(box({0.5f, 0.628f}, {0.07f, 0.008f}), kWhite);
            break;
        case 4:  // bandana over the mouth
            p.fill(intersect(head, polygon({{0.25f, 0.57f}, {0.75f, 0.57f}, {0.5f, 0.80f}})),
                   f.accent * vec4(1.3f, 0.6f, 0.6f, 1.0f));
            break;
        default:  // a smirk
            p.fill(segment({0.44f, 0.64f}, {0.57f, 0.62f}, 0.011f), dark);
            if (f.style == 1)
                for (float x = 0.40f; x < 0.62f; x += 0.035f)
                    for (float y = 0.66f; y < 0.72f; y += 0.03f)
                        p.fill(circle({x, y}, 0.006f), dark * vec4(1, 1, 1, 0.5f));
            break;
    }
}

void drawSprite(const std::string& name, Painter& p) {
    const vec2 c(0.5f, 0.5f);
    if (name == "circle") {
        p.fill(circle(c, 0.46f), kWhite);
    } else if (name == "panel") {
        p.fill(box(c, {0.49f, 0.49f}, 0.2f), kWhite);
    } else if (name == "button") {
        auto shape = box(c, {0.49f, 0.49f}, 0.2f);
        p.fillVertical(shape, kWhite, rgb(0.80f, 0.80f, 0.80f));
        p.fill(subtract(shape, box({0.5f, 0.47f}, {0.49f, 0.46f}, 0.2f)), rgb(0.55f, 0.55f, 0.55f));
        p.fill(box({0.5f, 0.16f}, {0.36f, 0.04f}, 0.04f), rgb(1, 1, 1, 0.35f));
    } else if (name == "coin") {
        const vec4 rim = rgb(0.78f, 0.50f, 0.08f);
        p.fill(circle(c, 0.45f), rim);
        p.fillVertical(circle(c, 0.39f), rgb(1.0f, 0.88f, 0.38f), rgb(0.95f, 0.68f, 0.15f));
        p.fill(ring(c, 0.32f, 0.018f), rim * vec4(1, 1, 1, 0.7f));
        std::vector<vec2> star;
        for (int i = 0; i < 10; ++i) {
            float a = glm::radians(90.0f + 36.0f * static_cast<float>(i));
            float r = i % 2 == 0 ? 0.22f : 0.09f;
            star.push_back(c + vec2(std::cos(a), -std::sin(a)) * r);
        }
        p.fill(polygon(star, 0.01f), rim);
        p.fill(sector(ring(c, 0.41f, 0.02f), c, 100, 170), rgb(1, 1, 0.9f, 0.8f));
    } else if (name == "lock") {
        p.fill(sector(ring({0.5f, 0.42f}, 0.17f, 0.055f), {0.5f, 0.42f}, 0, 180), kWhite);
        p.fill(unite(segment({0.33f, 0.42f}, {0.33f, 0.50f}, 0.055f),
                     segment({0.67f, 0.42f}, {0.67f, 0.50f}, 0.055f)),
               kWhite);
        p.fill(subtract(box({0.5f, 0.66f}, {0.26f, 0.2f}, 0.05f),
                        unite(circle({0.5f, 0.62f}, 0.05f), box({0.5f, 0.70f}, {0.022f, 0.07f}))),
               kWhite);
    } else if (name == "star") {
        std::vector<vec2> pts;
        for (int i = 0; i < 10; ++i) {
            float a = glm::radians(90.0f + 36.0f * static_cast<float>(i));
            float r = i % 2 == 0 ? 0.46f : 0.19f;
            pts.push_back(vec2(0.5f, 0.53f) + vec2(std::cos(a), -std::sin(a)) * r);
        }
        p.fill(polygon(pts, 0.02f), rgb(0.85f, 0.45f, 0.05f));
        p.fillVertical(polygon(pts, -0.025f), rgb(1.0f, 0.92f, 0.40f), rgb(1.0f, 0.65f, 0.10f));
    } else if (name == "helicopter") {
        auto body = ellipse({0.58f, 0.54f}, {0.21f, 0.14f});
        auto boom =
            polygon({{0.40f, 0.48f}, {0.10f, 0.46f}, {0.10f, 0.50f}, {0.42f, 0.60f}}, 0.01f);
        auto fin = polygon({{0.07f, 0.34f}, {0.14f, 0.34f}, {0.17f, 0.50f}, {0.09f, 0.50f}}, 0.01f);
        auto mast = box({0.58f, 0.37f}, {0.025f, 0.04f});
        auto rotor = box({0.56f, 0.31f}, {0.40f, 0.018f}, 0.018f);
        auto skids = unite(box({0.58f, 0.78f}, {0.24f, 0.02f}, 0.02f),
                           unite(segment({0.48f, 0.66f}, {0.46f, 0.78f}, 0.018f),
                                 segment({0.68f, 0.66f}, {0.70f, 0.78f}, 0.018f)));
        auto window =
            intersect(ellipse({0.66f, 0.50f}, {0.11f, 0.08f}), box({0.70f, 0.46f}, {0.11f, 0.07f}));
        p.fill(subtract(unite(unite(body, boom), unite(unite(fin, mast), unite(rotor, skids))),
                        window),
               kWhite);
        p.fill(window, rgb(1, 1, 1, 0.45f));
    } else if (name == "car") {
        auto body = box({0.5f, 0.58f}, {0.42f, 0.10f}, 0.06f);
        auto cabin =
            polygon({{0.24f, 0.50f}, {0.36f, 0.32f}, {0.64f, 0.32f}, {0.78f, 0.50f}}, 0.03f);
        auto windows = unite(
            polygon({{0.31f, 0.48f}, {0.39f, 0.36f}, {0.49f, 0.36f}, {0.49f, 0.48f}}, 0.005f),
            polygon({{0.53f, 0.48f}, {0.53f, 0.36f}, {0.62f, 0.36f}, {0.71f, 0.48f}}, 0.005f));
        auto arches = unite(circle({0.28f, 0.68f}, 0.125f), circle({0.72f, 0.68f}, 0.125f));
        p.fill(subtract(subtract(unite(body, cabin), windows), arches), kWhite);
        p.fill(windows, rgb(1, 1, 1, 0.45f));
        for (float x : {0.28f, 0.72f}) {
            p.fill(circle({x, 0.68f}, 0.10f), kWhite);
            p.fill(circle({x, 0.68f}, 0.04f), rgb(1, 1, 1, 0.5f));
        }
    } else if (name == "flying_car") {
        // The car lifted on swept wings, with its thruster glowing underneath.
        auto body = box({0.5f, 0.50f}, {0.34f, 0.08f}, 0.05f);
        auto cabin =
            polygon({{0.30f, 0.44f}, {0.40f, 0.30f}, {0.62f, 0.30f}, {0.72f, 0.44f}}, 0.03f);
        auto windows = unite(
            polygon({{0.36f, 0.42f}, {0.42f, 0.33f}, {0.50f, 0.33f}, {0.50f, 0.42f}}, 0.005f),
            polygon({{0.53f, 0.42f}, {0.53f, 0.33f}, {0.60f, 0.33f}, {0.67f, 0.42f}}, 0.005f));
        auto wings = unite(
            polygon({{0.36f, 0.52f}, {0.04f, 0.66f}, {0.10f, 0.70f}, {0.46f, 0.58f}}, 0.01f),
            polygon({{0.64f, 0.52f}, {0.96f, 0.66f}, {0.90f, 0.70f}, {0.54f, 0.58f}}, 0.01f));
        p.fill(subtract(unite(unite(body, cabin), wings), windows), kWhite);
        p.fill(windows, rgb(1, 1, 1, 0.45f));
        p.fill(polygon({{0.42f, 0.60f}, {0.58f, 0.60f}, {0.5f, 0.86f}}, 0.02f), rgb(1, 1, 1, 0.6f));
    } else if (name == "pause") {
        p.fill(unite(box({0.36f, 0.5f}, {0.08f, 0.28f}, 0.04f),
                     box({0.64f, 0.5f}, {0.08f, 0.28f}, 0.04f)),
               kWhite);
    } else if (name == "play") {
        p.fill(polygon({{0.32f, 0.20f}, {0.80f, 0.5f}, {0.32f, 0.80f}}, 0.04f), kWhite);
    } else if (name == "restart") {
        p.fill(sector(ring(c, 0.27f, 0.065f), c, 110, 400), kWhite);
        // The head at the arc's end, pointing on round into the gap.
        float a = glm::radians(400.0f);
        vec2 radial(std::cos(a), -std::sin(a)), along(-std::sin(a), -std::cos(a));
        vec2 end = c + radial * 0.27f;
        p.fill(polygon({end + radial * 0.15f, end + along * 0.17f, end - radial * 0.15f}, 0.012f),
               kWhite);
    } else if (name == "home") {
        auto roof = polygon({{0.5f, 0.14f}, {0.88f, 0.48f}, {0.12f, 0.48f}}, 0.025f);
        auto house = box({0.5f, 0.64f}, {0.26f, 0.20f}, 0.02f);
        auto door = box({0.5f, 0.72f}, {0.07f, 0.13f}, 0.02f);
        p.fill(subtract(unite(roof, house), door), kWhite);
        p.fill(box({0.72f, 0.27f}, {0.04f, 0.09f}), kWhite);
    } else if (name == "sound_on") {
        speaker(p);
        p.fill(sector(ring({0.48f, 0.5f}, 0.15f, 0.035f), {0.48f, 0.5f}, -50, 50), kWhite);
        p.fill(sector(ring({0.48f, 0.5f}, 0.28f, 0.035f), {0.48f, 0.5f}, -50, 50), kWhite);
    } else if (name == "sound_off") {
        speaker(p);
        p.fill(unite(segment({0.60f, 0.38f}, {0.84f, 0.62f}, 0.04f),
                     segment({0.60f, 0.62f}, {0.84f, 0.38f}, 0.04f)),
               kWhite);
    } else if (name == "music") {
        auto heads = unite(rotated(ellipse({0.30f, 0.74f}, {0.11f, 0.075f}), {0.30f, 0.74f}, -20),
                           rotated(ellipse({0.70f, 0.66f}, {0.11f, 0.075f}), {0.70f, 0.66f}, -20));
        auto stems =
            unite(box({0.385f, 0.46f}, {0.03f, 0.28f}), box({0.785f, 0.38f}, {0.03f, 0.28f}));
        auto beam = polygon({{0.355f, 0.18f}, {0.815f, 0.10f}, {0.815f, 0.22f}, {0.355f, 0.30f}});
        p.fill(unite(heads, unite(stems, beam)), kWhite);
    } else if (name == "video") {
        p.fill(subtract(box({0.40f, 0.5f}, {0.28f, 0.20f}, 0.06f),
                        polygon({{0.33f, 0.40f}, {0.50f, 0.5f}, {0.33f, 0.60f}}, 0.01f)),
               kWhite);
        p.fill(polygon({{0.70f, 0.5f}, {0.90f, 0.33f}, {0.90f, 0.67f}}, 0.02f), kWhite);
    } else if (name == "settings") {
        Sdf gear = circle(c, 0.27f);
        for (int i = 0; i < 8; ++i)
            gear = unite(gear, rotated(box({0.5f, 0.19f}, {0.065f, 0.10f}, 0.02f), c,
                                       45.0f * static_cast<float>(i)));
        p.fill(subtract(gear, circle(c, 0.11f)), kWhite);
    } else if (name == "arrow_right") {
        arrow(p, 0);
    } else if (name == "arrow_down") {
        arrow(p, 90);
    } else if (name == "arrow_left") {
        arrow(p, 180);
    } else if (name == "arrow_up") {
        arrow(p, 270);
    } else if (name == "steering_wheel") {
        Sdf wheel = ring(c, 0.37f, 0.065f);
        wheel = unite(wheel, circle(c, 0.10f));
        wheel = unite(wheel, segment({0.14f, 0.47f}, {0.86f, 0.47f}, 0.045f));
        wheel = unite(wheel, segment(c, {0.5f, 0.86f}, 0.05f));
        p.fill(subtract(wheel, circle(c, 0.04f)), kWhite);
    } else if (name == "joystick_base") {
        p.fill(circle(c, 0.47f), rgb(1, 1, 1, 0.22f));
        p.fill(ring(c, 0.455f, 0.02f), rgb(1, 1, 1, 0.9f));
        for (int i = 0; i < 4; ++i)
            p.fill(rotated(polygon({{0.5f, 0.08f}, {0.56f, 0.15f}, {0.44f, 0.15f}}, 0.01f), c,
                           90.0f * i),
                   rgb(1, 1, 1, 0.8f));
    } else if (name == "joystick_knob") {
        p.fill(circle(c, 0.46f), rgb(0.75f, 0.75f, 0.75f, 0.95f));
        p.fillVertical(circle({0.5f, 0.47f}, 0.42f), kWhite, rgb(0.88f, 0.88f, 0.88f));
        p.fill(ring(c, 0.25f, 0.012f), rgb(0.7f, 0.7f, 0.7f, 0.6f));
    } else if (name == "fire") {
        p.fill(circle(c, 0.47f), rgb(0.55f, 0.06f, 0.04f));
        p.fillVertical(circle({0.5f, 0.48f}, 0.42f), rgb(1.0f, 0.35f, 0.20f),
                       rgb(0.80f, 0.10f, 0.06f));
        std::vector<vec2> burst;
        for (int i = 0; i < 16; ++i) {
            float a = glm::radians(22.5f * static_cast<float>(i));
            burst.push_back(c + vec2(std::cos(a), -std::sin(a)) * (i % 2 == 0 ? 0.30f : 0.15f));
        }
        p.fill(polygon(burst, 0.01f), rgb(1.0f, 0.92f, 0.55f));
        p.fill(circle(c, 0.10f), kWhite);
    } else if (name == "missile") {
        auto body = segment({0.5f, 0.30f}, {0.5f, 0.70f}, 0.075f);
        auto nose = polygon({{0.425f, 0.31f}, {0.5f, 0.10f}, {0.575f, 0.31f}}, 0.01f);
        auto fins = unite(polygon({{0.43f, 0.56f}, {0.29f, 0.80f}, {0.43f, 0.76f}}, 0.01f),
                          polygon({{0.57f, 0.56f}, {0.71f, 0.80f}, {0.57f, 0.76f}}, 0.01f));
        p.fill(rotated(unite(unite(body, nose), fins), c, 45), kWhite);
        p.fill(rotated(polygon({{0.45f, 0.79f}, {0.55f, 0.79f}, {0.5f, 0.93f}}, 0.01f), c, 45),
               rgb(1, 1, 1, 0.6f));
    } else if (name == "aim") {
        p.fill(ring(c, 0.30f, 0.03f), kWhite);
        for (int i = 0; i < 4; ++i)
            p.fill(rotated(box({0.5f, 0.13f}, {0.025f, 0.11f}, 0.02f), c, 90.0f * i), kWhite);
        p.fill(circle(c, 0.035f), kWhite);
    } else if (name.rfind("criminal_", 0) == 0) {
        static const Face faces[5] = {
            {rgb(0.86f, 0.26f, 0.20f), rgb(0.96f, 0.78f, 0.62f), rgb(0.15f, 0.15f, 0.18f),
             rgb(0.25f, 0.25f, 0.30f), 0},
            {rgb(0.50f, 0.30f, 0.80f), rgb(0.66f, 0.45f, 0.32f), rgb(0.98f, 0.78f, 0.15f),
             rgb(0.20f, 0.20f, 0.25f), 1},
            {rgb(0.98f, 0.58f, 0.16f), rgb(0.88f, 0.64f, 0.50f), rgb(0.2f, 0.2f, 0.2f),
             rgb(0.18f, 0.30f, 0.45f), 2},
            {rgb(0.10f, 0.62f, 0.66f), rgb(0.95f, 0.74f, 0.58f), rgb(0.35f, 0.85f, 0.30f),
             rgb(0.45f, 0.15f, 0.35f), 3},
            {rgb(0.20f, 0.45f, 0.25f), rgb(0.48f, 0.32f, 0.24f), rgb(0.38f, 0.38f, 0.42f),
             rgb(0.62f, 0.14f, 0.14f), 4},
        };
        criminal(p, faces[std::clamp(name.back() - '0', 0, 4)]);
    } else if (name == "checkpoint") {
        p.glow(ring(c, 0.33f, 0.05f), rgb(0.35f, 0.90f, 1.0f, 0.8f), 0.09f);
        p.fill(ring(c, 0.33f, 0.055f), rgb(0.45f, 0.95f, 1.0f));
        p.fill(ring(c, 0.33f, 0.02f), kWhite);
    } else if (name == "flag") {
        p.fill(box({0.22f, 0.52f}, {0.03f, 0.40f}, 0.02f), kWhite);
        auto cloth = polygon({{0.25f, 0.14f},
                              {0.50f, 0.10f},
                              {0.86f, 0.16f},
                              {0.86f, 0.54f},
                              {0.50f, 0.48f},
                              {0.25f, 0.52f}});
        Sdf checks = box({-1, -1}, {0.01f, 0.01f});
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 4; ++j)
                if ((i + j) % 2 == 0)
                    checks = unite(checks,
                                   box({0.25f + 0.0508f + 0.1017f * i, 0.10f + 0.055f + 0.11f * j},
                                       {0.0508f, 0.055f}));
        p.fill(cloth, rgb(1, 1, 1, 0.45f));
        p.fill(intersect(cloth, checks), kWhite);
    } else if (name == "clock") {
        p.fill(ring(c, 0.38f, 0.055f), kWhite);
        p.fill(unite(segment(c, {0.5f, 0.25f}, 0.04f), segment(c, {0.68f, 0.58f}, 0.04f)), kWhite);
    } else if (name == "close") {
        p.fill(unite(segment({0.24f, 0.24f}, {0.76f, 0.76f}, 0.07f),
                     segment({0.24f, 0.76f}, {0.76f, 0.24f}, 0.07f)),
               kWhite);
    } else if (name == "check") {
        p.fill(unite(segment({0.18f, 0.52f}, {0.40f, 0.74f}, 0.07f),
                     segment({0.40f, 0.74f}, {0.82f, 0.28f}, 0.07f)),
               kWhite);
    } else if (name == "marker") {
        p.fill(polygon({{0.18f, 0.22f}, {0.82f, 0.22f}, {0.5f, 0.82f}}, 0.05f), kWhite);
    } else if (name == "accelerate") {
        pedal(p, {0.5f, 0.40f}, {0.17f, 0.30f}, 5);
    } else if (name == "brake") {
        pedal(p, {0.5f, 0.42f}, {0.34f, 0.20f}, 3);
    } else if (name == kFxSoft) {
        p.glow(circle(c, 0.0f), kWhite, 0.20f);
    } else if (name == kFxPuff) {
        const vec2 lobes[5] = {
            {0.5f, 0.5f}, {0.36f, 0.42f}, {0.62f, 0.40f}, {0.40f, 0.62f}, {0.63f, 0.60f}};
        for (int i = 0; i < 5; ++i)
            p.glow(circle(lobes[i], 0.05f), rgb(1, 1, 1, i == 0 ? 0.8f : 0.5f), 0.14f);
    } else if (name == kFxStar) {
        p.glow(circle(c, 0.0f), rgb(1, 1, 1, 0.8f), 0.10f);
        p.glow(unite(segment({0.08f, 0.5f}, {0.92f, 0.5f}, 0.0f),
                     segment({0.5f, 0.08f}, {0.5f, 0.92f}, 0.0f)),
               kWhite, 0.025f);
    } else if (name == kFxSpark) {
        p.glow(segment({0.5f, 0.15f}, {0.5f, 0.85f}, 0.0f), kWhite, 0.05f);
    }
}

const std::vector<std::string>& allCells() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n = publicSpriteNames();
        for (const char* fx : {kFxSoft, kFxPuff, kFxStar, kFxSpark}) n.emplace_back(fx);
        return n;
    }();
    return names;
}

constexpr int kCell = 192;
constexpr int kPad = 8;
constexpr int kStride = kCell + 2 * kPad;
constexpr int kAtlasWidth = 2048;

}  // namespace

const std::vector<std::string>& publicSpriteNames() {
    static const std::vector<std::string> names = {
        "white",         "circle",     "panel",          "button",
        "coin",          "lock",       "star",           "helicopter",
        "car",           "pause",      "play",           "restart",
        "home",          "sound_on",   "sound_off",      "music",
        "video",         "settings",   "arrow_left",     "arrow_right",
        "arrow_up",      "arrow_down", "steering_wheel", "joystick_base",
        "joystick_knob", "fire",       "missile",        "aim",
        "criminal_0",    "criminal_1", "criminal_2",     "criminal_3",
        "criminal_4",    "checkpoint", "flag",           "clock",
        "close",         "check",      "marker",         "accelerate",
        "brake",         "flying_car"};
    return names;
}

SpriteAtlas buildSpriteAtlas() {
    const auto& names = allCells();
    const int perRow = kAtlasWidth / kStride;
    const int rows = (static_cast<int>(names.size()) + perRow - 1) / perRow;
    const int height = rows * kStride;

    SpriteAtlas atlas;
    atlas.image.width = kAtlasWidth;
    atlas.image.height = height;
    atlas.image.pixels.assign(static_cast<size_t>(kAtlasWidth) * static_cast<size_t>(height) * 4,
                              0);

    // Cells are independent: paint them on all cores.
    std::vector<std::future<void>> jobs;
    unsigned workers = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    for (unsigned w = 0; w < workers; ++w) {
        jobs.push_back(std::async(kJobLaunch, [&, w] {
            for (size_t i = w; i < names.size(); i += workers) {
                int col = static_cast<int>(i) % perRow, row = static_cast<int>(i) / perRow;
                int x0 = col * kStride + kPad, y0 = row * kStride + kPad;
                if (names[i] == "white") {
                    // Solid to the padding's edge so filtering never fades it.
                    for (int y = y0 - kPad; y < y0 + kCell + kPad; ++y)
                        for (int x = x0 - kPad; x < x0 + kCell + kPad; ++x)
                            std::fill_n(
                                &atlas.image.pixels[(static_cast<size_t>(y) * kAtlasWidth + x) * 4],
                                4, uint8_t{255});
                    continue;
                }
                Painter painter(atlas.image, x0, y0, kCell);
                drawSprite(names[i], painter);
            }
        }));
    }
    for (auto& j : jobs) j.get();

    for (size_t i = 0; i < names.size(); ++i) {
        int col = static_cast<int>(i) % perRow, row = static_cast<int>(i) / perRow;
        float x0 = static_cast<float>(col * kStride + kPad),
              y0 = static_cast<float>(row * kStride + kPad);
        SpriteRect r;
        float inset = names[i] == "white" ? 2.0f : 0.0f;
        r.uvMin = vec2((x0 + inset) / kAtlasWidth, (y0 + inset) / static_cast<float>(height));
        r.uvMax = vec2((x0 + kCell - inset) / kAtlasWidth,
                       (y0 + kCell - inset) / static_cast<float>(height));
        r.pixelSize = kCell;
        if (names[i] == "panel" || names[i] == "button") r.border = 0.25f * kCell;
        atlas.sprites[names[i]] = r;
    }
    return atlas;
}

RgbaImage buildAppIcon(int size) {
    RgbaImage img;
    img.width = img.height = size;
    img.pixels.assign(static_cast<size_t>(size) * static_cast<size_t>(size) * 4, 0);
    Painter p(img, 0, 0, size);
    const vec2 c(0.5f, 0.5f);
    // A badge of dusk sky with a police car crossing it, light bar lit.
    p.fillVertical(box(c, {0.47f, 0.47f}, 0.2f), rgb(0.13f, 0.26f, 0.58f), rgb(1.0f, 0.72f, 0.38f));
    for (int i = 0; i < 4; ++i) {
        float x = 0.16f + 0.2f * i, h = 0.16f + 0.05f * ((i * 7) % 3);
        p.fill(box({x, 0.76f - h}, {0.07f, h}), rgb(0.22f, 0.22f, 0.38f, 0.85f));
    }
    auto clip = box(c, {0.47f, 0.47f}, 0.2f);
    p.fill(intersect(clip, box({0.5f, 0.86f}, {0.47f, 0.10f})), rgb(0.16f, 0.16f, 0.2f));
    auto body = box({0.5f, 0.70f}, {0.38f, 0.08f}, 0.05f);
    auto cabin = polygon({{0.30f, 0.63f}, {0.39f, 0.50f}, {0.62f, 0.50f}, {0.72f, 0.63f}}, 0.02f);
    p.fill(unite(body, cabin), rgb(0.96f, 0.97f, 1.0f));
    p.fill(box({0.5f, 0.71f}, {0.38f, 0.025f}), rgb(0.15f, 0.35f, 0.85f));
    p.fill(polygon({{0.35f, 0.62f}, {0.41f, 0.53f}, {0.49f, 0.53f}, {0.49f, 0.62f}}),
           rgb(0.25f, 0.35f, 0.5f));
    p.fill(polygon({{0.53f, 0.62f}, {0.53f, 0.53f}, {0.61f, 0.53f}, {0.67f, 0.62f}}),
           rgb(0.25f, 0.35f, 0.5f));
    p.glow(box({0.45f, 0.475f}, {0.035f, 0.015f}), rgb(1.0f, 0.2f, 0.2f, 0.9f), 0.05f);
    p.glow(box({0.56f, 0.475f}, {0.035f, 0.015f}), rgb(0.2f, 0.4f, 1.0f, 0.9f), 0.05f);
    p.fill(box({0.45f, 0.475f}, {0.04f, 0.018f}, 0.01f), rgb(1.0f, 0.25f, 0.2f));
    p.fill(box({0.56f, 0.475f}, {0.04f, 0.018f}, 0.01f), rgb(0.25f, 0.45f, 1.0f));
    for (float x : {0.30f, 0.70f}) {
        p.fill(circle({x, 0.78f}, 0.075f), rgb(0.08f, 0.08f, 0.1f));
        p.fill(circle({x, 0.78f}, 0.03f), rgb(0.7f, 0.7f, 0.75f));
    }
    p.fill(subtract(box(c, {0.49f, 0.49f}, 0.21f), box(c, {0.455f, 0.455f}, 0.19f)),
           rgb(1, 1, 1, 0.9f));
    return img;
}

std::vector<uint8_t> unpremultiplied(const RgbaImage& image) {
    std::vector<uint8_t> out = image.pixels;
    for (size_t i = 0; i < out.size(); i += 4) {
        int a = out[i + 3];
        if (a == 0 || a == 255) continue;
        for (int k = 0; k < 3; ++k)
            out[i + k] = static_cast<uint8_t>(std::min(255, out[i + k] * 255 / a));
    }
    return out;
}

}  // namespace engine::render
