// The game's sprites: HUD icons, pickups, vehicles and the criminals' portraits, one
// painter each, registered with the engine's atlas by name.
#include "assets/Sprites.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/constants.hpp>
#include <vector>

namespace game::assets {

namespace {

using engine::Painter;
using glm::vec2;
using glm::vec4;
using namespace engine::sdf;

// Opaque in alpha as well, since vec4(1.0f) sets all four components.
const vec4 kWhite(1.0f);
// Alpha defaults to opaque, and nothing is clamped here or where painters scale a colour, so a
// product may pass 1.
vec4 rgb(float r, float g, float b, float a = 1.0f) {
    return {r, g, b, a};
}

// Painters work in a unit square with y growing downward. Positive degrees turn clockwise here, so
// 90 gives the down arrow and 270 the up one, the opposite sense to the angles of sector.
void arrow(Painter& p, float degrees) {
    // Pointing right, then turned.
    auto shaft = box({0.40f, 0.5f}, {0.22f, 0.085f}, 0.04f);
    // The head starts at x 0.50 while the shaft runs to 0.62, so the two overlap and unite leaves
    // no seam.
    auto head = polygon({{0.50f, 0.20f}, {0.86f, 0.5f}, {0.50f, 0.80f}}, 0.03f);
    p.fill(rotated(unite(shaft, head), {0.5f, 0.5f}, degrees), kWhite);
}

// Shared by both sound icons. It keeps to the left half, leaving the right free for the waves or
// the cross.
void speaker(Painter& p) {
    p.fill(unite(box({0.24f, 0.5f}, {0.08f, 0.11f}, 0.02f),
                 polygon({{0.28f, 0.39f}, {0.48f, 0.22f}, {0.48f, 0.78f}, {0.28f, 0.61f}}, 0.02f)),
           kWhite);
}

// A foot pedal: a rounded plate with rubber ridges on a lever down to its pivot.
void pedal(Painter& p, glm::vec2 plateCentre, glm::vec2 half, int ridges) {
    // The lever starts 0.04 above the plate's lower edge and is painted first, so the plate hides
    // the joint. Its x is fixed at 0.5, so a plate centred elsewhere would sit off its lever.
    p.fill(segment({0.5f, plateCentre.y + half.y - 0.04f}, {0.5f, 0.84f}, 0.045f), kWhite);
    p.fill(circle({0.5f, 0.85f}, 0.07f), kWhite);
    p.fill(circle({0.5f, 0.85f}, 0.025f), rgb(0.55f, 0.55f, 0.58f));
    p.fill(box(plateCentre, half, 0.08f), kWhite);
    // Height left for ridges after a 0.07 margin at top and bottom, so half.y must stay above
    // 0.07. For the accelerator it is 0.60 - 0.14 = 0.46.
    float span = half.y * 2.0f - 0.14f;
    for (int i = 0; i < ridges; ++i) {
        // The half step centres a ridge in its share of the span. With five ridges on the
        // accelerator the first is at 0.40 - 0.30 + 0.07 + 0.46 * 0.1 = 0.216, and the rest follow
        // 0.092 apart.
        float y = plateCentre.y - half.y + 0.07f +
                  span * (static_cast<float>(i) + 0.5f) / static_cast<float>(ridges);
        // Ridges stop 0.06 short of the plate's sides, so a plate must be wider than that on
        // either side of its centre.
        p.fill(box({plateCentre.x, y}, {half.x - 0.06f, 0.02f}, 0.02f), rgb(0.55f, 0.55f, 0.58f));
    }
}

// Colours and style of one portrait. Hair also colours the headgear and accent the clothes; style
// picks headgear, eyes and mouth together, so a new value has to be handled in all three places in
// criminal.
struct Face {
    vec4 background, skin, hair, accent;
    int style;
};

// Paints from back to front: badge, shoulders, neck, head, headgear, eyes, brows, nose, mouth.
// Later fills cover earlier ones, so moving a step changes what hides what.
void criminal(Painter& p, const Face& f) {
    const vec4 dark = rgb(0.10f, 0.09f, 0.12f);
    // The second colour is the background at 70 per cent; the factor of 1 on alpha keeps the badge
    // opaque.
    p.fillVertical(circle({0.5f, 0.5f}, 0.47f), f.background,
                   f.background * vec4(0.7f, 0.7f, 0.7f, 1.0f));
    p.fill(ring({0.5f, 0.5f}, 0.455f, 0.018f), rgb(1, 1, 1, 0.85f));
    // Clips whatever would spill past the badge. The shoulder ellipse, for one, reaches down to y
    // 1.20, well off the canvas.
    auto inside = circle({0.5f, 0.5f}, 0.44f);
    // Shoulders and neck.
    p.fill(intersect(inside, ellipse({0.5f, 0.98f}, {0.36f, 0.22f})), f.accent);
    // Skin darkened to 85 per cent reads as shade under the chin. The neck begins at y 0.66, above
    // the chin at 0.74, and the head painted next covers the overlap.
    p.fill(box({0.5f, 0.74f}, {0.08f, 0.08f}, 0.02f), f.skin * vec4(0.85f, 0.85f, 0.85f, 1.0f));
    // Head.
    auto head = ellipse({0.5f, 0.50f}, {0.20f, 0.24f});
    // The ears sit at x 0.30 and 0.70, exactly on the head's widest points, so half of each shows.
    p.fill(unite(head, unite(circle({0.30f, 0.52f}, 0.045f), circle({0.70f, 0.52f}, 0.045f))),
           f.skin);
    // Headgear goes on after the head, so it covers the skull and, for the hood, the outer part of
    // the ears. Style 4 has no case of its own and takes the default.
    switch (f.style) {
        case 0:  // beanie
            // The box cuts the ellipse off flat at y 0.42, leaving just the dome.
            p.fill(intersect(ellipse({0.5f, 0.40f}, {0.22f, 0.20f}),
                             box({0.5f, 0.30f}, {0.25f, 0.12f})),
                   f.hair);
            // The darker band spans y 0.37 to 0.44 and so hides the dome's cut edge at 0.42.
            p.fill(box({0.5f, 0.405f}, {0.215f, 0.035f}, 0.02f),
                   f.hair * vec4(0.8f, 0.8f, 0.8f, 1.0f));
            p.fill(circle({0.5f, 0.17f}, 0.04f), f.hair);
            break;
        case 1:  // cap with a peak
            // Cut flat at y 0.39, where the peak, centred at 0.385 and pushed to the right, covers
            // part of the edge.
            p.fill(intersect(ellipse({0.5f, 0.38f}, {0.21f, 0.16f}),
                             box({0.5f, 0.30f}, {0.25f, 0.09f})),
                   f.hair);
            p.fill(ellipse({0.62f, 0.385f}, {0.17f, 0.035f}),
                   f.hair * vec4(0.85f, 0.85f, 0.85f, 1.0f));
            break;
        case 2:  // bald with a scar
            // A faint highlight on the bare scalp, then the scar beside the right eye.
            p.fill(ellipse({0.44f, 0.34f}, {0.06f, 0.03f}), rgb(1, 1, 1, 0.35f));
            p.fill(segment({0.60f, 0.40f}, {0.66f, 0.50f}, 0.008f), rgb(0.6f, 0.2f, 0.2f));
            break;
        case 3:  // spiky hair
            // The outline zigzags along the top from left to right, then returns through two
            // points at y 0.36 that form the fringe above the brows.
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
            // The face opening starts at y 0.28, a little below the top of the head at 0.26, so
            // the hood overlaps the skull and no background shows between them.
            p.fill(subtract(intersect(inside, ellipse({0.5f, 0.52f}, {0.30f, 0.36f})),
                            ellipse({0.5f, 0.53f}, {0.20f, 0.25f})),
                   f.hair);
            break;
    }
    // Eyes: a bandit mask for most, dark glasses for the cap, a patch for the spiky one.
    if (f.style == 1) {
        // Two lenses with a 0.02 gap, which the segment below bridges.
        p.fill(unite(box({0.42f, 0.49f}, {0.07f, 0.04f}, 0.03f),
                     box({0.58f, 0.49f}, {0.07f, 0.04f}, 0.03f)),
               dark);
        p.fill(segment({0.45f, 0.48f}, {0.55f, 0.48f}, 0.012f), dark);
    } else {
        // The mask goes on for styles 0 and 4 alone; style 2 has bare eyes and style 3 one bare
        // eye and the patch. It must come before the eyes, which are painted on top of it.
        if (f.style == 0 || f.style == 4) p.fill(box({0.5f, 0.49f}, {0.205f, 0.055f}, 0.04f), dark);
        for (float x : {0.42f, 0.58f}) {
            // The right eye is left out for the spiky face, where the patch goes instead.
            if (f.style == 3 && x > 0.5f) continue;
            p.fill(ellipse({x, 0.49f}, {0.04f, 0.028f}), kWhite);
            // The pupil sits 0.008 right of the eye's centre, giving a sidelong look.
            p.fill(circle({x + 0.008f, 0.492f}, 0.016f), dark);
        }
        if (f.style == 3) {
            // Larger than an eye, 0.05 by 0.04 against 0.04 by 0.028, with its strap slanting
            // across the brow.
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
    // Styles 0 and 1 share the default smirk, and the cap adds stubble to it.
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
            // The box removes everything above y 0.615, leaving a flat-topped half ellipse for the
            // open mouth. The strip of teeth just under that edge must follow it.
            p.fill(intersect(ellipse({0.5f, 0.62f}, {0.09f, 0.05f}),
                             box({0.5f, 0.65f}, {0.1f, 0.035f})),
                   dark);
            p.fill(box({0.5f, 0.628f}, {0.07f, 0.008f}), kWhite);
            break;
        case 4:  // bandana over the mouth
            // Intersecting with the head trims the triangle to the face, so its point at y 0.80
            // ends at the chin. The scaling shifts accent towards a brighter red than the
            // shoulders: 0.62 becomes about 0.81 in red, 0.14 about 0.08 in green.
            p.fill(intersect(head, polygon({{0.25f, 0.57f}, {0.75f, 0.57f}, {0.5f, 0.80f}})),
                   f.accent * vec4(1.3f, 0.6f, 0.6f, 1.0f));
            break;
        default:  // a smirk
            // The right end is 0.02 higher than the left, which makes the mouth lopsided.
            p.fill(segment({0.44f, 0.64f}, {0.57f, 0.62f}, 0.011f), dark);
            // Half-transparent dots below the mouth, in seven columns from x 0.40 to 0.61.
            if (f.style == 1)
                for (float x = 0.40f; x < 0.62f; x += 0.035f)
                    for (float y = 0.66f; y < 0.72f; y += 0.03f)
                        p.fill(circle({x, y}, 0.006f), dark * vec4(1, 1, 1, 0.5f));
            break;
    }
}

// Each entry's style equals its index, so criminal_0 to criminal_4 show the five styles once each.
const Face kFaces[5] = {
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

void paintButton(Painter& p) {
    const vec2 c(0.5f, 0.5f);
    // The rounded corners end 0.21 in from the canvas edge, inside the 0.25 border the table gives
    // this sprite. Raising the radius means checking that border too.
    auto shape = box(c, {0.49f, 0.49f}, 0.2f);
    p.fillVertical(shape, kWhite, rgb(0.80f, 0.80f, 0.80f));
    // The subtracted box ends at y 0.93 and the button at 0.99, so what remains is a darker lip
    // along the bottom.
    p.fill(subtract(shape, box({0.5f, 0.47f}, {0.49f, 0.46f}, 0.2f)), rgb(0.55f, 0.55f, 0.55f));
    p.fill(box({0.5f, 0.16f}, {0.36f, 0.04f}, 0.04f), rgb(1, 1, 1, 0.35f));
}

void paintCoin(Painter& p) {
    const vec2 c(0.5f, 0.5f);
    const vec4 rim = rgb(0.78f, 0.50f, 0.08f);
    p.fill(circle(c, 0.45f), rim);
    p.fillVertical(circle(c, 0.39f), rgb(1.0f, 0.88f, 0.38f), rgb(0.95f, 0.68f, 0.15f));
    // Multiplying by 1, 1, 1, 0.7 changes the alpha and leaves the hue alone.
    p.fill(ring(c, 0.32f, 0.018f), rim * vec4(1, 1, 1, 0.7f));
    std::vector<vec2> star;
    for (int i = 0; i < 10; ++i) {
        // Ten vertices 36 degrees apart, starting straight up and alternating outer and inner
        // radius, make a five-pointed star. Sine is negated because y grows downward: i = 0 gives
        // (0.5, 0.28), above the centre.
        float a = glm::radians(90.0f + 36.0f * static_cast<float>(i));
        float r = i % 2 == 0 ? 0.22f : 0.09f;
        star.push_back(c + vec2(std::cos(a), -std::sin(a)) * r);
    }
    p.fill(polygon(star, 0.01f), rim);
    // Sector angles run counter-clockwise from the right, so 100 to 170 puts the glint at the
    // upper left, over the line where face meets rim.
    p.fill(sector(ring(c, 0.41f, 0.02f), c, 100, 170), rgb(1, 1, 0.9f, 0.8f));
}

void paintLock(Painter& p) {
    // The shackle's arch is the upper half of the ring, from 0 to 180 degrees.
    p.fill(sector(ring({0.5f, 0.42f}, 0.17f, 0.055f), {0.5f, 0.42f}, 0, 180), kWhite);
    // The legs carry on from the arch's ends at x 0.5 ± 0.17 with the same thickness, and run to y
    // 0.50, inside the body whose top is at 0.46.
    p.fill(unite(segment({0.33f, 0.42f}, {0.33f, 0.50f}, 0.055f),
                 segment({0.67f, 0.42f}, {0.67f, 0.50f}, 0.055f)),
           kWhite);
    // The keyhole is cut out rather than painted, so whatever lies behind the icon shows through.
    p.fill(subtract(box({0.5f, 0.66f}, {0.26f, 0.2f}, 0.05f),
                    unite(circle({0.5f, 0.62f}, 0.05f), box({0.5f, 0.70f}, {0.022f, 0.07f}))),
           kWhite);
}

void paintStar(Painter& p) {
    std::vector<vec2> pts;
    for (int i = 0; i < 10; ++i) {
        float a = glm::radians(90.0f + 36.0f * static_cast<float>(i));
        float r = i % 2 == 0 ? 0.46f : 0.19f;
        // The centre is lowered to y 0.53 because a five-pointed star reaches further up than
        // down: 0.46 above its centre but about 0.37 below. This roughly evens the margins.
        pts.push_back(vec2(0.5f, 0.53f) + vec2(std::cos(a), -std::sin(a)) * r);
    }
    p.fill(polygon(pts, 0.02f), rgb(0.85f, 0.45f, 0.05f));
    // A negative radius shrinks the same outline. Going from +0.02 to -0.025 leaves an orange rim
    // about 0.045 wide.
    p.fillVertical(polygon(pts, -0.025f), rgb(1.0f, 0.92f, 0.40f), rgb(1.0f, 0.65f, 0.10f));
}

void paintHelicopter(Painter& p) {
    auto body = ellipse({0.58f, 0.54f}, {0.21f, 0.14f});
    auto boom = polygon({{0.40f, 0.48f}, {0.10f, 0.46f}, {0.10f, 0.50f}, {0.42f, 0.60f}}, 0.01f);
    auto fin = polygon({{0.07f, 0.34f}, {0.14f, 0.34f}, {0.17f, 0.50f}, {0.09f, 0.50f}}, 0.01f);
    auto mast = box({0.58f, 0.37f}, {0.025f, 0.04f});
    auto rotor = box({0.56f, 0.31f}, {0.40f, 0.018f}, 0.018f);
    auto skids = unite(box({0.58f, 0.78f}, {0.24f, 0.02f}, 0.02f),
                       unite(segment({0.48f, 0.66f}, {0.46f, 0.78f}, 0.018f),
                             segment({0.68f, 0.66f}, {0.70f, 0.78f}, 0.018f)));
    // The box trims the ellipse at the left and along the bottom, leaving the rounded nose of the
    // cockpit.
    auto window =
        intersect(ellipse({0.66f, 0.50f}, {0.11f, 0.08f}), box({0.70f, 0.46f}, {0.11f, 0.07f}));
    // The window is cut from the white silhouette before being filled at 45 per cent alpha.
    // Painted straight over opaque white, the translucent white would not show.
    p.fill(subtract(unite(unite(body, boom), unite(unite(fin, mast), unite(rotor, skids))), window),
           kWhite);
    p.fill(window, rgb(1, 1, 1, 0.45f));
}

void paintCar(Painter& p) {
    auto body = box({0.5f, 0.58f}, {0.42f, 0.10f}, 0.06f);
    auto cabin = polygon({{0.24f, 0.50f}, {0.36f, 0.32f}, {0.64f, 0.32f}, {0.78f, 0.50f}}, 0.03f);
    auto windows =
        unite(polygon({{0.31f, 0.48f}, {0.39f, 0.36f}, {0.49f, 0.36f}, {0.49f, 0.48f}}, 0.005f),
              polygon({{0.53f, 0.48f}, {0.53f, 0.36f}, {0.62f, 0.36f}, {0.71f, 0.48f}}, 0.005f));
    // Arches of radius 0.125 round wheels of 0.10 leave a clear gap of 0.025, without which wheels
    // and body would merge into one white shape.
    auto arches = unite(circle({0.28f, 0.68f}, 0.125f), circle({0.72f, 0.68f}, 0.125f));
    p.fill(subtract(subtract(unite(body, cabin), windows), arches), kWhite);
    p.fill(windows, rgb(1, 1, 1, 0.45f));
    for (float x : {0.28f, 0.72f}) {
        p.fill(circle({x, 0.68f}, 0.10f), kWhite);
        p.fill(circle({x, 0.68f}, 0.04f), rgb(1, 1, 1, 0.5f));
    }
}

void paintFlyingCar(Painter& p) {
    // The car lifted on swept wings, with its thruster glowing underneath.
    auto body = box({0.5f, 0.50f}, {0.34f, 0.08f}, 0.05f);
    auto cabin = polygon({{0.30f, 0.44f}, {0.40f, 0.30f}, {0.62f, 0.30f}, {0.72f, 0.44f}}, 0.03f);
    auto windows =
        unite(polygon({{0.36f, 0.42f}, {0.42f, 0.33f}, {0.50f, 0.33f}, {0.50f, 0.42f}}, 0.005f),
              polygon({{0.53f, 0.42f}, {0.53f, 0.33f}, {0.60f, 0.33f}, {0.67f, 0.42f}}, 0.005f));
    // The two wings mirror each other about x 0.5, so a change to one needs the matching change to
    // the other.
    auto wings =
        unite(polygon({{0.36f, 0.52f}, {0.04f, 0.66f}, {0.10f, 0.70f}, {0.46f, 0.58f}}, 0.01f),
              polygon({{0.64f, 0.52f}, {0.96f, 0.66f}, {0.90f, 0.70f}, {0.54f, 0.58f}}, 0.01f));
    p.fill(subtract(unite(unite(body, cabin), wings), windows), kWhite);
    p.fill(windows, rgb(1, 1, 1, 0.45f));
    p.fill(polygon({{0.42f, 0.60f}, {0.58f, 0.60f}, {0.5f, 0.86f}}, 0.02f), rgb(1, 1, 1, 0.6f));
}

void paintPause(Painter& p) {
    p.fill(
        unite(box({0.36f, 0.5f}, {0.08f, 0.28f}, 0.04f), box({0.64f, 0.5f}, {0.08f, 0.28f}, 0.04f)),
        kWhite);
}

void paintPlay(Painter& p) {
    p.fill(polygon({{0.32f, 0.20f}, {0.80f, 0.5f}, {0.32f, 0.80f}}, 0.04f), kWhite);
}

void paintRestart(Painter& p) {
    const vec2 c(0.5f, 0.5f);
    // The sweep from 110 to 400 degrees covers 290 and passes through 0, which is why the end is
    // written as 400 rather than 40. The gap left is 70 degrees.
    p.fill(sector(ring(c, 0.27f, 0.065f), c, 110, 400), kWhite);
    // The head at the arc's end, pointing on round into the gap.
    float a = glm::radians(400.0f);
    // Radial points outward from the centre; along is its derivative by angle, the direction of
    // counter-clockwise travel on a screen whose y grows downward.
    vec2 radial(std::cos(a), -std::sin(a)), along(-std::sin(a), -std::cos(a));
    vec2 end = c + radial * 0.27f;
    p.fill(polygon({end + radial * 0.15f, end + along * 0.17f, end - radial * 0.15f}, 0.012f),
           kWhite);
}

void paintHome(Painter& p) {
    auto roof = polygon({{0.5f, 0.14f}, {0.88f, 0.48f}, {0.12f, 0.48f}}, 0.025f);
    auto house = box({0.5f, 0.64f}, {0.26f, 0.20f}, 0.02f);
    // The door reaches y 0.85, just past the wall's foot at 0.84, so the cut is open at the
    // bottom.
    auto door = box({0.5f, 0.72f}, {0.07f, 0.13f}, 0.02f);
    p.fill(subtract(unite(roof, house), door), kWhite);
    p.fill(box({0.72f, 0.27f}, {0.04f, 0.09f}), kWhite);
}

void paintSoundOn(Painter& p) {
    speaker(p);
    // Both waves share a centre near the cone's mouth and span 50 degrees either side of straight
    // right.
    p.fill(sector(ring({0.48f, 0.5f}, 0.15f, 0.035f), {0.48f, 0.5f}, -50, 50), kWhite);
    p.fill(sector(ring({0.48f, 0.5f}, 0.28f, 0.035f), {0.48f, 0.5f}, -50, 50), kWhite);
}

void paintSoundOff(Painter& p) {
    speaker(p);
    p.fill(unite(segment({0.60f, 0.38f}, {0.84f, 0.62f}, 0.04f),
                 segment({0.60f, 0.62f}, {0.84f, 0.38f}, 0.04f)),
           kWhite);
}

void paintMusic(Painter& p) {
    auto heads = unite(rotated(ellipse({0.30f, 0.74f}, {0.11f, 0.075f}), {0.30f, 0.74f}, -20),
                       rotated(ellipse({0.70f, 0.66f}, {0.11f, 0.075f}), {0.70f, 0.66f}, -20));
    // The stems run down to y 0.74 and 0.66, the centres of their heads, and the beam's ends match
    // the stems' outer edges at x 0.355 and 0.815. Moving a head means moving these too.
    auto stems = unite(box({0.385f, 0.46f}, {0.03f, 0.28f}), box({0.785f, 0.38f}, {0.03f, 0.28f}));
    auto beam = polygon({{0.355f, 0.18f}, {0.815f, 0.10f}, {0.815f, 0.22f}, {0.355f, 0.30f}});
    p.fill(unite(heads, unite(stems, beam)), kWhite);
}

void paintVideo(Painter& p) {
    p.fill(subtract(box({0.40f, 0.5f}, {0.28f, 0.20f}, 0.06f),
                    polygon({{0.33f, 0.40f}, {0.50f, 0.5f}, {0.33f, 0.60f}}, 0.01f)),
           kWhite);
    p.fill(polygon({{0.70f, 0.5f}, {0.90f, 0.33f}, {0.90f, 0.67f}}, 0.02f), kWhite);
}

void paintSettings(Painter& p) {
    const vec2 c(0.5f, 0.5f);
    // Teeth are united one by one, 45 degrees apart. The upright tooth reaches down to y 0.29,
    // past the disc's edge at 0.23, so it is firmly joined.
    Sdf gear = circle(c, 0.27f);
    for (int i = 0; i < 8; ++i)
        gear = unite(gear, rotated(box({0.5f, 0.19f}, {0.065f, 0.10f}, 0.02f), c,
                                   45.0f * static_cast<float>(i)));
    p.fill(subtract(gear, circle(c, 0.11f)), kWhite);
}

void paintArrowRight(Painter& p) {
    arrow(p, 0);
}

void paintArrowDown(Painter& p) {
    arrow(p, 90);
}

void paintArrowLeft(Painter& p) {
    arrow(p, 180);
}

void paintArrowUp(Painter& p) {
    arrow(p, 270);
}

void paintSteeringWheel(Painter& p) {
    const vec2 c(0.5f, 0.5f);
    Sdf wheel = ring(c, 0.37f, 0.065f);
    wheel = unite(wheel, circle(c, 0.10f));
    wheel = unite(wheel, segment({0.14f, 0.47f}, {0.86f, 0.47f}, 0.045f));
    wheel = unite(wheel, segment(c, {0.5f, 0.86f}, 0.05f));
    // The hub's hole is cut last; cut any earlier, the spokes would fill it again.
    p.fill(subtract(wheel, circle(c, 0.04f)), kWhite);
}

void paintJoystickBase(Painter& p) {
    const vec2 c(0.5f, 0.5f);
    p.fill(circle(c, 0.47f), rgb(1, 1, 1, 0.22f));
    p.fill(ring(c, 0.455f, 0.02f), rgb(1, 1, 1, 0.9f));
    for (int i = 0; i < 4; ++i)
        p.fill(rotated(polygon({{0.5f, 0.08f}, {0.56f, 0.15f}, {0.44f, 0.15f}}, 0.01f), c,
                       90.0f * static_cast<float>(i)),
               rgb(1, 1, 1, 0.8f));
}

void paintJoystickKnob(Painter& p) {
    const vec2 c(0.5f, 0.5f);
    p.fill(circle(c, 0.46f), rgb(0.75f, 0.75f, 0.75f, 0.95f));
    // The face is raised by 0.03, so the grey disc beneath shows 0.07 at the bottom but 0.01 at
    // the top, giving the knob thickness.
    p.fillVertical(circle({0.5f, 0.47f}, 0.42f), kWhite, rgb(0.88f, 0.88f, 0.88f));
    p.fill(ring(c, 0.25f, 0.012f), rgb(0.7f, 0.7f, 0.7f, 0.6f));
}

void paintFire(Painter& p) {
    const vec2 c(0.5f, 0.5f);
    p.fill(circle(c, 0.47f), rgb(0.55f, 0.06f, 0.04f));
    p.fillVertical(circle({0.5f, 0.48f}, 0.42f), rgb(1.0f, 0.35f, 0.20f), rgb(0.80f, 0.10f, 0.06f));
    std::vector<vec2> burst;
    for (int i = 0; i < 16; ++i) {
        float a = glm::radians(22.5f * static_cast<float>(i));
        // Sixteen vertices at 22.5 degrees alternate between radius 0.30 and 0.15, which gives
        // eight points.
        burst.push_back(c + vec2(std::cos(a), -std::sin(a)) * (i % 2 == 0 ? 0.30f : 0.15f));
    }
    p.fill(polygon(burst, 0.01f), rgb(1.0f, 0.92f, 0.55f));
    p.fill(circle(c, 0.10f), kWhite);
}

void paintMissile(Painter& p) {
    const vec2 c(0.5f, 0.5f);
    auto body = segment({0.5f, 0.30f}, {0.5f, 0.70f}, 0.075f);
    auto nose = polygon({{0.425f, 0.31f}, {0.5f, 0.10f}, {0.575f, 0.31f}}, 0.01f);
    auto fins = unite(polygon({{0.43f, 0.56f}, {0.29f, 0.80f}, {0.43f, 0.76f}}, 0.01f),
                      polygon({{0.57f, 0.56f}, {0.71f, 0.80f}, {0.57f, 0.76f}}, 0.01f));
    // The missile is built upright and turned to point up and to the right. The flame below must
    // use the same centre and angle to stay behind the tail.
    p.fill(rotated(unite(unite(body, nose), fins), c, 45), kWhite);
    p.fill(rotated(polygon({{0.45f, 0.79f}, {0.55f, 0.79f}, {0.5f, 0.93f}}, 0.01f), c, 45),
           rgb(1, 1, 1, 0.6f));
}

void paintAim(Painter& p) {
    const vec2 c(0.5f, 0.5f);
    p.fill(ring(c, 0.30f, 0.03f), kWhite);
    // The tick spans y 0.02 to 0.24 and so crosses the ring's top at 0.20; quarter turns make the
    // other three.
    for (int i = 0; i < 4; ++i)
        p.fill(
            rotated(box({0.5f, 0.13f}, {0.025f, 0.11f}, 0.02f), c, 90.0f * static_cast<float>(i)),
            kWhite);
    p.fill(circle(c, 0.035f), kWhite);
}

void paintCheckpoint(Painter& p) {
    const vec2 c(0.5f, 0.5f);
    // The glow goes down first so that the ring and its white core stay crisp on top.
    p.glow(ring(c, 0.33f, 0.05f), rgb(0.35f, 0.90f, 1.0f, 0.8f), 0.09f);
    p.fill(ring(c, 0.33f, 0.055f), rgb(0.45f, 0.95f, 1.0f));
    p.fill(ring(c, 0.33f, 0.02f), kWhite);
}

void paintFlag(Painter& p) {
    p.fill(box({0.22f, 0.52f}, {0.03f, 0.40f}, 0.02f), kWhite);
    auto cloth = polygon({{0.25f, 0.14f},
                          {0.50f, 0.10f},
                          {0.86f, 0.16f},
                          {0.86f, 0.54f},
                          {0.50f, 0.48f},
                          {0.25f, 0.52f}});
    // A tiny box off the canvas gives the unions below something to start from; it lies outside
    // the cloth, so the final intersect drops it.
    Sdf checks = box({-1, -1}, {0.01f, 0.01f});
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 4; ++j)
            if ((i + j) % 2 == 0)
                checks = unite(checks, box({0.25f + 0.0508f + 0.1017f * static_cast<float>(i),
                                            0.10f + 0.055f + 0.11f * static_cast<float>(j)},
                                           {0.0508f, 0.055f}));
    // The whole cloth is tinted faintly first; the checks, trimmed to its wavy outline, then go on
    // at full white.
    p.fill(cloth, rgb(1, 1, 1, 0.45f));
    p.fill(intersect(cloth, checks), kWhite);
}

void paintClock(Painter& p) {
    const vec2 c(0.5f, 0.5f);
    p.fill(ring(c, 0.38f, 0.055f), kWhite);
    p.fill(unite(segment(c, {0.5f, 0.25f}, 0.04f), segment(c, {0.68f, 0.58f}, 0.04f)), kWhite);
}

void paintClose(Painter& p) {
    p.fill(unite(segment({0.24f, 0.24f}, {0.76f, 0.76f}, 0.07f),
                 segment({0.24f, 0.76f}, {0.76f, 0.24f}, 0.07f)),
           kWhite);
}

void paintCheck(Painter& p) {
    p.fill(unite(segment({0.18f, 0.52f}, {0.40f, 0.74f}, 0.07f),
                 segment({0.40f, 0.74f}, {0.82f, 0.28f}, 0.07f)),
           kWhite);
}

void paintMarker(Painter& p) {
    p.fill(polygon({{0.18f, 0.22f}, {0.82f, 0.22f}, {0.5f, 0.82f}}, 0.05f), kWhite);
}

// Corner brackets round a target in view.
void paintTargetFrame(Painter& p) {
    for (int i = 0; i < 4; ++i) {
        // The bracket is drawn for the top left corner, and turns about the canvas centre give the
        // others.
        auto corner = unite(box({0.16f, 0.06f}, {0.12f, 0.035f}, 0.02f),
                            box({0.06f, 0.16f}, {0.035f, 0.12f}, 0.02f));
        p.fill(rotated(corner, {0.5f, 0.5f}, 90.0f * static_cast<float>(i)), kWhite);
    }
}

// A rooftop landing pad: H in a ring.
void paintHelipad(Painter& p) {
    const vec2 c(0.5f, 0.5f);
    p.fill(ring(c, 0.40f, 0.06f), kWhite);
    p.fill(unite(unite(box({0.36f, 0.5f}, {0.05f, 0.2f}, 0.01f),
                       box({0.64f, 0.5f}, {0.05f, 0.2f}, 0.01f)),
                 box(c, {0.14f, 0.045f})),
           kWhite);
}

// An unearned star: the outline only.
void paintStarEmpty(Painter& p) {
    std::vector<vec2> pts;
    for (int i = 0; i < 10; ++i) {
        float a = glm::radians(90.0f + 36.0f * static_cast<float>(i));
        float r = i % 2 == 0 ? 0.46f : 0.19f;
        // Centre and radii match paintStar, so an earned star and an empty one line up. Change
        // them together.
        pts.push_back(vec2(0.5f, 0.53f) + vec2(std::cos(a), -std::sin(a)) * r);
    }
    // The outline is the band between the star grown by 0.02 and shrunk by 0.03. The inside is cut
    // away so that the faint fill below lands on clear canvas.
    p.fill(subtract(polygon(pts, 0.02f), polygon(pts, -0.03f)), kWhite);
    p.fill(polygon(pts, -0.03f), rgb(1, 1, 1, 0.18f));
}

void paintAccelerate(Painter& p) {
    pedal(p, {0.5f, 0.40f}, {0.17f, 0.30f}, 5);
}

void paintBrake(Painter& p) {
    pedal(p, {0.5f, 0.42f}, {0.34f, 0.20f}, 3);
}

// An arrow head at the end of an arc of radius r about c, at `degrees` (counter-clockwise on
// screen), pointing on round counter-clockwise (`turn` +1) or clockwise (-1).
void arcHead(Painter& p, vec2 c, float r, float degrees, float turn) {
    float a = glm::radians(degrees);
    // Along is the counter-clockwise tangent, which turn flips. At 90 degrees it is (-1, 0), to
    // the left, so a turn of -1 points the head right.
    vec2 radial(std::cos(a), -std::sin(a)), along(-std::sin(a), -std::cos(a));
    vec2 end = c + radial * r;
    p.fill(polygon({end + radial * 0.07f, end + along * turn * 0.09f, end - radial * 0.07f}, 0.01f),
           kWhite);
}

// Steering by buttons: two button plates side by side, a left and a right arrow on them.
void paintSteerButtons(Painter& p) {
    for (float side : {-1.0f, 1.0f}) {
        // Centres fall at x 0.27 and 0.73. With half widths of 0.2 the plates leave a gap of 0.06
        // between them.
        vec2 c(0.5f + side * 0.23f, 0.5f);
        p.fill(subtract(box(c, {0.2f, 0.22f}, 0.06f), box(c, {0.16f, 0.18f}, 0.04f)), kWhite);
        // Side mirrors the triangle: the tip lies 0.09 from the plate's centre, away from the
        // middle of the icon.
        p.fill(polygon({{c.x - side * 0.07f, 0.39f},
                        {c.x + side * 0.09f, 0.5f},
                        {c.x - side * 0.07f, 0.61f}},
                       0.015f),
               kWhite);
    }
}

// Steering by the wheel: the wheel with a turning arrow over its rim.
void paintSteerWheel(Painter& p) {
    const vec2 c(0.5f, 0.55f);
    Sdf wheel = ring(c, 0.30f, 0.055f);
    wheel = unite(wheel, circle(c, 0.085f));
    wheel = unite(wheel, segment({c.x - 0.29f, c.y - 0.02f}, {c.x + 0.29f, c.y - 0.02f}, 0.04f));
    wheel = unite(wheel, segment(c, {c.x, c.y + 0.29f}, 0.04f));
    p.fill(subtract(wheel, circle(c, 0.035f)), kWhite);
    // The same point as the wheel's centre, so the arrow's arc of radius 0.42 runs concentric with
    // the rim at 0.30. Move both together.
    const vec2 top(0.5f, 0.55f);
    p.fill(sector(ring(top, 0.42f, 0.025f), top, 60, 120), kWhite);
    // Placed 2 degrees past the arc's end at 60, in the clockwise direction the head points.
    arcHead(p, top, 0.42f, 58.0f, -1.0f);
}

// Steering by tilt: a phone held sideways, tipped, with a rocking arrow over it.
void paintSteerTilt(Painter& p) {
    const vec2 c(0.5f, 0.62f);
    Sdf phone = subtract(box(c, {0.33f, 0.16f}, 0.05f), box(c, {0.25f, 0.12f}, 0.015f));
    phone = unite(phone, circle({c.x + 0.29f, c.y}, 0.018f));
    // The phone turns counter-clockwise about its own centre. The screen is filled separately with
    // the same angle and centre, so it stays fitted in its frame.
    p.fill(rotated(phone, c, -18.0f), kWhite);
    p.fill(rotated(box(c, {0.25f, 0.12f}, 0.015f), c, -18.0f), rgb(1, 1, 1, 0.3f));
    // A pivot low in the icon with a long radius gives a shallow arc whose top is at y 0.72 - 0.55
    // = 0.17, clear of the phone.
    const vec2 pivot(0.5f, 0.72f);
    p.fill(sector(ring(pivot, 0.55f, 0.025f), pivot, 68, 112), kWhite);
    arcHead(p, pivot, 0.55f, 66.0f, -1.0f);
    // The heads sit 2 degrees beyond either end of the arc and point opposite ways, symmetric
    // about 90 degrees.
    arcHead(p, pivot, 0.55f, 114.0f, 1.0f);
}

}  // namespace

// The table is static, so the returned span stays valid after the call. A painter needs an entry
// here to be reachable by name; the portraits use lambdas because criminal takes a face as well as
// the painter.
std::span<const engine::SpriteDef> sprites() {
    static const engine::SpriteDef table[] = {
        {.name = "button", .paint = paintButton, .border = 0.25f},
        {.name = "coin", .paint = paintCoin},
        {.name = "lock", .paint = paintLock},
        {.name = "star", .paint = paintStar},
        {.name = "helicopter", .paint = paintHelicopter},
        {.name = "car", .paint = paintCar},
        {.name = "pause", .paint = paintPause},
        {.name = "play", .paint = paintPlay},
        {.name = "restart", .paint = paintRestart},
        {.name = "home", .paint = paintHome},
        {.name = "sound_on", .paint = paintSoundOn},
        {.name = "sound_off", .paint = paintSoundOff},
        {.name = "music", .paint = paintMusic},
        {.name = "video", .paint = paintVideo},
        {.name = "settings", .paint = paintSettings},
        {.name = "arrow_left", .paint = paintArrowLeft},
        {.name = "arrow_right", .paint = paintArrowRight},
        {.name = "arrow_up", .paint = paintArrowUp},
        {.name = "arrow_down", .paint = paintArrowDown},
        {.name = "steering_wheel", .paint = paintSteeringWheel},
        {.name = "steer_buttons", .paint = paintSteerButtons},
        {.name = "steer_wheel", .paint = paintSteerWheel},
        {.name = "steer_tilt", .paint = paintSteerTilt},
        {.name = "joystick_base", .paint = paintJoystickBase},
        {.name = "joystick_knob", .paint = paintJoystickKnob},
        {.name = "fire", .paint = paintFire},
        {.name = "missile", .paint = paintMissile},
        {.name = "aim", .paint = paintAim},
        {.name = "criminal_0", .paint = [](Painter& p) { criminal(p, kFaces[0]); }},
        {.name = "criminal_1", .paint = [](Painter& p) { criminal(p, kFaces[1]); }},
        {.name = "criminal_2", .paint = [](Painter& p) { criminal(p, kFaces[2]); }},
        {.name = "criminal_3", .paint = [](Painter& p) { criminal(p, kFaces[3]); }},
        {.name = "criminal_4", .paint = [](Painter& p) { criminal(p, kFaces[4]); }},
        {.name = "checkpoint", .paint = paintCheckpoint},
        {.name = "flag", .paint = paintFlag},
        {.name = "clock", .paint = paintClock},
        {.name = "close", .paint = paintClose},
        {.name = "check", .paint = paintCheck},
        {.name = "marker", .paint = paintMarker},
        {.name = "accelerate", .paint = paintAccelerate},
        {.name = "brake", .paint = paintBrake},
        {.name = "flying_car", .paint = paintFlyingCar},
        {.name = "target_frame", .paint = paintTargetFrame},
        {.name = "helipad", .paint = paintHelipad},
        {.name = "star_empty", .paint = paintStarEmpty},
    };
    return table;
}

// Paints a square image of size by size pixels with the same unit coordinates as the sprites, so
// the layout scales with it.
engine::RgbaImage appIcon(int size) {
    engine::RgbaImage img = engine::RgbaImage::blank(size, size);
    Painter p(img, 0, 0, size);
    const vec2 c(0.5f, 0.5f);
    // A badge of dusk sky with a police car crossing it, light bar lit.
    p.fillVertical(box(c, {0.47f, 0.47f}, 0.2f), rgb(0.13f, 0.26f, 0.58f), rgb(1.0f, 0.72f, 0.38f));
    for (int i = 0; i < 4; ++i) {
        // The heights vary through (i * 7) % 3, which gives 0, 1, 2, 0 and so half heights of
        // 0.16, 0.21, 0.26 and 0.16.
        float x = 0.16f + 0.2f * static_cast<float>(i),
              h = 0.16f + 0.05f * static_cast<float>((i * 7) % 3);
        // Centring a tower at 0.76 - h puts its foot at y 0.76 whatever its height, exactly where
        // the road begins.
        p.fill(box({x, 0.76f - h}, {0.07f, h}), rgb(0.22f, 0.22f, 0.38f, 0.85f));
    }
    // The badge's own shape again, so the road follows its rounded lower corners. It must match
    // the sky's box.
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
    // Both glows come before the lamps, so the coloured haze spreads behind them.
    p.glow(box({0.45f, 0.475f}, {0.035f, 0.015f}), rgb(1.0f, 0.2f, 0.2f, 0.9f), 0.05f);
    p.glow(box({0.56f, 0.475f}, {0.035f, 0.015f}), rgb(0.2f, 0.4f, 1.0f, 0.9f), 0.05f);
    p.fill(box({0.45f, 0.475f}, {0.04f, 0.018f}, 0.01f), rgb(1.0f, 0.25f, 0.2f));
    p.fill(box({0.56f, 0.475f}, {0.04f, 0.018f}, 0.01f), rgb(0.25f, 0.45f, 1.0f));
    // The wheels go on after the body and simply cover its lower edge, with no arches cut.
    for (float x : {0.30f, 0.70f}) {
        p.fill(circle({x, 0.78f}, 0.075f), rgb(0.08f, 0.08f, 0.1f));
        p.fill(circle({x, 0.78f}, 0.03f), rgb(0.7f, 0.7f, 0.75f));
    }
    // The white frame runs from 0.455 to 0.49 and comes last, covering the badge's edge at 0.47.
    p.fill(subtract(box(c, {0.49f, 0.49f}, 0.21f), box(c, {0.455f, 0.455f}, 0.19f)),
           rgb(1, 1, 1, 0.9f));
    return img;
}

}  // namespace game::assets
