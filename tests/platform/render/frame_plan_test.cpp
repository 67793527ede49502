// The camera pass's plan, without a display: the device class from the driver's name, what
// is culled and in what order, the shadow map kept or drawn again, and which shadow lookup
// each mesh takes on each device's path.
#include "platform/render/frame_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <set>
#include <string>
#include <vector>

#include "platform/render/lighting.h"
#include "platform/render/meshes.h"

namespace {

using namespace engine::render;
using engine::Shape;

// A mesh at `position` scaled by `scale` (no rotation), as the renderer collects it.
SceneItem item(Shape shape, glm::vec3 position, glm::vec3 scale, float alpha = 1.0f,
               float windowBands = 0.0f, bool burnt = false) {
    SceneItem it{};
    it.shape = shape;
    it.data.model = glm::scale(glm::translate(glm::mat4(1.0f), position), scale);
    it.data.colour = glm::vec4(0.5f, 0.5f, 0.5f, alpha);
    it.data.params = glm::vec4(0.0f, windowBands, burnt ? 1.0f : 0.0f, 0.0f);
    it.centre = position;
    it.radius = boundingRadius(shape) * std::max({scale.x, scale.y, scale.z});
    it.breadth =
        std::max(std::min(scale.x, scale.y), std::min(std::max(scale.x, scale.y), scale.z));
    it.transparent = alpha < 0.999f;
    it.castsShadow = shape != Shape::Plane && scale.y > 0.35f;
    it.top = position.y + 0.5f * (shape == Shape::Plane ? 0.0f : scale.y);
    return it;
}

// Looking along +z from `eye`, 60 degrees high, into a 1280 x 720 target.
CameraView camera(glm::vec3 eye, bool sky = true) {
    CameraView c;
    c.eye = eye;
    c.forward = {0, 0, 1};
    const glm::mat4 view = glm::lookAtLH(eye, eye + c.forward, glm::vec3(0, 1, 0));
    c.viewProj = glm::perspectiveLH_NO(glm::radians(60.0f), 1280.0f / 720.0f, 0.3f, 2000.0f) * view;
    c.fieldOfView = 60.0f;
    c.height = 720;
    c.sky = sky;
    return c;
}

int lookupOf(int group) {
    const int surface = group / kMeshCount;
    if (surface >= kSurfaceBurnt) return (surface - kSurfaceBurnt) / 2 ? kLookupMap : kLookupNone;
    return surface / 2;
}

struct Placed {
    int lookup;
    glm::vec4 faces;
};
// Every draw of the mesh standing at `position`, in group order.
std::vector<Placed> placed(const MeshGroups& groups, glm::vec3 position) {
    std::vector<Placed> out;
    for (int g = 0; g < kGroupCount; ++g)
        for (const auto& d : groups[static_cast<size_t>(g)])
            if (glm::vec3(d.model[3]) == position) out.push_back({lookupOf(g), d.faces});
    return out;
}
size_t count(const MeshGroups& groups) {
    size_t n = 0;
    for (const auto& g : groups) n += g.size();
    return n;
}

// A 3 x 6 x 3 block on a wide plain, seen from 20 m away at head height.
struct Scene {
    std::vector<SceneItem> items;
    glm::vec3 blockAt{0, 3, 0}, groundAt{0, 0, 0};
    Scene() {
        items.push_back(item(Shape::Plane, groundAt, {400, 1, 400}));
        items.push_back(item(Shape::Box, blockAt, {3, 6, 3}));
    }
};

TEST(FramePlan, TheDeviceClassComesFromTheDriversName) {
    struct Case {
        const char* renderer;
        DeviceClass expected;
    };
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", DeviceClass::Software},
        {"LLVMPIPE", DeviceClass::Software},
        {"softpipe", DeviceClass::Software},
        {"Google SwiftShader", DeviceClass::Software},
        {"ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero) (0x0000C0DE)), SwiftShader "
         "driver)",
         DeviceClass::Software},
        {"Mesa X11 swrast", DeviceClass::Software},
        {"Software Rasterizer", DeviceClass::Software},
        {"Mali-G78", DeviceClass::Hardware},
        {"Adreno (TM) 650", DeviceClass::Hardware},
        {"PowerVR Rogue GE8320", DeviceClass::Hardware},
        {"Apple GPU", DeviceClass::Hardware},
        {"WebKit WebGL", DeviceClass::Hardware},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", DeviceClass::Hardware},
        {"", DeviceClass::Hardware},
    };
    for (const Case& c : cases) EXPECT_EQ(deviceClassOf(c.renderer), c.expected) << c.renderer;
    // A GPU takes none of the software rasterizer's shortcuts.
    const RenderPath gpu = renderPathFor(DeviceClass::Hardware);
    EXPECT_FALSE(gpu.splitBoxes || gpu.groundMask || gpu.depthRange);
    const RenderPath cpu = renderPathFor(DeviceClass::Software);
    EXPECT_TRUE(cpu.splitBoxes && cpu.groundMask && cpu.depthRange);
}

TEST(FramePlan, DrawsWhatTheCameraSeesOpaqueNearToFarAndTranslucentFarToNear) {
    std::vector<SceneItem> items;
    const glm::vec3 near{0, 1, 10}, middle{0, 1, 30}, far{0, 1, 60}, behind{0, 1, -40},
        speck{0, 1, 900}, glassNear{2, 1, 15}, glassFar{2, 1, 45};
    for (glm::vec3 p : {middle, far, near, behind}) items.push_back(item(Shape::Box, p, {2, 2, 2}));
    items.push_back(item(Shape::Box, speck, {0.05f, 0.05f, 0.05f}));  // under a pixel across
    items.push_back(item(Shape::Box, glassNear, {2, 2, 2}, 0.5f));
    items.push_back(item(Shape::Box, glassFar, {2, 2, 2}, 0.5f));
    ShadowCache cache;
    FramePlan plan;
    planCamera(items, camera({0, 1, 0}), {false, {}}, cache, plan);

    EXPECT_TRUE(placed(plan.opaqueGroups, behind).empty());
    EXPECT_TRUE(placed(plan.opaqueGroups, speck).empty());
    EXPECT_EQ(count(plan.opaqueGroups), 3u);
    EXPECT_EQ(count(plan.clearGroups), 2u);
    EXPECT_TRUE(plan.anyClear);
    // All of one group: the order within it is the order they draw in.
    auto order = [](const MeshGroups& groups) {
        std::vector<float> z;
        for (const auto& g : groups)
            for (const auto& d : g) z.push_back(d.model[3].z);
        return z;
    };
    EXPECT_EQ(order(plan.opaqueGroups), (std::vector<float>{10, 30, 60}));
    EXPECT_EQ(order(plan.clearGroups), (std::vector<float>{45, 15}));
}

TEST(FramePlan, ShadowsOffOrAnUnlitViewReadNoMapAndDrawNone) {
    struct Case {
        const char* what;
        bool shadows;
        bool sky;
    };
    for (const Case& c :
         {Case{"shadows off", false, true}, Case{"a view without sky", true, false}}) {
        Scene scene;
        ShadowCache cache;
        FramePlan plan;
        planCamera(scene.items, camera({0, 2.5f, -20}, c.sky),
                   {c.shadows, renderPathFor(DeviceClass::Software)}, cache, plan);
        EXPECT_FALSE(plan.anyShadow) << c.what;
        EXPECT_FALSE(plan.redrawShadows || plan.fillGroundMask || plan.fillRange) << c.what;
        EXPECT_EQ(count(plan.shadowGroups), 0u) << c.what;
        for (glm::vec3 p : {scene.blockAt, scene.groundAt}) {
            auto draws = placed(plan.opaqueGroups, p);
            ASSERT_EQ(draws.size(), 1u) << c.what;
            EXPECT_EQ(draws[0].lookup, kLookupNone) << c.what;
        }
    }
}

TEST(FramePlan, TheShadowMapIsKeptUntilTheLightsViewOrACasterChanges) {
    Scene scene;
    ShadowCache cache;
    FramePlan plan;
    const PlanOptions options{true, renderPathFor(DeviceClass::Hardware)};
    struct Step {
        const char* what;
        glm::vec3 eye;
        glm::vec3 blockAt;
        bool redraw;
    };
    const Step steps[] = {
        {"the first frame", {0, 2.5f, -20}, {0, 3, 0}, true},
        {"a still frame", {0, 2.5f, -20}, {0, 3, 0}, false},
        {"still again", {0, 2.5f, -20}, {0, 3, 0}, false},
        {"a caster moved", {0, 2.5f, -20}, {0.5f, 3, 0}, true},
        {"a still frame after it", {0, 2.5f, -20}, {0.5f, 3, 0}, false},
        // Driving: half a metre a frame is more than two texels of the map.
        {"the camera moved", {0, 2.5f, -19.5f}, {0.5f, 3, 0}, true},
        {"and moved again", {0, 2.5f, -19.0f}, {0.5f, 3, 0}, true},
    };
    for (const Step& s : steps) {
        scene.items[1] = item(Shape::Box, s.blockAt, {3, 6, 3});
        planCamera(scene.items, camera(s.eye), options, cache, plan);
        EXPECT_TRUE(plan.anyShadow) << s.what;
        EXPECT_EQ(plan.redrawShadows, s.redraw) << s.what;
        // The plain ground casts nothing; the block does.
        EXPECT_EQ(count(plan.shadowGroups), 1u) << s.what;
    }
}

// Where the block and the ground go, frame after frame of a still view, on each path.
TEST(FramePlan, EachDeviceClassTakesItsOwnShadowLookups) {
    struct Frame {
        bool redraw, fillMask, fillRange;
        std::vector<int> blockLookups;  // one a draw, in group order
        int groundLookup;
    };
    struct Case {
        const char* what;
        DeviceClass device;
        std::vector<Frame> frames;
    };
    const Case cases[] = {
        // Plain filtered lookups: each mesh drawn once, whatever the map's age.
        {"a GPU",
         DeviceClass::Hardware,
         {{true, false, false, {kLookupMap}, kLookupMap},
          {false, false, false, {kLookupMap}, kLookupMap},
          {false, false, false, {kLookupMap}, kLookupMap}}},
        // Boxes in two parts; once the map is kept, the mask and the range are filled once
        // and read from then on.
        {"a software rasterizer",
         DeviceClass::Software,
         {{true, false, false, {kLookupNone, kLookupMap}, kLookupMap},
          {false, true, true, {kLookupNone, kLookupMap, kLookupRange}, kLookupGroundMask},
          {false, false, false, {kLookupNone, kLookupMap, kLookupRange}, kLookupGroundMask}}},
    };
    for (const Case& c : cases) {
        Scene scene;
        ShadowCache cache;
        FramePlan plan;
        int n = 0;
        for (const Frame& f : c.frames) {
            SCOPED_TRACE(std::string(c.what) + ", frame " + std::to_string(++n));
            planCamera(scene.items, camera({0, 2.5f, -20}), {true, renderPathFor(c.device)}, cache,
                       plan);
            EXPECT_EQ(plan.redrawShadows, f.redraw);
            EXPECT_EQ(plan.fillGroundMask, f.fillMask);
            EXPECT_EQ(plan.fillRange, f.fillRange);
            std::vector<int> lookups;
            for (const Placed& p : placed(plan.opaqueGroups, scene.blockAt)) {
                lookups.push_back(p.lookup);
                // Drawn whole, or its sunward faces by the lookups and the rest without.
                const float faces = f.blockLookups.size() == 1 ? 0.0f
                                    : p.lookup == kLookupNone  ? -1.0f
                                                               : 1.0f;
                EXPECT_EQ(p.faces.x, faces);
                // The filter after the range fills only the range's gaps.
                const bool afterRange = p.lookup == kLookupMap && f.blockLookups.size() == 3;
                EXPECT_EQ(p.faces.y, afterRange ? 1.0f : 0.0f);
            }
            EXPECT_EQ(lookups, f.blockLookups);
            auto ground = placed(plan.opaqueGroups, scene.groundAt);
            ASSERT_EQ(ground.size(), 1u);
            EXPECT_EQ(ground[0].lookup, f.groundLookup);
            EXPECT_EQ(plan.groundInstances, f.groundLookup == kLookupGroundMask ? 1 : 0);
            EXPECT_EQ(plan.rangeInstances, f.blockLookups.size() == 3 ? 1 : 0);
        }
    }
}

TEST(FramePlan, AMaskIsFilledAgainForNewGroundAndNotReadFromBelowIt) {
    Scene scene;
    ShadowCache cache;
    FramePlan plan;
    const PlanOptions options{true, renderPathFor(DeviceClass::Software)};
    planCamera(scene.items, camera({0, 2.5f, -20}), options, cache, plan);
    planCamera(scene.items, camera({0, 2.5f, -20}), options, cache, plan);
    ASSERT_TRUE(plan.fillGroundMask);
    // The ground raised: the same map read at another height.
    scene.items[0] = item(Shape::Plane, {0, 0.5f, 0}, {400, 1, 400});
    planCamera(scene.items, camera({0, 2.5f, -20}), options, cache, plan);
    EXPECT_FALSE(plan.redrawShadows);
    EXPECT_TRUE(plan.fillGroundMask);
    EXPECT_FALSE(plan.fillRange) << "the range is of the map, which is the same";
    // An eye at the ground's height sees it edge-on, not from above: the map, not the mask.
    scene.items[0] = item(Shape::Plane, {0, 2.4f, 0}, {400, 1, 400});
    planCamera(scene.items, camera({0, 2.5f, -20}), options, cache, plan);
    EXPECT_FALSE(plan.fillGroundMask);
    EXPECT_EQ(plan.groundInstances, 0);
}

TEST(FramePlan, BurntThingsAndSmallThingsKeepToTheirOwnSurfaces) {
    Scene scene;
    const glm::vec3 wreck{6, 1, 0}, bollard{-4, 0.3f, 0};
    scene.items.push_back(item(Shape::Box, wreck, {2, 2, 4}, 1.0f, 0.0f, true));
    scene.items.push_back(item(Shape::Box, bollard, {0.2f, 0.6f, 0.2f}));
    ShadowCache cache;
    FramePlan plan;
    planCamera(scene.items, camera({0, 2.5f, -20}), {true, renderPathFor(DeviceClass::Software)},
               cache, plan);
    // Burnt: one draw by the burnt surface that reads the map, never split.
    auto burnt = placed(plan.opaqueGroups, wreck);
    ASSERT_EQ(burnt.size(), 1u);
    EXPECT_EQ(burnt[0].lookup, kLookupMap);
    EXPECT_EQ(burnt[0].faces.x, 0.0f);
    // Too small to throw a shadow worth a pass, though it takes shadows.
    EXPECT_TRUE(placed(plan.shadowGroups, bollard).empty());
    EXPECT_EQ(placed(plan.shadowGroups, wreck).size(), 1u);
    EXPECT_FALSE(placed(plan.opaqueGroups, bollard).empty());
}

TEST(FramePlan, TheLightsBoxHoldsTheStreetAheadAndSnapsToTexels) {
    const glm::vec3 eye{10, 2, 30}, forward{0, 0, 1};
    const LightBox box = lightBoxFor(eye, forward);
    auto inMap = [&](glm::vec3 p) {
        glm::vec4 s = box.shadowMatrix * glm::vec4(p, 1.0f);
        return s.x > 0 && s.x < 1 && s.y > 0 && s.y < 1 && s.z > 0 && s.z < 1;
    };
    EXPECT_TRUE(inMap(eye));
    EXPECT_TRUE(inMap(eye + forward * 100.0f));
    EXPECT_FALSE(inMap(eye - forward * 200.0f));
    // Its edges do not crawl as the eye moves: the world's origin always lands on a texel's
    // corner of the map.
    for (float step : {0.0f, 0.03f, 0.11f, 0.5f, 7.3f}) {
        const LightBox moved = lightBoxFor(eye + glm::vec3(step, 0, step * 0.6f), forward);
        EXPECT_FLOAT_EQ(moved.texel, box.texel);
        const glm::vec4 o = moved.shadowMatrix * glm::vec4(0, 0, 0, 1);
        for (float c : {o.x, o.y}) {
            const float texels = c * static_cast<float>(kShadowMapSize);
            EXPECT_NEAR(texels, std::round(texels), 0.02f) << step;
        }
    }
}

TEST(FramePlan, EveryGroupDrawsOnceAndTheCheaperLookupsFirst) {
    const auto& order = drawOrder();
    std::set<int> groups(order.begin(), order.end());
    EXPECT_EQ(groups.size(), static_cast<size_t>(kGroupCount));
    auto at = [&](int group) {
        return std::find(order.begin(), order.end(), group) - order.begin();
    };
    for (int mesh = 0; mesh < kMeshCount; ++mesh)
        for (int windows = 0; windows < 2; ++windows) {
            const int none = mesh + kMeshCount * surfaceOf(kLookupNone, windows, false);
            const int range = mesh + kMeshCount * surfaceOf(kLookupRange, windows, false);
            const int map = mesh + kMeshCount * surfaceOf(kLookupMap, windows, false);
            EXPECT_LT(at(none), at(range)) << mesh;
            EXPECT_LT(at(range), at(map)) << mesh << " the filter fills the range's gaps";
        }
}

}  // namespace
