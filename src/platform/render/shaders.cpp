/*
 * Builds the GLSL text of the renderer's programs, without the dialect line, which compileProgram
 * puts in front. The functions hold no state and make no GL calls; they join shared pieces (sky
 * and light, the map's edge fade, the shadow lookups) and write in constants from the C++ side so
 * that both agree. Shadows pass through several of them: the shadow pair draws depth, the ground
 * mask and shadow range shaders condense that depth into small textures, and the mesh shader's
 * shadowAt reads the map or one of those. Names and #if conditions of values passed from a vertex
 * to a fragment shader must match between the two functions that write them.
 */
#include "platform/render/shaders.h"

#include <fmt/format.h>

#include "platform/render/font.h"
#include "platform/render/lighting.h"

namespace engine::render::shaders {

namespace {

// Light, sky and the display curve, shared by the sky and every lit surface so that fog
// melts into the sky behind it.
std::string common() {
    // This text goes through fmt, so GLSL braces are doubled and single ones are placeholders; a
    // lone brace added here fails in the formatting and not in the GLSL compiler.
    const glm::vec3 sun = kSunDirection;
    // The sun's compass direction, used to warm the horizon on its side. It needs a sun that is
    // not straight overhead, since a zero vector cannot be normalised. In the shader,
    // horizonColour adds 1e-5 to the view direction for the same reason.
    const glm::vec2 flat = glm::normalize(glm::vec2(sun.x, sun.z));
    // Fog grows with the square of the haze-weighted distance over the fog distance: at 0.5 it
    // replaces about 22% of the colour, at 1.0 about 63%. toDisplay maps a linear 1.0 to about
    // 0.89 (0.95 after the scale, n = 2.29, d = 2.89, square root of 0.793), which leaves room for
    // brighter light; the 1e-30 keeps black from dividing by zero. Anything that should melt into
    // the sky must use these same functions, or a seam shows at the horizon.
    return fmt::format(R"(
const vec3 SUN = vec3({}, {}, {});
const vec2 SUN_FLAT = vec2({}, {});
const vec3 kZenith = vec3(0.014, 0.050, 0.230);
const vec3 kMidSky = vec3(0.30, 0.46, 0.82);
const vec3 kHorizon = vec3(1.15, 0.80, 0.40);
const vec3 kHorizonSun = vec3(1.60, 0.88, 0.34);
const vec3 kGroundHaze = vec3(0.66, 0.52, 0.36);
const vec3 kSunColour = vec3(2.15, 1.62, 0.96);
const vec3 kSkyAmbient = vec3(0.26, 0.36, 0.56);
const vec3 kGroundAmbient = vec3(0.30, 0.24, 0.18);

// The sky's gradient: pale gold at the horizon (warmest towards the sun), pale blue above
// it, deep blue overhead; haze below the horizon.
vec3 horizonColour(vec3 dir) {{
    vec2 flatDir = normalize(dir.xz + vec2(1e-5, 0.0));
    float towardSun = max(dot(flatDir, SUN_FLAT), 0.0);
    return mix(kHorizon, kHorizonSun, towardSun * towardSun * towardSun);
}}
vec3 skyGradient(vec3 dir) {{
    float h = dir.y;
    // Written without branches: below the horizon the upper blends are at their start.
    vec3 col = mix(horizonColour(dir), kMidSky, smoothstep(0.0, 0.22, h));
    col = mix(col, kZenith, smoothstep(0.10, 0.80, h));
    return mix(col, kGroundHaze, smoothstep(0.0, 0.2, -h));
}}
// The same for a direction below the horizon, where the upper blends are at their start.
vec3 skyGradientBelow(vec3 dir) {{
    return mix(horizonColour(dir), kGroundHaze, smoothstep(0.0, 0.2, -dir.y));
}}

// The gradient with the broad glow around the sun (fog takes this colour).
vec3 sunGlow(vec3 dir) {{
    float s = max(dot(dir, SUN), 0.0);
    float s2 = s * s;
    return vec3(0.30, 0.18, 0.084) * (s * s2 * s2);
}}
vec3 skyColour(vec3 dir) {{
    return skyGradient(dir) + sunGlow(dir);
}}

// How much of a colour the fog replaces, for the haze along the ray over the fog distance.
float fogAmount(float optical) {{
    return 1.0 - exp(-optical * optical);
}}

// Filmic curve n / d, then a square root for the display's gamma (cheap, and close enough).
// sqrt(n / d) is n / sqrt(n d): one inverse square root instead of a divide and a square root.
vec3 toDisplay(vec3 c) {{
    c *= 0.95;
    vec3 n = c * (2.51 * c + 0.03), d = c * (2.43 * c + 0.59) + 0.14;
    return clamp(n * inversesqrt(max(n * d, 1e-30)), 0.0, 1.0);
}}
)",
                       sun.x, sun.y, sun.z, flat.x, flat.y);
}

// How far a point of the shadow map lies in the fade at the map's edge (or beyond its far
// plane), where shadows give way to light: 0 inside, 1 outside.
std::string outsideMap() {
    // The larger of the two axis distances counts, scaled so that the centre is 0 and an edge is
    // 1. The fade begins at 0.8: a u of 0.90 is still fully inside, 0.95 is halfway and 1.0 is
    // outside. Callers use the result as a weight towards 1.0, fully lit, so a point the map does
    // not cover is never dark.
    return R"(
float outsideMap(vec2 uv, float z) {
    vec2 edge = abs(uv - 0.5) * 2.0;
    return max(smoothstep(0.8, 1.0, max(edge.x, edge.y)), step(1.0, z));
}
)";
}

}  // namespace

// The define must come before the rest, as the #if lines below it test WINDOWS. Values marked flat
// take one vertex's value for the whole triangle, so a face's vertices must share a normal.
// uShadowMatrix has to yield 0 to 1 coordinates directly, because no divide or bias follows. The
// point is first moved along its normal by uNormalOffset, so that a surface is not shadowed by its
// own stored depth. A storey height (aParams.y) of zero would break the window grid, which divides
// by it.
std::string meshVertex(bool windows) {
    // The haze factor is 1 for a ray along height 0, about 0.37 for one along height 160 and about
    // 0.63 for one climbing from 0 to 160; nearly level rays take the midpoint, to avoid dividing
    // by almost nothing. aEmission.w is a blink rate in cycles per unit of uTime, with aParams.x
    // as the phase, and 0 means steady. aFaces.x picks the part drawn: positive keeps the faces
    // towards the sun, negative the others, and 0 keeps both, as the product is then never below
    // zero.
    return std::string(windows ? "#define WINDOWS 1\n" : "#define WINDOWS 0\n") + common() + R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aModel0;
layout(location = 3) in vec4 aModel1;
layout(location = 4) in vec4 aModel2;
layout(location = 5) in vec4 aModel3;
layout(location = 6) in vec4 aColour;
layout(location = 7) in vec4 aEmission;
layout(location = 8) in vec4 aParams;
layout(location = 9) in vec4 aFaces;
uniform mat4 uViewProj;
uniform mat4 uShadowMatrix;
uniform float uTime;
uniform float uNormalOffset;
uniform vec3 uCameraPos;
uniform float uFogDistance;
out vec3 vWorld;
out float vHaze;
out vec3 vShadow;  // where the point lies in the shadow map (the sun's view is orthographic)
// Every built-in shape is flat-faced, so the light of a face is worked out once, here.
flat out vec3 vNormal;
flat out float vSunFacing;
flat out vec3 vAmbient;
#if WINDOWS
// Walls with windows are small beside the distance fog and reflections vary over, so their
// fog and sky colours are worked out at the corners and blended.
out float vFog;
out vec3 vFogColour;
out vec3 vReflected;
// Where a point lies on its face's grid of panes: across in pane widths, up in storeys
// (linear over a face, so worked out at the corners).
out vec2 vGrid;
#endif
flat out vec3 vLocalNormal;
// Surfaces drawn twice over the same faces (see the depth range) must land on the same depths.
invariant gl_Position;
flat out vec3 vScale;
flat out vec4 vColour;
flat out vec3 vEmission;
flat out vec4 vParams;
void main() {
    mat4 model = mat4(aModel0, aModel1, aModel2, aModel3);
    vec4 world = model * vec4(aPosition, 1.0);
    vec3 scale = vec3(length(aModel0.xyz), length(aModel1.xyz), length(aModel2.xyz));
    // Rotation times scale: the inverse transpose is the matrix over the squared scale.
    vNormal = normalize(mat3(model) * (aNormal / max(scale * scale, vec3(1e-8))));
    vSunFacing = max(dot(vNormal, SUN), 0.0);
    vAmbient = mix(kGroundAmbient, kSkyAmbient, vNormal.y * 0.5 + 0.5);
    vWorld = world.xyz;
    // Haze thins with height: the mean density of an exponential layer along the ray.
    const float kHazeHeight = 160.0;
    float y0 = max(min(uCameraPos.y, world.y), 0.0), y1 = max(max(uCameraPos.y, world.y), 0.0);
    vHaze = y1 - y0 < 1.0 ? exp(-0.5 * (y0 + y1) / kHazeHeight)
                          : kHazeHeight * (exp(-y0 / kHazeHeight) - exp(-y1 / kHazeHeight)) / (y1 - y0);
    vShadow = (uShadowMatrix * vec4(world.xyz + vNormal * uNormalOffset, 1.0)).xyz;
#if WINDOWS
    vec3 local = aPosition * scale;
    float storey = aParams.y;
    vGrid = vec2((abs(aNormal.x) > 0.5 ? local.z : local.x) / (storey * 0.85) + 0.5,
                 (local.y + 0.5 * scale.y) / storey);
#endif
    vLocalNormal = aNormal;
    vScale = scale;
    vColour = aColour;
    float pulse = 1.0;
    if (aEmission.w > 0.0)
        pulse = smoothstep(-0.4, 0.4, sin(6.2831853 * (aEmission.w * uTime + aParams.x)));
    vEmission = aEmission.rgb * pulse;
    vParams = aParams;
#if WINDOWS
    vec3 toPoint = world.xyz - uCameraPos;
    vFog = fogAmount(length(toPoint) * vHaze / uFogDistance);
    vec3 viewDir = normalize(toPoint);
    vFogColour = skyColour(viewDir);
    vec3 r = reflect(viewDir, vNormal);
    r.y = abs(r.y);
    vReflected = skyGradient(r) * 0.30;
#endif
    gl_Position = uViewProj * world;
    // An instance drawn in two parts: its faces towards the sun by a surface that reads the
    // shadow map, the others (which no sunlight reaches) by one that does not. The faces of
    // the other part fold to a point off the screen.
    if (aFaces.x * (vSunFacing > 0.0 ? 1.0 : -1.0) < 0.0) gl_Position = vec4(0.0, 0.0, -2.0, 1.0);
}
)";
}

namespace {

// The surfaces' shadowAt(p), by the lookup the program is built with (SHADOW_RANGE,
// GROUND_MASK or SHADOWS).
std::string shadowLookups() {
    // The order of the tests matters: meshFragment sets SHADOWS to 1 for the range and mask
    // lookups too, so the plain map must come last. For the range, with lo 0.3 and hi 0.5, a depth
    // of 0.25 is lit, 0.6 is in shadow and 0.4 is discarded for the filtering surface. For the
    // mask, a point 5.25 texels across gives t = 4.25, so it reads texel 4, whose corners lie at 5
    // and 6, and blends them by 0.25. The mask already includes the fade at the map's edge.
    return R"(
#if SHADOW_RANGE
// Where every depth the filter below could read lies on one side of this point, the answer
// is whole: lit or in shadow. Elsewhere (near a shadow's edge) the point is discarded, to be
// drawn again by the surface with the filter, after this one.
float shadowAt(vec3 p) {
    float outside = outsideMap(p.xy, p.z);
    // Two bytes each, high first.
    vec4 bytes = texture(uShadowRange, p.xy) * 255.0;
    vec2 r = (bytes.xz * 256.0 + bytes.yw) * (1.0 / 65535.0);
    float lo = r.x, hi = r.y;
    if (outside < 1.0 && p.z > lo && p.z <= hi) discard;
    return mix(p.z <= lo ? 1.0 : 0.0, 1.0, outside);
}
#elif GROUND_MASK
// Each mask texel holds the filtered compares at its upper right corner and at the three
// corners a texel beyond it (right, up, both): blended by where the point lies among them,
// they make the same 3 x 3 tent as the map's four compares. One unfiltered read and a blend
// here cost the software renderer much less than a filtered read of four texels.
float shadowAt(vec3 p) {
    vec2 t = p.xy * float(MAP_SIZE) - 1.0;
    vec2 cell = floor(t), f = t - cell;
    vec4 q = texture(uGroundMask, (cell + 0.5) * kShadowTexel);
    vec2 across = mix(q.xz, q.yw, f.x);
    return mix(across.x, across.y, f.y);
}
#elif SHADOWS
float shadowAt(vec3 p) {
    // Percentage-closer filtering: four filtered compares half a texel either way, each
    // blending its four nearest depth tests, weigh a 3 x 3 texel tent, so an edge fades
    // over about two texels instead of stepping from texel to texel.
    vec2 d = vec2(0.5 * kShadowTexel, -0.5 * kShadowTexel);
    float s = 0.25 * (texture(uShadowMap, vec3(p.xy + d.xx, p.z)) +
                      texture(uShadowMap, vec3(p.xy + d.xy, p.z)) +
                      texture(uShadowMap, vec3(p.xy + d.yx, p.z)) +
                      texture(uShadowMap, vec3(p.xy + d.yy, p.z)));
    return mix(s, 1.0, outsideMap(p.xy, p.z));
}
#endif
)";
}

}  // namespace

// Light is the paint times sun and ambient, plus what the surface emits, then fog and the display
// curve. With no lookup sh stays 1, so a face towards the sun gets full sunlight. On window walls
// the emission shows only through the panes: it moves into `extra` and is cleared, which also
// removes its faint glow through fog. Soot comes after the windows because it has to put out both.
std::string meshFragment(bool windows, ShadowLookup shadows, bool burnt) {
    // Only the defines pass through fmt; the text added after them is raw, so its braces stay
    // single. A windowed range lookup gives WINDOWS, SHADOWS and SHADOW_RANGE as 1 and GROUND_MASK
    // as 0. Two constants for distant walls are averages of the near pattern: panes fill 0.70 by
    // 0.56 of a cell, about 0.39, and 48% of them are lit at a mean of 0.8, about 0.38. Change the
    // pane edges or the lit share and these must follow, or walls change brightness as they
    // recede.
    return fmt::format(
               "#define WINDOWS {}\n#define SHADOWS {}\n#define GROUND_MASK {}\n"
               "#define SHADOW_RANGE {}\n#define MAP_SIZE {}\n#define BURNT {}\n",
               windows ? 1 : 0, shadows != ShadowLookup::None ? 1 : 0,
               shadows == ShadowLookup::GroundMask ? 1 : 0,
               shadows == ShadowLookup::MapRange ? 1 : 0, kShadowMapSize, burnt ? 1 : 0) +
           common() + outsideMap() + R"(
in vec3 vWorld;
in float vHaze;
in vec3 vShadow;
flat in vec3 vNormal;
flat in float vSunFacing;
flat in vec3 vAmbient;
#if WINDOWS
in float vFog;
in vec3 vFogColour;
in vec3 vReflected;
in vec2 vGrid;
#endif
flat in vec3 vLocalNormal;
flat in vec3 vScale;
flat in vec4 vColour;
flat in vec3 vEmission;
flat in vec4 vParams;
uniform vec3 uCameraPos;
uniform float uFogDistance;
uniform highp sampler2DShadow uShadowMap;
uniform sampler2D uGroundMask;
uniform highp sampler2D uShadowRange;
const float kShadowTexel = 1.0 / float(MAP_SIZE);  // one texel of the shadow map in its coordinates
out vec4 fragColour;

float hash(vec3 p) {
    p = fract(p * 0.3183099 + vec3(0.1, 0.2, 0.3));
    p *= 17.0;
    return fract(p.x * p.y * p.z * (p.x + p.y + p.z));
}

)" + shadowLookups() +
           R"(

void main() {
#if SHADOW_RANGE
    // First, so that blocks of pixels all near an edge skip the rest.
    float sh = shadowAt(vShadow);
#else
    float sh = 1.0;
#endif
    vec3 albedo = vColour.rgb;
    vec3 emission = vEmission;
    vec3 extra = vec3(0.0);
#if WINDOWS
    if (abs(vLocalNormal.y) < 0.5) {
        // Window bands: a grid of panes per storey on the side faces.
        float storey = vParams.y;
        vec2 g = vGrid;
        float hy = g.y * storey;
        vec2 cell = floor(g);
        vec2 f = fract(g);
        vec2 w = max(fwidth(g), vec2(1e-4));
        // Each pane edge ramps over about a pixel either side.
        vec2 ramp = 0.5 / w;
        vec2 lo = clamp((f - vec2(0.15, 0.28)) * ramp + 0.5, 0.0, 1.0);
        vec2 hi = clamp((f - vec2(0.85, 0.84)) * ramp + 0.5, 0.0, 1.0);
        float far = clamp(max(w.x, w.y) * 2.0 - 0.3, 0.0, 1.0);
        float pane = mix(lo.x * lo.y * (1.0 - hi.x) * (1.0 - hi.y), 0.39, far);
        pane *= step(storey * 0.15, hy) * step(hy, vScale.y - storey * 0.4);
        float lit = step(0.52, hash(vec3(cell, vParams.w))) * (0.6 + 0.4 * hash(vec3(cell.yx, vParams.w + 7.0)));
        lit = mix(lit, 0.38, far);
        albedo = mix(albedo, vec3(0.035, 0.06, 0.075), pane);
        extra = pane * (vReflected + vEmission * lit);
        emission = vec3(0.0);
    }
#endif
#if BURNT
    // Soot over the paint, nothing lit.
    float soot = hash(floor(vWorld * 2.5));
    albedo = albedo * 0.10 + vec3(0.025) * soot;
    emission = vec3(0.0);
    extra = vec3(0.0);
#endif

#if SHADOWS && !SHADOW_RANGE
    // Faces turned from the sun take no sunlight and need no lookup (where the driver can
    // skip a branch, a whole face at a time).
    if (vSunFacing > 0.0) sh = shadowAt(vShadow);
#endif
    vec3 colour = albedo * (kSunColour * (vSunFacing * sh) + vAmbient) + emission + extra;
#if WINDOWS
    float fog = vFog;
    vec3 fogColour = vFogColour;
#else
    vec3 toCamera = uCameraPos - vWorld;
    float dist = length(toCamera);
    vec3 viewDir = -toCamera / max(dist, 1e-4);
    float fog = fogAmount(dist * vHaze / uFogDistance);
#if GROUND_MASK
    // The ground is only read from its mask with the eye above it, so it is seen from above.
    vec3 fogColour = skyGradientBelow(viewDir) + sunGlow(viewDir);
#else
    vec3 fogColour = skyColour(viewDir);
#endif
#endif
    colour = mix(colour, fogColour, fog) + emission * (fog * 0.25);
    fragColour = vec4(toDisplay(colour), vColour.a);
}
)";
}

// Works out the ground's shadow once per shadow map texel, whatever the camera sees. That is
// possible because the ground is taken as a plane: its depth follows from u and v alone through
// uPlaneDepth, so the mask is wrong for any surface off that plane.
std::string groundMaskFragment() {
    // Appended rather than added: GCC 12 warns (wrongly) about a string plus a long literal.
    std::string source = outsideMap();
    // A texel's centre plus half a texel is its upper right corner: texel 4 has its centre at 4.5
    // and its corner at 5, and the corners beyond it are at 6. A linear compare exactly on a
    // corner weighs the four texels around it equally. The channel order (corner, right, up, both)
    // is the one the mask's shadowAt unpacks, so change the two together. The target must have the
    // map's size, with uShadowTexel one over it.
    source += R"(
in vec2 vUv;
uniform highp sampler2DShadow uShadowMap;
uniform float uShadowTexel;
uniform vec3 uPlaneDepth;  // the ground's depth in the light's view: a u + b v + c
out vec4 fragColour;
// One filtered compare at a texel corner, blending the 2 x 2 texels around it (past the
// map's far edge, the edge's).
float cornerShadow(vec2 uv) {
    uv = min(uv, vec2(1.0));
    float z = dot(uPlaneDepth, vec3(uv, 1.0));
    return mix(texture(uShadowMap, vec3(uv, z)), 1.0, outsideMap(uv, z));
}
void main() {
    // This texel's upper right corner, and the corners a texel beyond it: right, up, both.
    vec2 corner = vUv + vec2(0.5 * uShadowTexel);
    vec2 d = vec2(uShadowTexel, 0.0);
    fragColour = vec4(cornerShadow(corner), cornerShadow(corner + d.xy),
                      cornerShadow(corner + d.yx), cornerShadow(corner + d.xx));
}
)";
    return source;
}

// Condenses each block of the shadow map into the least and greatest depth a lookup in it could
// meet. The four compares sit half a texel from the point and each blends texels up to one more
// away, so a reach of one and a half texels fits in the margin of two. Widening the filter in
// shadowAt means widening this margin too.
std::string shadowRangeFragment() {
    const int block = kShadowRangeBlock;
    // With a block of 8 the loops read 12 by 12 texels: cell 3 covers 22 to 33, and cell 0 would
    // start at -2, which the clamp turns into repeats of the edge. A depth of 0.5 is 32767.5 in
    // sixteen bits, so as a least value it is stored as 32766, bytes 127 and 254, and as a
    // greatest as 32769, bytes 128 and 1. Rounding the other way would let points close to an edge
    // pass as whole and leave hard steps in the shadow.
    return fmt::format(R"(
uniform highp sampler2D uDepth;  // the shadow map, read without compare
out vec4 fragColour;
void main() {{
    // Every texel the shadow filter can read for a point in this block: the block and two
    // texels round it.
    ivec2 first = ivec2(gl_FragCoord.xy) * {0} - 2;
    float lo = 1.0, hi = 0.0;
    for (int y = 0; y < {1}; ++y)
        for (int x = 0; x < {1}; ++x) {{
            float d = texelFetch(uDepth, clamp(first + ivec2(x, y), ivec2(0), ivec2({2} - 1)), 0).r;
            lo = min(lo, d);
            hi = max(hi, d);
        }}
    // Sixteen bits each, rounded outwards (and a step more) so a point the range calls whole
    // is whole; each in two bytes, high first.
    float a = max(floor(lo * 65535.0) - 1.0, 0.0);
    float b = min(ceil(hi * 65535.0) + 1.0, 65535.0);
    fragColour = vec4(floor(a / 256.0), mod(a, 256.0), floor(b / 256.0), mod(b, 256.0)) / 255.0;
}}
)",
                       block, block + 4, kShadowMapSize);
}

// Uses the same locations as meshVertex for position and model matrix, so the same vertex arrays
// and instances feed both. The normal offset is left out, since it is applied when the map is
// read. aFaces is ignored too: an instance casts its whole shape even where only one part of its
// faces is drawn.
std::string shadowVertex() {
    return R"(
layout(location = 0) in vec3 aPosition;
layout(location = 2) in vec4 aModel0;
layout(location = 3) in vec4 aModel1;
layout(location = 4) in vec4 aModel2;
layout(location = 5) in vec4 aModel3;
uniform mat4 uViewProj;
void main() {
    mat4 model = mat4(aModel0, aModel1, aModel2, aModel3);
    gl_Position = uViewProj * (model * vec4(aPosition, 1.0));
}
)";
}

// The colour goes nowhere, as the shadow framebuffer has its draw buffer set to none; only the
// depth is kept.
std::string shadowFragment() {
    return R"(
out vec4 fragColour;
void main() { fragColour = vec4(1.0); }
)";
}

// Vertices 0, 1 and 2 land at (-1, -1), (3, -1) and (-1, 3), one triangle that covers the screen
// with no diagonal seam and needs no buffer. Its depth is exactly 1, so a depth test against a
// buffer cleared to 1 has to pass on equal. The ray is left at its natural length because only
// then does it blend correctly across the screen; skyFragment normalises it per pixel. uRight and
// uUp must therefore carry the half width and height of the view.
std::string skyVertex() {
    return R"(
uniform vec3 uRight;
uniform vec3 uUp;
uniform vec3 uForward;
out vec3 vRay;
void main() {
    // One triangle over the whole screen, at the far plane.
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
    vRay = uForward + uRight * p.x + uUp * p.y;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";
}

// The same covering triangle with texture coordinates: vUv runs from 0 to 2, and the part on
// screen is exactly 0 to 1. The ground mask and shadow range passes use it as well, so a change
// here reaches them too.
std::string presentVertex() {
    return R"(
out vec2 vUv;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    vUv = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";
}

// A plain copy, scaled by the texture's own filter. The surfaces and the sky have already applied
// toDisplay, so a curve here would be applied twice.
std::string presentFragment() {
    return R"(
uniform sampler2D uScene;
in vec2 vUv;
out vec4 fragColour;
void main() {
    fragColour = texture(uScene, vUv);
}
)";
}

// The halo and the disc are added here and not in skyColour, so that fog, which takes its colour
// from there, does not show a sun through hills. The halo is down to about a quarter at 10 degrees
// from the sun. The disc is solid within about 1.3 degrees and gone by 1.7, as the two limits are
// cosines of those angles.
std::string skyFragment() {
    return common() + R"(
in vec3 vRay;
out vec4 fragColour;
void main() {
    vec3 dir = normalize(vRay);
    vec3 col = skyColour(dir);
    float s = max(dot(dir, SUN), 0.0);
    col += vec3(0.8, 0.48, 0.22) * pow(s, 90.0);
    col += vec3(7.0, 5.0, 2.8) * smoothstep(0.99955, 0.99975, s);
    fragColour = vec4(toDisplay(col), 1.0);
}
)";
}

// Turns the corner by aParams.x radians, scales it by aCentre.w and lays it along the camera's
// right and up, so the sprite always faces the viewer. The texture coordinates use the unturned
// corner, which makes the picture turn with the quad. A cell is left, top, right, bottom, hence w
// at the lower corners and y at the upper. aParams.y is rounded to an index and must land in 0 to
// 3, the size of uCells.
std::string particleVertex() {
    return R"(
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 aCentre;
layout(location = 2) in vec4 aColour;
layout(location = 3) in vec4 aParams;
uniform mat4 uViewProj;
uniform vec3 uRight;
uniform vec3 uUp;
uniform vec4 uCells[4];
out vec2 vUv;
out vec4 vColour;
out float vAdditive;
void main() {
    float c = cos(aParams.x), s = sin(aParams.x);
    vec2 q = vec2(c * aCorner.x - s * aCorner.y, s * aCorner.x + c * aCorner.y) * aCentre.w;
    vec3 world = aCentre.xyz + uRight * q.x + uUp * q.y;
    vec4 cell = uCells[int(aParams.y + 0.5)];
    vUv = vec2(mix(cell.x, cell.z, aCorner.x + 0.5), mix(cell.w, cell.y, aCorner.y + 0.5));
    vColour = aColour;
    vAdditive = aParams.z;
    gl_Position = uViewProj * vec4(world, 1.0);
}
)";
}

// Only the atlas's alpha is used; the colour comes from the sprite. The output needs blending of
// one and one minus source alpha. At t = 0.5 an ordinary sprite writes alpha 0.5 and halves what
// is behind it, while an additive one (1.0) writes alpha 0 and leaves it whole.
std::string particleFragment() {
    return R"(
in vec2 vUv;
in vec4 vColour;
in float vAdditive;
uniform sampler2D uAtlas;
out vec4 fragColour;
void main() {
    float t = texture(uAtlas, vUv).a * vColour.a;
    // Premultiplied: additive sprites add light, the rest cover what is behind.
    fragColour = vec4(vColour.rgb * t, t * (1.0 - vAdditive));
}
)";
}

// Positions are in the units of uScreen with y running down, so y is flipped: on an 800 by 600
// screen, (400, 150) becomes (0, 0.5). The rest passes through for uiFragment to interpret by
// mode.
std::string uiVertex() {
    return R"(
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec2 aLocal;
layout(location = 3) in vec4 aColour;
layout(location = 4) in vec4 aColour2;
layout(location = 5) in vec4 aExtra;
uniform vec2 uScreen;
out vec2 vUv;
out vec2 vLocal;
out vec4 vColour;
out vec4 vColour2;
out vec4 vExtra;
void main() {
    vUv = aUv;
    vLocal = aLocal;
    vColour = aColour;
    vColour2 = aColour2;
    vExtra = aExtra;
    gl_Position = vec4(aPosition.x / uScreen.x * 2.0 - 1.0, 1.0 - aPosition.y / uScreen.y * 2.0, 0.0, 1.0);
}
)";
}

// The mode travels as a float in aExtra.x and is rounded, so a quad's corners must carry the same
// value. Mode 1 is text, 2 a radial fill, and any other a plain tinted sprite. Colours are
// premultiplied before use, so the output needs the same blending as the particles. The ".0" after
// the first placeholder means kOnEdge must be a whole number.
std::string uiFragment() {
    // vExtra.y is screen pixels per font texel for text, where vExtra.z widens the glyph by that
    // many pixels for an outline under the body; 0 means none. For a radial fill vExtra.y is the
    // share kept, vExtra.z the start angle, and vExtra.w above 0 sweeps towards falling angles.
    // Starting straight up (1.571) with a share of 0.25, a point at angle 0.785 has swept 0.785,
    // below 1.571, and stays; one at 3.142 has swept 4.712 once wrapped, and is cut.
    return fmt::format(R"(
in vec2 vUv;
in vec2 vLocal;
in vec4 vColour;
in vec4 vColour2;
in vec4 vExtra;
uniform sampler2D uSprites;
uniform sampler2D uFont;
out vec4 fragColour;
const float kOnEdge = {}.0;
const float kValuesPerTexel = {};
void main() {{
    int mode = int(vExtra.x + 0.5);
    vec4 tint = vec4(vColour.rgb * vColour.a, vColour.a);
    if (mode == 1) {{
        // Text: distance to the glyph's edge in screen pixels, positive inside.
        float d = (texture(uFont, vUv).r * 255.0 - kOnEdge) / kValuesPerTexel * vExtra.y;
        vec4 body = tint * clamp(d + 0.5, 0.0, 1.0);
        if (vExtra.z > 0.0) {{
            vec4 line = vec4(vColour2.rgb * vColour2.a, vColour2.a) * clamp(d + vExtra.z + 0.5, 0.0, 1.0);
            body = body + line * (1.0 - body.a);
        }}
        fragColour = body;
        return;
    }}
    vec4 t = texture(uSprites, vUv);
    if (mode == 2) {{
        // Radial fill: keep the part of the sweep from the start direction.
        vec2 d = vec2(vLocal.x - 0.5, 0.5 - vLocal.y);
        float start = vExtra.z;
        float a = atan(d.y, d.x);
        float sweep = vExtra.w > 0.0 ? start - a : a - start;
        sweep = mod(sweep + 12.566370, 6.2831853);
        if (sweep > vExtra.y * 6.2831853) t = vec4(0.0);
    }}
    fragColour = t * tint;
}}
)",
                       render::FontAtlas::kOnEdge, render::FontAtlas::kValuesPerTexel);
}

}  // namespace engine::render::shaders
