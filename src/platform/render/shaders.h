// The renderer's GLSL, in the subset shared by GLSL 3.30 core and GLSL ES 3.00 (the dialect
// line comes from shaderHeader()).
#pragma once

#include <string>

namespace engine::render::shaders {

// Instance attributes of the mesh programs: a model matrix in locations 2..5, then colour,
// emission, parameters and which faces to draw.
inline constexpr int kLocPosition = 0;
inline constexpr int kLocNormal = 1;
inline constexpr int kLocModel = 2;
inline constexpr int kLocColour = 6;
inline constexpr int kLocEmission = 7;
inline constexpr int kLocParams = 8;
inline constexpr int kLocFaces = 9;

// How a lit surface finds its shadow: not at all, from the shadow map, from the ground's
// shadow mask (one unfiltered lookup of what the map says at the ground's height), or from the
// map's depth range where that gives a whole answer (discarding the rest, for the map to fill).
enum class ShadowLookup { None, Map, GroundMask, MapRange };
std::string meshVertex(bool windows);  // for the surface with or without windows
// With or without window bands, by one of the shadow lookups.
// Burnt: soot over the paint, nothing lit.
std::string meshFragment(bool windows, ShadowLookup shadows, bool burnt = false);
// The ground's shadow mask, one texel per shadow-map texel holding four corners, from the map.
std::string groundMaskFragment();
// The shadow map's least and greatest depth around each block, sixteen bits each.
std::string shadowRangeFragment();
std::string shadowVertex();
std::string shadowFragment();
std::string skyVertex();
std::string skyFragment();
// The world drawn at a lower resolution, stretched over the screen.
std::string presentVertex();
std::string presentFragment();
std::string particleVertex();
std::string particleFragment();
std::string uiVertex();
std::string uiFragment();

}  // namespace engine::render::shaders
