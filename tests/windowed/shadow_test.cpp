// The sun's shadows in a real window: a tall block throws a shadow on open ground whose edges
// fade over more than a shadow-map texel (filtered, not stepped), the shadow map is drawn
// again only when something that throws a shadow moves, the ground reads the same shadow from
// its mask as from the map, sunward faces the same from the map's depth range as from its
// filter, faces turned from the sun shade as shadowed, and a GPU's path (plain filtered
// lookups) shows what the software rasterizer's shortcuts show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/render.h"
#include "platform/render/lighting.h"
#include "windowed/support.h"

namespace {

using rendertest::Frame;
using rendertest::Session;

// A 3 x 6 x 3 block on a grey plain, and a camera low at the far end of its shadow looking
// back along it, so the shadow's long edges cross the frame from bottom to top.
struct ShadowScene {
    Session s{"Empty"};
    engine::Object block, eye;
    glm::vec3 along{0}, across{0}, middle{0};

    ShadowScene() {
        auto& w = s.world();
        engine::Object ground = w.createObject("ground");
        ground.setLocalScale({400, 1, 400});
        auto plain = ground.add<engine::MeshRenderer>();
        plain->shape = "plane";
        plain->colour = {0.6f, 0.6f, 0.6f, 1};
        block = w.createObject("block");
        block.setPosition({0, 3, 0});
        block.setLocalScale({3, 6, 3});
        block.add<engine::MeshRenderer>()->colour = {0.7f, 0.3f, 0.2f, 1};
        // The shadow runs away from the sun over the ground.
        const glm::vec3 sun = engine::render::kSunDirection;
        along = -glm::normalize(glm::vec3(sun.x, 0, sun.z));
        across = glm::normalize(glm::cross(glm::vec3(0, 1, 0), along));
        middle = along * 7.0f;
        eye = w.createObject("eye");
        eye.setPosition(middle + along * 6.0f + glm::vec3(0, 2.5f, 0));
        eye.lookAt(middle);
        eye.add<engine::Camera>();
    }

    // Where a ground point lands in the frame.
    glm::ivec2 pixelOf(glm::vec3 p, const Frame& f) {
        auto cam = eye.get<engine::Camera>();
        float aspect = static_cast<float>(f.width) / static_cast<float>(f.height);
        glm::vec4 c = cam->projectionMatrix(aspect) * cam->viewMatrix() * glm::vec4(p, 1.0f);
        glm::vec2 ndc = glm::vec2(c) / c.w;
        return {
            static_cast<int>(std::lround((ndc.x * 0.5f + 0.5f) * static_cast<float>(f.width))),
            static_cast<int>(std::lround((0.5f - ndc.y * 0.5f) * static_cast<float>(f.height)))};
    }
    double brightness(glm::vec3 p, const Frame& f) {
        glm::ivec3 c = f.at(pixelOf(p, f).x, pixelOf(p, f).y);
        return (c.r + c.g + c.b) / 3.0;
    }
    // The ground's brightness across one long edge of the shadow, in 1 cm steps.
    std::vector<double> edgeWalk(const Frame& f) {
        std::vector<double> out;
        for (int i = 0; i <= 400; ++i)
            out.push_back(brightness(middle + across * (static_cast<float>(i) * 0.01f), f));
        return out;
    }
};

// The largest difference, step by step, between two walks over the same points.
template <class T>
T worstDifference(const std::vector<T>& a, const std::vector<T>& b) {
    EXPECT_EQ(a.size(), b.size());
    T worst = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

// One shadow-map texel on the ground across the light's view, in metres, for a camera at
// this height (the map's span grows with the camera's height).
float groundTexel(float eyeHeight) {
    using namespace engine::render;
    float span = std::clamp(kShadowSpan + 2.8f * eyeHeight, kShadowSpan, kShadowSpanMax);
    return span / static_cast<float>(kShadowMapSize);
}

TEST(Shadows, EdgesFadeOverMoreThanATexel) {
    REQUIRE_DISPLAY();
    ShadowScene scene;
    scene.s.frames(2);
    Frame f = scene.s.read();
    // Lit ground well to the side, shadowed ground in the middle of the shadow.
    const double lit = scene.brightness(scene.middle + scene.across * 4.0f, f);
    const double dark = scene.brightness(scene.middle, f);
    ASSERT_GT(lit - dark, 40.0) << "lit " << lit << ", shadowed " << dark;

    // Walk across one long edge in 1 cm steps: how far the ground is neither lit nor dark.
    const float step = 0.01f;
    const double lo = dark + 0.1 * (lit - dark), hi = lit - 0.1 * (lit - dark);
    int between = 0, reversals = 0;
    double last = dark;
    for (float t = 0.0f; t <= 4.0f; t += step) {
        double b = scene.brightness(scene.middle + scene.across * t, f);
        if (b > lo && b < hi) ++between;
        if (b < last - 6.0) ++reversals;  // darker again on the way out
        last = std::max(last, b);
    }
    const float fade = static_cast<float>(between) * step;
    const float texel = groundTexel(scene.eye.position().y);
    // Between a tenth and nine tenths of the way from dark to lit, an edge filtered over a
    // 3 x 3 texel tent fades over about one and a half texels; a stepped edge (one compare
    // a pixel) would not fade at all, a single filtered compare over under one.
    EXPECT_GT(fade, 1.25f * texel) << "fade " << fade << " m, texel " << texel << " m";
    EXPECT_LT(fade, 6.0f * texel) << "the edge is blurred away";
    EXPECT_EQ(reversals, 0) << "the edge steps back and forth";
}

TEST(Shadows, TheMapIsDrawnAgainOnlyWhenACasterMoves) {
    REQUIRE_DISPLAY();
    ShadowScene scene;
    auto& renderer = scene.s.windowed().renderer();
    scene.s.frames(1);
    EXPECT_EQ(renderer.stats().shadowPasses, 1);
    struct Case {
        const char* what;
        bool moveBlock;
        int passes;
        bool middleDark;  // the old middle of the shadow
    };
    const Case cases[] = {
        {"nothing moved: the map is kept", false, 0, true},
        {"still nothing moved", false, 0, true},
        {"the block moved aside: drawn again", true, 1, false},
        {"still again: kept", false, 0, false},
    };
    Frame first = scene.s.read();
    const double lit = scene.brightness(scene.middle + scene.across * 4.0f, first);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.moveBlock) scene.block.setPosition({0, 3, -30});
        Frame f = scene.s.read();
        EXPECT_EQ(renderer.stats().shadowPasses, c.passes);
        EXPECT_GT(renderer.stats().shadowTriangles, 0) << "the map in use holds the casters";
        double middle = scene.brightness(scene.middle, f);
        EXPECT_EQ(middle < lit - 40.0, c.middleDark) << "middle " << middle << ", lit " << lit;
    }
}

TEST(Shadows, TheGroundReadsItsMaskWhileTheMapIsKeptAndSeesTheSameShadow) {
    REQUIRE_DISPLAY();
    ShadowScene scene;
    auto& renderer = scene.s.windowed().renderer();
    struct Case {
        const char* what;
        bool moveBlock;
        int shadowPasses, maskPasses, groundFromMask;
    };
    const Case cases[] = {
        {"first frame: the map is drawn and the ground reads it", false, 1, 0, 0},
        {"the map kept: the mask is filled from it and the ground reads the mask", false, 0, 1, 1},
        {"still kept: the mask is kept too", false, 0, 0, 1},
        {"the block moved: the map is drawn again and the ground reads it", true, 1, 0, 0},
        {"kept again: the mask is filled again", false, 0, 1, 1},
    };
    std::vector<double> fromMap;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.moveBlock) scene.block.setPosition({0, 3, 0.5f});
        Frame f = scene.s.read();
        const auto& stats = renderer.stats();
        EXPECT_EQ(stats.shadowPasses, c.shadowPasses);
        EXPECT_EQ(stats.groundMaskPasses, c.maskPasses);
        EXPECT_EQ(stats.groundInstances, c.groundFromMask);
        // Across the edge, the ground from its mask is as bright as from the map, step by
        // step, and still dark in the middle of the shadow and lit beside it.
        const auto walk = scene.edgeWalk(f);
        ASSERT_GT(walk.back() - walk.front(), 40.0);
        if (c.groundFromMask == 0) {
            fromMap = walk;
            continue;
        }
        EXPECT_LE(worstDifference(walk, fromMap), 3.0) << "the mask's edge strays from the map's";
    }
}

// The sunward face of a box, half in the shadow of a tall slab beside it, seen from the north-west.
struct WallScene {
    rendertest::Session s{"Empty"};
    engine::Object slab, eye;
    WallScene() {
        auto& w = s.world();
        engine::Object ground = w.createObject("ground");
        ground.setLocalScale({400, 1, 400});
        ground.add<engine::MeshRenderer>()->shape = "plane";
        solid("box", {0, 2, 0}, {4, 4, 4});
        slab = solid("slab", {-7, 4, -3}, {1, 8, 2.2f});
        eye = w.createObject("eye");
        eye.setPosition({-7, 3, 9});
        eye.lookAt({0, 2, 0});
        eye.add<engine::Camera>();
    }
    engine::Object solid(const char* name, glm::vec3 at, glm::vec3 size) {
        engine::Object o = s.world().createObject(name);
        o.setPosition(at);
        o.setLocalScale(size);
        o.add<engine::MeshRenderer>()->colour = {0.8f, 0.75f, 0.6f, 1};
        return o;
    }
    glm::ivec3 pixel(glm::vec3 p, const Frame& f) {
        auto cam = eye.get<engine::Camera>();
        float aspect = static_cast<float>(f.width) / static_cast<float>(f.height);
        glm::vec4 c = cam->projectionMatrix(aspect) * cam->viewMatrix() * glm::vec4(p, 1.0f);
        glm::vec2 ndc = glm::vec2(c) / c.w;
        return f.at(static_cast<int>((ndc.x * 0.5f + 0.5f) * static_cast<float>(f.width)),
                    static_cast<int>((0.5f - ndc.y * 0.5f) * static_cast<float>(f.height)));
    }
    // Brightness over the west face: from its south to its north edge in 1 cm steps, at
    // heights 10 cm apart from 0.2 m (row 23 at 2.5 m).
    std::vector<int> westWalk(const Frame& f) {
        std::vector<int> out;
        for (int row = 0; row < 34; ++row)
            for (int i = 0; i <= 360; ++i) {
                const float y = 0.2f + 0.1f * static_cast<float>(row);
                glm::ivec3 c = pixel({-2.0f, y, -1.8f + 0.01f * static_cast<float>(i)}, f);
                out.push_back(c.r + c.g + c.b);
            }
        return out;
    }
};

TEST(Shadows, SunwardFacesShadeFromTheDepthRangeAsFromTheFilter) {
    REQUIRE_DISPLAY();
    WallScene scene;
    auto& renderer = scene.s.windowed().renderer();
    struct Case {
        const char* what;
        bool moveSlab;
        int shadowPasses, rangePasses;
        bool fromRange;
    };
    const Case cases[] = {
        {"first frame: the map is drawn and the faces read it with the filter", false, 1, 0, false},
        {"the map kept: its depth range is filled and the faces read it first", false, 0, 1, true},
        {"still kept: the range is kept too", false, 0, 0, true},
        {"the slab moved: the map is drawn again and read with the filter", true, 1, 0, false},
        {"kept again: the range is filled again", false, 0, 1, true},
    };
    std::vector<int> byFilter;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.moveSlab) scene.slab.setPosition({-7, 4, -2.6f});
        Frame f = scene.s.read();
        const auto& stats = renderer.stats();
        EXPECT_EQ(stats.shadowPasses, c.shadowPasses);
        EXPECT_EQ(stats.shadowRangePasses, c.rangePasses);
        EXPECT_EQ(stats.rangeInstances > 0, c.fromRange);
        EXPECT_EQ(stats.instances, 3) << "a face drawn twice counts once";
        // The walk crosses the shadow's edge: dark at the south end, lit at the north, and
        // shades of both in between (the filter's fade, drawn in the range's gaps).
        const auto walk = scene.westWalk(f);
        const int dark = walk[361 * 23 + 20], lit = walk[361 * 23 + 340];
        ASSERT_GT(lit - dark, 120) << "dark " << dark << ", lit " << lit;
        const auto between = std::count_if(walk.begin(), walk.end(), [&](int b) {
            return b > dark + (lit - dark) / 5 && b < lit - (lit - dark) / 5;
        });
        EXPECT_GT(between, 3) << "no fade across the edge";
        if (!c.fromRange) {
            byFilter = walk;
            continue;
        }
        EXPECT_LE(worstDifference(walk, byFilter), 3)
            << "the face from the range strays from the filter's";
    }
    // The shadow's edge stepped across a whole block of the range, half a texel at a time:
    // wherever it falls against the blocks, the range's answer stays the filter's.
    for (int step = 1; step <= 10; ++step) {
        SCOPED_TRACE("slab moved by " + std::to_string(step) + " half texels");
        scene.slab.setPosition({-7, 4, -2.6f + 0.11f * static_cast<float>(step)});
        const auto filtered = scene.westWalk(scene.s.read());
        ASSERT_EQ(renderer.stats().rangeInstances, 0);
        const auto ranged = scene.westWalk(scene.s.read());
        ASSERT_GT(renderer.stats().rangeInstances, 0);
        EXPECT_LE(worstDifference(ranged, filtered), 3)
            << "the face from the range strays from the filter's";
    }
}

TEST(Shadows, FacesTurnedFromTheSunShadeAsShadowed) {
    REQUIRE_DISPLAY();
    // The box's west face towards the sun, half of it in the slab's shadow; its north face
    // turned from the sun.
    WallScene scene;
    auto& s = scene.s;
    const glm::vec3 sun = engine::render::kSunDirection;
    ASSERT_GT(glm::dot(glm::vec3(-1, 0, 0), sun), 0.0f);
    ASSERT_LT(glm::dot(glm::vec3(0, 0, 1), sun), 0.0f);
    auto& renderer = s.windowed().renderer();
    s.frames(2);
    auto pixel = [&](glm::vec3 p, const Frame& f) { return scene.pixel(p, f); };
    const glm::vec3 westLit{-2.0f, 2.5f, 1.4f}, westShadowed{-2.0f, 2.5f, -1.2f},
        north{-0.5f, 2.5f, 2.0f};
    Frame f = s.read();
    EXPECT_EQ(renderer.stats().instances, 3) << "a box drawn in two parts counts once";
    const glm::ivec3 lit = pixel(westLit, f), dark = pixel(westShadowed, f), away = pixel(north, f);
    // The face turned from the sun is there, and as dark as the sunward face in shadow.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(away[k], dark[k], 3) << "channel " << k;
    EXPECT_GT(lit.r + lit.g + lit.b, away.r + away.g + away.b + 60);
    EXPECT_GT(away.r + away.g + away.b, 60) << "the face turned from the sun is missing";
    // Without the shadow map the turned face looks just the same.
    renderer.setQuality({false, 1.0f});
    const glm::ivec3 plain = pixel(north, s.read());
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(away[k], plain[k], 1) << "channel " << k;
}

// Takes one device class's path for the renderers made while it lives.
struct ForcedPath {
    explicit ForcedPath(const char* path) { setenv("PURSUIT_RENDER_PATH", path, 1); }
    ~ForcedPath() { unsetenv("PURSUIT_RENDER_PATH"); }
    ForcedPath(const ForcedPath&) = delete;
    ForcedPath& operator=(const ForcedPath&) = delete;
};

// Three frames of the wall scene on one path: the map drawn, then kept twice.
struct PathFrames {
    std::vector<Frame> frames;
    std::vector<engine::RenderStats> stats;
};
PathFrames wallFrames(const char* path) {
    ForcedPath forced(path);
    WallScene scene;
    PathFrames out;
    for (int i = 0; i < 3; ++i) {
        out.frames.push_back(scene.s.read());
        out.stats.push_back(scene.s.windowed().renderer().stats());
    }
    return out;
}

// A GPU draws every frame as the software rasterizer draws a frame whose map is new: by the
// filter, with none of the shortcuts, whether the map is kept or not.
TEST(Shadows, AGpusPathShadesEveryFrameByTheFilter) {
    REQUIRE_DISPLAY();
    const PathFrames software = wallFrames("software"), gpu = wallFrames("hardware");
    const Frame& byFilter = software.frames[0];
    ASSERT_EQ(software.stats[0].shadowPasses, 1);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE("frame " + std::to_string(i + 1));
        const auto& a = software.stats[i];
        const auto& b = gpu.stats[i];
        EXPECT_EQ(b.shadowPasses, i == 0 ? 1 : 0) << "the map is kept on a GPU too";
        EXPECT_EQ(b.groundMaskPasses + b.shadowRangePasses + b.groundInstances + b.rangeInstances,
                  0)
            << "a GPU took a software shortcut";
        EXPECT_EQ(a.groundInstances > 0 && a.rangeInstances > 0, i > 0)
            << "the software path took its shortcuts only on a kept map";
        EXPECT_EQ(b.instances, a.instances);
        EXPECT_EQ(b.triangles, a.triangles);
        EXPECT_LT(b.drawCalls, a.drawCalls) << "boxes drawn in parts on a GPU";
        const Frame& f = gpu.frames[i];
        ASSERT_EQ(f.rgba.size(), byFilter.rgba.size());
        size_t strays = 0;
        for (size_t k = 0; k < f.rgba.size(); ++k)
            if (std::abs(int(f.rgba[k]) - int(byFilter.rgba[k])) > 1) ++strays;
        EXPECT_EQ(strays, 0u);
    }
}

}  // namespace
