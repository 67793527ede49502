// A fixture city built in code for the look and the draw-call budget: a street grid with
// buildings in the game's palette, cars on the avenue, trees, water, and the driving HUD.
// Shared by the windowed tests and bench/render_bench.cpp.
#pragma once

#include <cmath>
#include <string>

#include "platform/math.h"
#include "platform/particles.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace cityfixture {

// Every colour has alpha 1. Five of them are the wall colours buildCity() picks from, and
// windowsLit is used as an emission colour, not as a surface.
struct Palette {
    static constexpr glm::vec4 sandstone{0.84f, 0.72f, 0.52f, 1}, brick{0.66f, 0.30f, 0.22f, 1},
        slate{0.38f, 0.47f, 0.60f, 1}, concrete{0.64f, 0.64f, 0.62f, 1},
        glass{0.26f, 0.56f, 0.60f, 1}, asphalt{0.17f, 0.17f, 0.19f, 1},
        pavement{0.58f, 0.58f, 0.57f, 1}, lane{0.95f, 0.95f, 0.93f, 1},
        centre{0.96f, 0.78f, 0.16f, 1}, park{0.36f, 0.56f, 0.26f, 1}, water{0.06f, 0.30f, 0.36f, 1},
        shore{0.28f, 0.58f, 0.58f, 1}, windowsLit{1.0f, 0.82f, 0.52f, 1};
};

// Each step can be undone modulo 2^32 (xor with a shifted copy, multiplication by an odd number),
// so different inputs never give the same result. Zero stays zero: mix(0) is 0, which is why
// building 0 takes the first wall colour, sandstone.
inline uint32_t mix(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}
// Keeps the low 24 bits, which a float holds exactly, and divides by 2^24. The result is at least
// 0 and always below 1: the largest is 16777215 / 16777216.
inline float rand01(uint32_t seed) {
    return static_cast<float>(mix(seed) & 0xFFFFFF) / 16777216.0f;
}

inline engine::Object part(engine::World& w, engine::Object parent, const char* shape,
                           glm::vec3 pos, glm::vec3 scale, glm::vec4 colour,
                           const std::string& name = "part") {
    // Position and scale are local to the parent, so a car's parts follow when its root is moved
    // or turned.
    engine::Object o = w.createObject(name, parent);
    o.setLocalPosition(pos);
    o.setLocalScale(scale);
    auto mr = o.add<engine::MeshRenderer>();
    mr->shape = shape;
    mr->colour = colour;
    return o;
}

// Callers use the result without a check, which relies on the object coming from part(), where a
// MeshRenderer is always added.
inline engine::Ref<engine::MeshRenderer> meshOf(engine::Object o) {
    return o.get<engine::MeshRenderer>();
}

// A car facing +Z at `pos`; police cars get a light bar, thieves a red marker.
inline engine::Object car(engine::World& w, glm::vec3 pos, float yaw, glm::vec4 body, int kind) {
    // Kind 1 is police and 2 a thief; any other value gives plain traffic with no extras.
    engine::Object root = w.createObject(kind == 1 ? "police" : kind == 2 ? "thief" : "traffic");
    root.setPosition(pos);
    root.setEulerAngles({0, yaw, 0});
    // Boxes are placed by their centre. The lower body spans 0.25 to 0.85 in height and the cabin
    // starts at 0.825, so the two overlap slightly and leave no gap.
    part(w, root, "box", {0, 0.55f, 0}, {1.9f, 0.6f, 4.3f}, body);
    part(w, root, "box", {0, 1.1f, -0.2f}, {1.7f, 0.55f, 2.2f}, body);
    auto glassPart =
        part(w, root, "wedge", {0, 1.1f, 1.05f}, {1.66f, 0.5f, 0.5f}, {0.12f, 0.16f, 0.2f, 1});
    // The windscreen covers z 0.8 to 1.3, so it cuts into the cabin, whose front face is at -0.2 +
    // 1.1 = 0.9.
    glassPart.setLocalEulerAngles({0, 180, 0});
    for (float x : {-0.85f, 0.85f})
        for (float z : {-1.35f, 1.35f}) {
            // The centre height 0.36 is half the 0.72 diameter, so the wheels touch the ground at
            // the root's own height. Change both together.
            auto wheel = part(w, root, "cylinder", {x, 0.36f, z}, {0.72f, 0.3f, 0.72f},
                              {0.08f, 0.08f, 0.09f, 1});
            // A cylinder stands along Y, as the tree trunks do; a quarter turn about Z lays its
            // axis across the car.
            wheel.setLocalEulerAngles({0, 0, 90});
        }
    // The body's front face is at z 2.15 and this strip reaches 2.185, so it stays in front of
    // both the body and the police stripe, which ends at 2.16.
    auto lights = part(w, root, "box", {0, 0.62f, 2.16f}, {1.6f, 0.14f, 0.05f}, {1, 1, 0.9f, 1});
    meshOf(lights)->emissionStrength = 1.2f;
    if (kind == 1) {
        // The stripe is a box 0.02 wider and longer than the lower body. It stands out 0.01 on
        // each side, which keeps the two surfaces from flickering through each other.
        part(w, root, "box", {0, 0.62f, 0}, {1.92f, 0.18f, 4.32f}, {0.15f, 0.32f, 0.85f, 1});
        auto red = part(w, root, "box", {-0.35f, 1.45f, -0.2f}, {0.6f, 0.14f, 0.3f},
                        {0.9f, 0.1f, 0.1f, 1});
        auto blue =
            part(w, root, "box", {0.35f, 1.45f, -0.2f}, {0.6f, 0.14f, 0.3f}, {0.1f, 0.3f, 1.0f, 1});
        // Both lamps pulse at the same rate; the different phases keep them from flashing in step.
        for (auto [o, c, phase] : {std::tuple{red, glm::vec4(1, 0.1f, 0.1f, 1), 0.0f},
                                   std::tuple{blue, glm::vec4(0.2f, 0.4f, 1, 1), 0.5f}}) {
            auto mr = meshOf(o);
            mr->emission = c;
            mr->emissionStrength = 3.0f;
            mr->pulse = 2.0f;
            mr->pulsePhase = phase;
        }
    } else if (kind == 2) {
        auto marker =
            part(w, root, "cone", {0, 3.2f, 0}, {0.8f, 0.9f, 0.8f}, {0.9f, 0.1f, 0.1f, 1});
        // Turned over so that the tip, which points up on the trees, points down at the car.
        marker.setLocalEulerAngles({180, 0, 0});
        meshOf(marker)->emission = {1, 0.15f, 0.1f, 1};
        meshOf(marker)->emissionStrength = 1.5f;
    }
    return root;
}

// The city: `buildings` blocks of buildings on a 10 x 10 grid, `cars` cars on the avenues.
// The camera rides behind the first (police) car.
inline engine::Object buildCity(engine::World& w, int buildings, int cars, bool withCamera = true) {
    const float block = 100.0f, road = 12.0f, half = 600.0f;
    engine::Object city = w.createObject("City");
    part(w, city, "plane", {0, 0, 0}, {3000, 1, 3000}, {0.42f, 0.50f, 0.32f, 1}, "land");
    // The flat layers are kept apart by height: land at 0, streets at 0.02, painted lines up to
    // 0.05 and pavement up to 0.2. Two layers at one height would flicker.
    part(w, city, "plane", {0, 0.02f, 0}, {1200 + road, 1, 1200 + road}, Palette::asphalt,
         "streets");
    // The sea along the east edge, with a lighter shore band.
    part(w, city, "box", {half + 420, -0.3f, 0}, {800, 0.5f, 3000}, Palette::water, "sea");
    part(w, city, "box", {half + 24, -0.25f, 0}, {36, 0.5f, 3000}, Palette::shore, "shore");

    // Blocks: pavement slabs, and a park in one of them.
    for (int bx = 0; bx < 10; ++bx)
        for (int bz = 0; bz < 10; ++bz) {
            // Centre of a block: bx 0 gives -600 + 50 = -550 and bx 9 gives 350. The buildings
            // below repeat this formula, so change both together.
            glm::vec3 c(-half + block * (static_cast<float>(bx) + 0.5f), 0,
                        -half + block * (static_cast<float>(bz) + 0.5f));
            // The same two blocks are tested again where buildings are placed; a park moved here
            // has to be moved there too.
            bool isPark = (bx == 2 && bz == 7) || (bx == 7 && bz == 2);
            // A slab is 100 - 12 = 88 wide, and the strip left between neighbouring slabs is the
            // road.
            part(w, city, "box", c + glm::vec3(0, 0.1f, 0), {block - road, 0.2f, block - road},
                 isPark ? Palette::park : Palette::pavement, isPark ? "park" : "pavement");
        }
    // Centre lines along every road, dashed lane lines beside them.
    for (int i = 0; i <= 10; ++i) {
        float at = -half + block * static_cast<float>(i);
        part(w, city, "box", {at, 0.04f, 0}, {0.25f, 0.02f, 1200}, Palette::centre, "centre line");
        part(w, city, "box", {0, 0.04f, at}, {1200, 0.02f, 0.25f}, Palette::centre, "centre line");
        // Dashes 3 long start every 12, from -596 to 592: 100 on each side of a road, 2200 objects
        // over the eleven roads. Only the roads running along Z get them.
        for (float z = -half + 4; z < half; z += 12.0f)
            for (float side : {-3.0f, 3.0f})
                part(w, city, "box", {at + side, 0.04f, z}, {0.18f, 0.02f, 3.0f}, Palette::lane,
                     "lane");
    }

    const glm::vec4 colours[] = {Palette::sandstone, Palette::brick, Palette::slate,
                                 Palette::concrete, Palette::glass};
    for (int i = 0; i < buildings; ++i) {
        // Three buildings share a block, so 300 fill the grid once. Number 217 is slot 1 of block
        // 72, which is bx 2, bz 7; numbers from 300 on start again at the first block.
        int blockIndex = i / 3, slot = i % 3;
        int bx = blockIndex % 10, bz = (blockIndex / 10) % 10;
        // Buildings that would stand in a park move three columns along: 2 becomes 5, and 7
        // becomes 10 % 10 = 0. Neither target is a park, so one move is enough.
        if ((bx == 2 && bz == 7) || (bx == 7 && bz == 2)) bx = (bx + 3) % 10;
        glm::vec3 c(-half + block * (static_cast<float>(bx) + 0.5f), 0,
                    -half + block * (static_cast<float>(bz) + 0.5f));
        // Distance from the origin as a share of 600, which sets the skyline: within 210 towers of
        // 60 to 160, within 450 blocks of 18 to 48, and further out houses of 6 to 14.
        float fromCentre = glm::length(glm::vec2(c.x, c.z)) / half;
        // Height, width and depth each use their own multiplier and offset on the index. No random
        // state is involved, so the same counts build the same city on every run.
        float r = rand01(static_cast<uint32_t>(i) * 7u + 1u);
        float height = fromCentre < 0.35f   ? 60.0f + 100.0f * r
                       : fromCentre < 0.75f ? 18.0f + 30.0f * r
                                            : 6.0f + 8.0f * r;
        glm::vec2 size(18.0f + 8.0f * rand01(i * 13u + 5u), 18.0f + 10.0f * rand01(i * 17u + 3u));
        // The slots sit at x -24, 0 and 24, with the middle one at z 18 and the others at -14.
        // Footprints are under 26 by 28, so the 32 between the rows leaves at least 4 between
        // neighbours, and all stay on the 88 wide slab.
        glm::vec3 offset(static_cast<float>(slot - 1) * 24.0f, 0, (slot == 1 ? 18.0f : -14.0f));
        // Half the height plus 0.2 puts the base on top of the pavement slab.
        engine::Object b =
            part(w, city, "box", c + offset + glm::vec3(0, height * 0.5f + 0.2f, 0),
                 {size.x, height, size.y}, colours[mix(static_cast<uint32_t>(i)) % 5], "building");
        auto mr = meshOf(b);
        mr->windowBands = 3.6f;
        mr->emission = Palette::windowsLit;
        mr->emissionStrength = 0.9f;
        // The roof is at height + 0.2, and a box 3 high centred at height + 1.7 rests exactly on
        // it. All the central towers pass 40, as do the taller blocks of the middle ring.
        if (height > 40.0f)
            part(w, city, "box", c + offset + glm::vec3(0, height + 1.7f, 0),
                 {size.x * 0.4f, 3.0f, size.y * 0.4f}, Palette::concrete, "roof plant");
    }
    // Trees along the avenue the camera looks down.
    for (int i = 0; i < 40; ++i) {
        // Runs from -580 to 512 in steps of 28. At x 9 the trunks stand 3 inside the kerb, since
        // the road is 6 wide on each side of the centre.
        float z = -half + 20.0f + 28.0f * static_cast<float>(i);
        for (float x : {-9.0f, 9.0f}) {
            engine::Object t = w.createObject("tree", city);
            t.setPosition({x, 0.2f, z});
            part(w, t, "cylinder", {0, 1.2f, 0}, {0.35f, 2.4f, 0.35f}, {0.40f, 0.28f, 0.18f, 1});
            part(w, t, "cone", {0, 4.2f, 0}, {2.8f, 4.4f, 2.8f}, {0.25f, 0.48f, 0.22f, 1});
        }
    }
    // Set only by car 0, so it stays empty when `cars` is 0. The camera is placed from it: ask for
    // at least one car unless withCamera is false.
    engine::Object first;
    const glm::vec4 traffic[] = {{0.55f, 0.55f, 0.6f, 1},
                                 {0.7f, 0.65f, 0.5f, 1},
                                 {0.35f, 0.42f, 0.5f, 1},
                                 {0.6f, 0.3f, 0.25f, 1},
                                 {0.3f, 0.45f, 0.35f, 1}};
    const glm::vec4 thieves[] = {
        {0.06f, 0.06f, 0.07f, 1}, {0.45f, 0.06f, 0.08f, 1}, {0.32f, 0.12f, 0.45f, 1}};
    for (int i = 0; i < cars; ++i) {
        // Car 0 is the police car, then every eighth car from number 1 is a thief: with 40 cars
        // these are 1, 9, 17, 25 and 33.
        int kind = i == 0 ? 1 : i % 8 == 1 ? 2 : 0;
        float lane = i % 2 == 0 ? 1.6f : -1.6f;
        // Cars come in pairs 16 apart, the odd one 5 further on: car 2 is at -24 and car 3 at -19.
        float z = -40.0f + 16.0f * static_cast<float>(i / 2) + static_cast<float>(i % 2) * 5.0f;
        glm::vec4 colour = kind == 1   ? glm::vec4(0.96f, 0.97f, 0.98f, 1)
                           : kind == 2 ? thieves[i % 3]
                                       : traffic[i % 5];
        // The police car ignores the computed place and starts at -60, behind all the others, so
        // the traffic lies ahead of the camera. Odd cars use the other lane and face the opposite
        // way. Height 0.05 is the top of the painted lines.
        engine::Object c = car(w, {i == 0 ? 1.6f : lane, 0.05f, i == 0 ? -60.0f : z},
                               i % 2 == 0 || i == 0 ? 0 : 180, colour, kind);
        if (i == 0) first = c;
    }
    if (withCamera) {
        engine::Object eye = w.createObject("MainCamera");
        // These offsets are in world axes and work because the first car faces +Z. The camera is
        // not a child of the car, so it stays put if the car is moved later.
        eye.setPosition(first.position() + glm::vec3(0, 3.2f, -7.5f));
        eye.lookAt(first.position() + glm::vec3(0, 1.2f, 12.0f));
        auto cam = eye.add<engine::Camera>();
        cam->fieldOfView = 60;
        cam->farClip = 1500;
    }
    return first;
}

// One of each particle effect along the avenue ahead of the camera, looping.
inline void addEffects(engine::World& w) {
    const char* kinds[] = {"explosion", "smoke", "sparks", "dust", "stars", "glow"};
    // The count must match the list above. Each name serves as both the object's name and the
    // effect to play.
    for (int i = 0; i < 6; ++i) {
        engine::Object o = w.createObject(kinds[i]);
        // Effects alternate between the two sides and stand 9 apart, from z -25 to 20; the dust,
        // number 3, sits near the ground.
        o.setPosition({i % 2 == 0 ? -4.0f : 4.5f, i == 3 ? 0.3f : 1.5f,
                       -25.0f + 9.0f * static_cast<float>(i)});
        auto fx = o.add<engine::ParticleEffect>();
        fx->effect = kinds[i];
        fx->loop = true;
        fx->play();
    }
}

inline engine::Object widget(engine::World& w, engine::Object parent, const std::string& name,
                             glm::vec2 anchor, glm::vec2 position, glm::vec2 size) {
    engine::Object o = w.createObject(name, parent);
    auto rt = o.add<engine::RectTransform>();
    // One point serves as both anchors and the pivot, so `size` is the real size and `position`
    // the offset between matching corners. Pause, at {0, 1} with {36, -36}, sits 36 in from the
    // top left corner.
    rt->anchorMin = rt->anchorMax = rt->pivot = anchor;
    rt->position = position;
    rt->size = size;
    return o;
}

inline engine::Ref<engine::Image> image(engine::Object o, const std::string& sprite,
                                        glm::vec4 colour) {
    auto img = o.add<engine::Image>();
    img->sprite.name = sprite;
    img->colour = colour;
    return img;
}

inline engine::Ref<engine::Text> text(engine::World& w, engine::Object parent, const std::string& s,
                                      float size,
                                      engine::TextAlign align = engine::TextAlign::MiddleCenter) {
    engine::Object o = w.createObject("label", parent);
    auto t = o.add<engine::Text>();
    t->text = s;
    t->fontSize = size;
    t->bold = true;
    t->outline = true;
    t->alignment = align;
    return t;
}

// The driving HUD at the reference layout: pause, clock and goal counters, minimap,
// steering, pedals and fire, as the design lays them out for two thumbs.
inline engine::Object buildHud(engine::World& w) {
    engine::Object canvas = w.createObject("HudCanvas");
    canvas.add<engine::Canvas>();
    const glm::vec4 panel(0.05f, 0.07f, 0.12f, 0.62f), white(1.0f), amber(1.0f, 0.72f, 0.18f, 1);
    auto pause = widget(w, canvas, "Pause", {0, 1}, {36, -36}, {130, 130});
    image(pause, "button", panel);
    pause.add<engine::Button>();
    image(widget(w, pause, "icon", {0.5f, 0.5f}, {0, 0}, {80, 80}), "pause", white);

    auto top = widget(w, canvas, "TopBar", {0.5f, 1}, {0, -30}, {760, 120});
    image(top, "panel", panel);
    image(widget(w, top, "clockIcon", {0, 0.5f}, {50, 0}, {70, 70}), "clock", white);
    text(w, widget(w, top, "clock", {0, 0.5f}, {110, 0}, {200, 90}), "01:24", 64,
         engine::TextAlign::MiddleLeft);
    image(widget(w, top, "flagIcon", {0.5f, 0.5f}, {-60, 0}, {70, 70}), "checkpoint", white);
    text(w, widget(w, top, "checkpoints", {0.5f, 0.5f}, {40, 0}, {110, 90}), "2/3", 64);
    image(widget(w, top, "coinIcon", {1, 0.5f}, {-180, 0}, {64, 64}), "coin", white);
    text(w, widget(w, top, "coins", {1, 0.5f}, {-80, 0}, {130, 90}), "120", 60);

    auto map = widget(w, canvas, "Minimap", {0, 0}, {40, 420}, {340, 340});
    image(map, "panel", {0.05f, 0.07f, 0.12f, 0.5f});
    // Four streets each way at -110, -37, 36 and 109, close to even about the centre. At 300 long
    // they keep 20 clear of the map's edge.
    for (int i = 0; i < 4; ++i) {
        image(widget(w, map, "street", {0.5f, 0.5f}, {-110.0f + 73.0f * static_cast<float>(i), 0},
                     {14, 300}),
              "white", {1, 1, 1, 0.25f});
        image(widget(w, map, "street", {0.5f, 0.5f}, {0, -110.0f + 73.0f * static_cast<float>(i)},
                     {300, 14}),
              "white", {1, 1, 1, 0.25f});
    }
    image(widget(w, map, "me", {0.5f, 0.5f}, {0, 0}, {44, 44}), "arrow_up", {0.4f, 0.7f, 1, 1});
    image(widget(w, map, "target", {0.5f, 0.5f}, {70, 90}, {36, 36}), "marker", {1, 0.2f, 0.2f, 1});

    // Its top is at 40 + 340 = 380, which leaves 40 below the minimap.
    auto stick = widget(w, canvas, "Stick", {0, 0}, {60, 40}, {340, 340});
    image(stick, "joystick_base", white);
    auto js = stick.add<engine::Joystick>();
    js->horizontalAxis = "Horizontal";
    js->verticalAxis = "Vertical";
    // The knob covers the middle of the stick; it must not catch touches, because the Joystick is
    // on the base beneath it.
    image(widget(w, stick, "knob", {0.5f, 0.5f}, {0, 0}, {150, 150}), "joystick_knob", white)
        ->raycastTarget = false;

    // The pedals and fire button are measured from the bottom right corner. Accelerate spans 60 to
    // 230 from the edge and Brake begins at 260; Fire starts at 380, above Accelerate's top at
    // 340.
    auto gas = widget(w, canvas, "Accelerate", {1, 0}, {-60, 50}, {170, 290});
    image(gas, "button", panel);
    gas.add<engine::PressRelease>();
    image(widget(w, gas, "icon", {0.5f, 0.5f}, {0, 0}, {130, 200}), "accelerate", amber);
    auto brake = widget(w, canvas, "Brake", {1, 0}, {-260, 50}, {200, 200});
    image(brake, "button", panel);
    brake.add<engine::PressRelease>();
    image(widget(w, brake, "icon", {0.5f, 0.5f}, {0, 0}, {150, 150}), "brake", white);
    auto fire = widget(w, canvas, "Fire", {1, 0}, {-90, 380}, {200, 200});
    image(fire, "fire", white);
    fire.add<engine::PressRelease>();
    return canvas;
}

}  // namespace cityfixture
