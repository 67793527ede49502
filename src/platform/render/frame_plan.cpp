#include "platform/render/frame_plan.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <string>

#include "platform/render/lighting.h"
#include "platform/render/meshes.h"

namespace engine::render {

namespace {

// Flat things whose tops lie this close to the ground's height are shaded as ground.
constexpr float kGroundTolerance = 0.25f;

struct Frustum {
    glm::vec4 planes[6];
    explicit Frustum(const glm::mat4& m) {
        auto row = [&](int i) { return glm::vec4(m[0][i], m[1][i], m[2][i], m[3][i]); };
        planes[0] = row(3) + row(0);
        planes[1] = row(3) - row(0);
        planes[2] = row(3) + row(1);
        planes[3] = row(3) - row(1);
        planes[4] = row(3) + row(2);
        planes[5] = row(3) - row(2);
        for (auto& p : planes) p /= std::max(glm::length(glm::vec3(p)), 1e-9f);
    }
    bool sees(glm::vec3 c, float r) const {
        for (const auto& p : planes)
            if (glm::dot(glm::vec3(p), c) + p.w < -r) return false;
        return true;
    }
};

using Seen = FramePlan::Seen;

// Things narrower than about a pixel on screen are not drawn; things too small to throw a
// shadow worth seeing (wheels, paint, bollards) throw none. Fills the seen lists, the
// casters, and the ground's height: the top of the broadest flat thing in the light's box
// (0 when there is none, with groundRadius 0).
void cull(const std::vector<SceneItem>& items, const CameraView& camera, bool castShadows,
          float pixelsPerRadian, FramePlan& plan, float& groundRadius, float& groundTop) {
    const Frustum frustum(camera.viewProj);
    const Frustum lightBox(plan.light.viewProj);
    const float minShadowRadius = std::max(0.7f, plan.light.texel * 2.0f);
    for (const auto& item : items) {
        float centreDistance = glm::length(item.centre - camera.eye);
        bool seen = frustum.sees(item.centre, item.radius) &&
                    item.breadth * pixelsPerRadian > std::max(centreDistance - item.radius, 1e-3f);
        // Distance to the nearest point of the bounds, so a huge slab underfoot sorts near.
        float distance = std::max(centreDistance - item.radius, 0.0f);
        // Only what lies inside the light's box can be shadowed, or cast a shadow there.
        bool inLightBox = castShadows && lightBox.sees(item.centre, item.radius);
        if (item.transparent) {
            if (seen) plan.clear.push_back({centreDistance, centreDistance, &item, inLightBox});
            continue;
        }
        if (inLightBox && item.castsShadow && item.radius >= minShadowRadius)
            plan.shadowGroups[static_cast<size_t>(
                                  item.group(hasCoarseVersion(item.shape), kLookupNone))]
                .push_back(item.data);
        if (seen) plan.opaque.push_back({distance, centreDistance, &item, inLightBox});
        if (seen && inLightBox && !item.castsShadow && item.radius > groundRadius) {
            groundRadius = item.radius;
            groundTop = item.top;
        }
    }
}

// The shadow map is drawn again only when the light's view or a caster changed: a still
// view keeps last frame's map. True when it is drawn again (the cache then holds the new).
bool shadowMapChanged(const MeshGroups& casters, const glm::mat4& lightViewProj,
                      ShadowCache& cache) {
    std::array<size_t, kGroupCount> counts{};
    for (size_t g = 0; g < counts.size(); ++g) counts[g] = casters[g].size();
    bool same = cache.valid && cache.lightViewProj == lightViewProj && cache.counts == counts;
    if (same) {
        size_t at = 0;
        for (const auto& g : casters) {
            same = same && std::equal(g.begin(), g.end(),
                                      cache.casters.begin() + static_cast<ptrdiff_t>(at),
                                      [](const InstanceData& a, const InstanceData& b) {
                                          return a.model == b.model;
                                      });
            at += g.size();
        }
    }
    if (same) return false;
    ++cache.generation;
    cache.valid = true;
    cache.lightViewProj = lightViewProj;
    cache.counts = counts;
    cache.casters.clear();
    for (const auto& g : casters) cache.casters.insert(cache.casters.end(), g.begin(), g.end());
    return true;
}

// Puts each seen mesh in its group: its mesh (near or coarse) and its lookup.
void assignGroups(const CameraView& camera, const RenderPath& path, float pixelsPerRadian,
                  bool groundFromMask, float groundTop, bool byRange, FramePlan& plan) {
    // Round things under a few dozen pixels across take their coarse mesh; things beyond the
    // light's box take the surface that reads no shadow map (the lookups are most of the
    // cost of a lit pixel).
    auto coarseFor = [&](const SceneItem& item) {
        return hasCoarseVersion(item.shape) &&
               item.radius * pixelsPerRadian <
                   12.0f * std::max(glm::length(item.centre - camera.eye), 1e-3f);
    };
    auto lookupFor = [&](const Seen& o) {
        const SceneItem& item = *o.item;
        if (!plan.anyShadow || !o.inLightBox) return kLookupNone;
        if (groundFromMask && !item.castsShadow && !item.transparent &&
            std::abs(item.top - groundTop) <= kGroundTolerance)
            return kLookupGroundMask;
        return kLookupMap;
    };
    auto put = [](MeshGroups& groups, int group, const InstanceData& data) {
        groups[static_cast<size_t>(group)].push_back(data);
    };
    for (const auto& o : plan.opaque) {
        const SceneItem& item = *o.item;
        const bool coarse = coarseFor(item);
        const int lookup = lookupFor(o);
        if (lookup == kLookupGroundMask) ++plan.groundInstances;
        if (path.splitBoxes && lookup == kLookupMap && item.shape == Shape::Box && !item.burnt()) {
            // Boxes (walls, most of the lit pixels) in two parts: the faces towards the sun
            // with the shadow lookups, the others, which the sun never reaches, without.
            InstanceData part = item.data;
            part.faces.x = 1.0f;
            if (byRange) {
                // Whole answers first; then the filter, only where the first draw left a gap
                // (elsewhere it fails the depth test).
                put(plan.opaqueGroups, item.group(coarse, kLookupRange), part);
                ++plan.rangeInstances;
                part.faces.y = 1.0f;
            }
            put(plan.opaqueGroups, item.group(coarse, kLookupMap), part);
            part.faces.y = 0.0f;
            part.faces.x = -1.0f;
            put(plan.opaqueGroups, item.group(coarse, kLookupNone), part);
            continue;
        }
        put(plan.opaqueGroups, item.group(coarse, lookup), item.data);
    }
    for (const auto& c : plan.clear)
        put(plan.clearGroups, c.item->group(coarseFor(*c.item), lookupFor(c)), c.item->data);
}

}  // namespace

DeviceClass deviceClassOf(std::string_view glRenderer) {
    std::string name(glRenderer);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* software :
         {"llvmpipe", "softpipe", "swiftshader", "swrast", "software rasterizer"})
        if (name.find(software) != std::string::npos) return DeviceClass::Software;
    return DeviceClass::Hardware;
}

RenderPath renderPathFor(DeviceClass device) {
    if (device == DeviceClass::Software) return {true, true, true};
    return {};
}

// A square around the stretch of city ahead of the camera, snapped to whole texels so edges
// do not crawl as the camera moves.
LightBox lightBoxFor(glm::vec3 eye, glm::vec3 forward) {
    const float span =
        std::clamp(kShadowSpan + 2.8f * std::max(eye.y, 0.0f), kShadowSpan, kShadowSpanMax);
    const float half = span * 0.5f;
    const glm::vec3 focus = eye + forward * (half * 0.7f);
    const glm::mat4 lightRot = glm::lookAt(glm::vec3(0.0f), -kSunDirection, glm::vec3(0, 1, 0));
    glm::vec3 f = glm::vec3(lightRot * glm::vec4(focus, 1.0f));
    LightBox box;
    box.texel = span / static_cast<float>(kShadowMapSize);
    f.x = std::floor(f.x / box.texel) * box.texel;
    f.y = std::floor(f.y / box.texel) * box.texel;
    const float reach = 600.0f;
    const glm::mat4 lightView =
        glm::translate(glm::mat4(1.0f), glm::vec3(-f.x, -f.y, -f.z - reach)) * lightRot;
    const glm::mat4 lightProj = glm::ortho(-half, half, -half, half, 1.0f, reach * 2.0f);
    box.viewProj = lightProj * lightView;
    const glm::mat4 bias = glm::translate(glm::mat4(1.0f), glm::vec3(0.5f)) *
                           glm::scale(glm::mat4(1.0f), glm::vec3(0.5f));
    box.shadowMatrix = bias * box.viewProj;
    return box;
}

void planCamera(const std::vector<SceneItem>& items, const CameraView& camera,
                const PlanOptions& options, ShadowCache& cache, FramePlan& plan) {
    plan.light = lightBoxFor(camera.eye, camera.forward);
    plan.sky = camera.sky;
    for (auto* groups : {&plan.shadowGroups, &plan.opaqueGroups, &plan.clearGroups})
        for (auto& g : *groups) g.clear();
    plan.opaque.clear();
    plan.clear.clear();
    plan.groundInstances = plan.rangeInstances = 0;

    const float pixelsPerRadian = static_cast<float>(camera.height) * 0.5f /
                                  std::tan(glm::radians(camera.fieldOfView) * 0.5f);
    float groundRadius = 0.0f, groundTop = 0.0f;
    cull(items, camera, options.shadows && camera.sky, pixelsPerRadian, plan, groundRadius,
         groundTop);
    plan.anyShadow = std::any_of(plan.shadowGroups.begin(), plan.shadowGroups.end(),
                                 [](const auto& g) { return !g.empty(); });
    // Opaque near to far, so hidden surfaces fail the depth test before they are shaded;
    // translucent far to near, so they blend in order. Ties (huge planes and slabs reaching
    // under the camera) go by their centres: of two ground layers, the one nearer the eye
    // covers the other.
    std::sort(plan.opaque.begin(), plan.opaque.end(), [](const Seen& a, const Seen& b) {
        return a.distance != b.distance ? a.distance < b.distance
                                        : a.centreDistance < b.centreDistance;
    });
    std::sort(plan.clear.begin(), plan.clear.end(),
              [](const Seen& a, const Seen& b) { return a.distance > b.distance; });
    plan.redrawShadows =
        plan.anyShadow && shadowMapChanged(plan.shadowGroups, plan.light.viewProj, cache);

    // The ground (flat things at the ground's height) reads the ground's shadow mask where it
    // holds this map: one unfiltered lookup of four corners instead of four depth compares.
    // The mask is filled from a map kept from an earlier frame; a frame that draws the map
    // again shades the ground from the map itself, which gives the same shadow. The ground's
    // surface also takes the fog of a view from above (the eye is always above the road).
    plan.normalOffset = plan.light.texel * 1.5f;
    const bool kept = plan.anyShadow && !plan.redrawShadows;
    const float maskHeight = groundTop + plan.normalOffset;
    const bool groundFromMask = kept && options.path.groundMask && groundRadius > 0.0f &&
                                camera.eye.y > groundTop + kGroundTolerance + 0.01f;
    plan.fillGroundMask =
        groundFromMask && !(cache.maskValid && cache.maskGeneration == cache.generation &&
                            cache.maskHeight == maskHeight);
    plan.groundMaskHeight = maskHeight;
    if (plan.fillGroundMask) {
        cache.maskValid = true;
        cache.maskGeneration = cache.generation;
        cache.maskHeight = maskHeight;
    }
    // Likewise the map's depth range, for the faces towards the sun: where it gives a whole
    // answer the filter's four compares are not needed.
    const bool byRange = kept && options.path.depthRange && options.path.splitBoxes;
    plan.fillRange = byRange && cache.rangeGeneration != cache.generation;
    if (plan.fillRange) cache.rangeGeneration = cache.generation;

    assignGroups(camera, options.path, pixelsPerRadian, groundFromMask, groundTop, byRange, plan);
    plan.anyClear = !plan.clear.empty();
}

const std::array<int, kGroupCount>& drawOrder() {
    // Boxes without windows (vehicles, kiosks) and round things (trees, wheels), mostly near
    // the street, first; then the walls with windows, the dearest pixels, which those hide
    // in part; the ground (planes and what reads the ground's mask) last, so as little as
    // possible is shaded and then covered. Within each, the surfaces without shadow lookups
    // first: the faces of near walls turned from the sun then hide what lies behind them
    // before its dearer pixels are shaded; and the faces the depth range shades before the
    // same faces by the filter, which then fill only the gaps.
    static constexpr std::array<int, kGroupCount> kOrder = [] {
        struct Kind {
            int lookup;
            bool burnt;
        };
        constexpr Kind kKinds[] = {{kLookupNone, false},  {kLookupNone, true},
                                   {kLookupRange, false}, {kLookupMap, false},
                                   {kLookupMap, true},    {kLookupGroundMask, false}};
        std::array<int, kGroupCount> order{};
        int n = 0;
        for (int pass = 0; pass < 4; ++pass)
            for (const Kind& kind : kKinds)
                for (int windows = 1; windows >= 0; --windows)
                    for (int i = 0; i < kMeshCount; ++i) {
                        // On the ground, slabs and paint (boxes) before the planes under
                        // them, which then fail the depth test there.
                        const int mesh = pass == 3 ? i : kMeshCount - 1 - i;
                        const auto shape = static_cast<Shape>(mesh % kShapeCount);
                        const bool ground =
                            shape == Shape::Plane || kind.lookup == kLookupGroundMask;
                        const bool box = shape == Shape::Box && !ground;
                        const bool take = pass == 2   ? box && windows
                                          : pass == 0 ? box && !windows
                                          : pass == 1 ? !box && !ground
                                                      : ground;
                        if (take)
                            order[static_cast<size_t>(n++)] =
                                mesh + kMeshCount * surfaceOf(kind.lookup, windows, kind.burnt);
                    }
        return order;
    }();
    return kOrder;
}

}  // namespace engine::render
