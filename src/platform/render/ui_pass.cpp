// The UI over the 3D view: the widget draw list as textured quads in one draw call (sprites
// and text share the stream), then the ad simulator's placeholders and overlays.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <glm/gtc/constants.hpp>

#include "platform/render/renderer_impl.h"
#include "platform/store.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace engine {

using render::UiVertex;

namespace {

// Nine-slice borders are drawn at this many reference units per atlas pixel.
constexpr float kSliceScale = 0.66f;

// Taking the smaller ratio lets a layout made at the reference size fit both ways: a screen 2
// times the reference width but 1.5 times its height gives 1.5.
float uiScaleFor(glm::ivec2 screen) {
    return std::min(static_cast<float>(screen.x) / kReferenceWidth,
                    static_cast<float>(screen.y) / kReferenceHeight);
}

// Clamping comes before the narrowing to a byte, which would otherwise wrap: 1.1 would become 281
// and then 25. With it 1.1 gives 255, and 0.5 gives 128.
void packColour(uint8_t out[4], glm::vec4 c) {
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(std::lround(std::clamp(c[i], 0.0f, 1.0f) * 255.0f));
}

}  // namespace

namespace render {

// Works everything out afresh from the ad state and screen size. Drawing and pointer handling both
// call it, so the close button is hit exactly where it is drawn.
AdLayout adLayout(const AdService& ads, glm::ivec2 screen) {
    AdLayout out;
    const float s = uiScaleFor(screen);
    const float w = static_cast<float>(screen.x), h = static_cast<float>(screen.y);
    for (const AdShape& shape : ads.shapes(screen.x, screen.y))
        if (std::string_view(shape.name) == "banner") {
            out.banner = true;
            out.bannerRect = {shape.x, shape.y, shape.w, shape.h};
        }
    // closeButton and panel are filled in only here, so callers must test fullScreen before using
    // them. If both kinds are open, the rewarded one is shown.
    if (ads.interstitialOpen() || ads.rewardedOpen()) {
        out.fullScreen = true;
        out.rewarded = ads.rewardedOpen();
        float b = 120.0f * s, margin = 36.0f * s;
        // At scale 1 the button starts 156 pixels from the right edge: 120 for itself and 36 for
        // the margin.
        out.closeButton = {w - b - margin, margin, b, b};
        glm::vec2 panel(1100.0f * s, 560.0f * s);
        out.panel = {(w - panel.x) * 0.5f, (h - panel.y) * 0.5f, panel.x, panel.y};
    }
    return out;
}

}  // namespace render

std::optional<UiRect> adCloseButton(const AdService& ads, glm::ivec2 screenSize) {
    auto layout = render::adLayout(ads, screenSize);
    if (!layout.fullScreen) return std::nullopt;
    return layout.closeButton;
}

// While a full-screen ad is open this returns true for every point, on the button or not, so the
// caller can keep the press from what lies beneath. A banner alone takes nothing.
bool handleAdPointer(World& world, glm::vec2 point, glm::ivec2 screenSize) {
    AdService& ads = world.ads();
    auto layout = render::adLayout(ads, screenSize);
    if (!layout.fullScreen) return false;
    if (layout.closeButton.contains(point)) {
        // The player closed it: a rewarded video cut short earns nothing.
        world.guard(nullptr, "ad close", [&] {
            // Rewarded is tested first, the same order as in adLayout, so the ad that closes is
            // the one on show.
            if (ads.rewardedOpen())
                ads.closeRewarded(false);
            else
                ads.closeInterstitial();
        });
    }
    return true;
}

// Appends one quad to uiVertices, or nothing for an empty rectangle. The callers here put the kind
// of quad in extra.x: 0 for a plain sprite piece, 1 for text, 2 for a radial fill, with that
// kind's numbers after it.
void Renderer::Impl::uiQuad(const UiRect& r, glm::vec2 uv0, glm::vec2 uv1, glm::vec4 colour,
                            glm::vec4 extra, glm::vec2 local0, glm::vec2 local1,
                            glm::vec4 colour2) {
    if (r.w <= 0.0f || r.h <= 0.0f) return;
    UiVertex v[4];
    const glm::vec2 pos[4] = {
        {r.x, r.y}, {r.x + r.w, r.y}, {r.x + r.w, r.y + r.h}, {r.x, r.y + r.h}};
    // Same corner order as pos: top left, top right, bottom right, bottom left.
    const glm::vec2 uvs[4] = {uv0, {uv1.x, uv0.y}, uv1, {uv0.x, uv1.y}};
    const glm::vec2 locals[4] = {local0, {local1.x, local0.y}, local1, {local0.x, local1.y}};
    for (int i = 0; i < 4; ++i) {
        v[i].position = pos[i];
        v[i].uv = uvs[i];
        v[i].local = locals[i];
        packColour(v[i].colour, colour);
        packColour(v[i].colour2, colour2);
        v[i].extra = extra;
    }
    // Two triangles share the diagonal from corner 0 to corner 2. drawUi counts quads by dividing
    // by these six vertices.
    for (int i : {0, 1, 2, 0, 2, 3}) uiVertices.push_back(v[i]);
}

// Draws a sprite whole, nine-sliced or partly filled. A straight fill is cut here by trimming the
// geometry; a radial one is left to the shader.
void Renderer::Impl::uiImage(const UiRect& rect, const std::string& spriteName, glm::vec4 colour,
                             float fill, int method, int origin, bool clockwise) {
    const render::SpriteRect* sr = atlas.find(spriteName.empty() ? "white" : spriteName);
    // An unknown sprite shows as a plain block of its colour; nothing is drawn if the atlas has no
    // "white" either.
    if (!sr) sr = atlas.find("white");
    if (!sr || fill <= 0.0f) return;
    fill = std::min(fill, 1.0f);

    // A partial radial fill is one stretched quad, with no nine-slicing. At a full fill it falls
    // through to the ordinary path, where borders are kept.
    if (method == static_cast<int>(FillMethod::Radial360) && fill < 1.0f) {
        const float starts[4] = {-glm::half_pi<float>(), 0.0f, glm::half_pi<float>(),
                                 glm::pi<float>()};
        float start = starts[std::clamp(origin, 0, 3)];
        uiQuad(rect, sr->uvMin, sr->uvMax, colour, {2.0f, fill, start, clockwise ? 1.0f : -1.0f});
        return;
    }
    UiRect clip = rect;
    if (fill < 1.0f) {
        if (method == static_cast<int>(FillMethod::Horizontal)) {
            // For x 100, width 200 and fill 0.25 the clip is 50 wide, starting at 100, or at 250
            // when origin is 1.
            clip.w = rect.w * fill;
            if (origin == 1) clip.x = rect.x + rect.w - clip.w;
        } else {
            // Any other method fills vertically. For y 10, height 80 and fill 0.5, origin 0 keeps
            // 50 to 90 and other origins keep 10 to 50.
            clip.h = rect.h * fill;
            if (origin == 0) clip.y = rect.y + rect.h - clip.h;  // from the bottom
        }
    }
    // Each piece keeps the part of it inside the fill, its texture coordinates cut to match.
    auto piece = [&](UiRect r, glm::vec2 uv0, glm::vec2 uv1) {
        float x0 = std::max(r.x, clip.x), x1 = std::min(r.x + r.w, clip.x + clip.w);
        float y0 = std::max(r.y, clip.y), y1 = std::min(r.y + r.h, clip.y + clip.h);
        // This also protects the divisions below: a slice of no width or height, as when the
        // borders meet in the middle, leaves here.
        if (x1 <= x0 || y1 <= y0) return;
        auto lerpUv = [&](float t, int axis) { return uv0[axis] + (uv1[axis] - uv0[axis]) * t; };
        glm::vec2 a(lerpUv((x0 - r.x) / r.w, 0), lerpUv((y0 - r.y) / r.h, 1));
        glm::vec2 b(lerpUv((x1 - r.x) / r.w, 0), lerpUv((y1 - r.y) / r.h, 1));
        uiQuad({x0, y0, x1 - x0, y1 - y0}, a, b, colour, {0, 0, 0, 0});
    };
    if (sr->border <= 0.0f) {
        piece(rect, sr->uvMin, sr->uvMax);
        return;
    }
    // Capped at half the shorter side so opposite borders cannot overlap. A border of 24 at scale
    // 1 is 15.84 pixels, but only 10 in a rectangle 20 high.
    float b = std::min(sr->border * kSliceScale * uiScale, std::min(rect.w, rect.h) * 0.5f);
    // The border in texture coordinates is not capped, so in a small rectangle the whole corner is
    // squeezed in rather than cropped.
    glm::vec2 ub(sr->border / static_cast<float>(atlas.image.width),
                 sr->border / static_cast<float>(atlas.image.height));
    const float xs[4] = {rect.x, rect.x + b, rect.x + rect.w - b, rect.x + rect.w};
    const float ys[4] = {rect.y, rect.y + b, rect.y + rect.h - b, rect.y + rect.h};
    const float us[4] = {sr->uvMin.x, sr->uvMin.x + ub.x, sr->uvMax.x - ub.x, sr->uvMax.x};
    const float vs[4] = {sr->uvMin.y, sr->uvMin.y + ub.y, sr->uvMax.y - ub.y, sr->uvMax.y};
    // Corners keep their size, edges stretch one way and the centre both. Slices are placed for
    // the full rectangle and then clipped, so a partial fill cuts the frame instead of shrinking
    // it.
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            piece({xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j]}, {us[i], vs[j]},
                  {us[i + 1], vs[j + 1]});
}

void Renderer::Impl::uiText(const UiRect& rect, const std::string& text, float linePixels,
                            TextAlign align, bool bold, glm::vec4 colour, bool outline,
                            glm::vec4 outlineColour) {
    if (!fontReady || text.empty() || linePixels <= 0.0f) return;
    const float s = font.pixelsPerTexel(linePixels, bold);
    float outlinePx = 0.0f;
    if (outline)
        outlinePx = std::clamp(linePixels * 0.07f, 1.0f, render::FontAtlas::kPadding * s * 0.8f);
    // One quad per box from the font layout. The shader gets the scale and outline width in extra,
    // and the outline colour as the second colour; a width of 0 means no outline.
    for (const auto& q : font.layout(text, bold, linePixels, rect, align))
        uiQuad({q.p0.x, q.p0.y, q.p1.x - q.p0.x, q.p1.y - q.p0.y}, q.uv0, q.uv1, colour,
               {1.0f, s, outlinePx, 0.0f}, {0, 0}, {1, 1}, outlineColour);
}

// Pieces are added back to front, since later quads cover earlier ones. A full-screen ad therefore
// also covers the banner.
void Renderer::Impl::uiAds(int width, int height) {
    const AdService& ads = world.ads();
    const glm::ivec2 screen(width, height);
    const auto layout = render::adLayout(ads, screen);
    const float s = uiScaleFor(screen);
    const glm::vec4 white(1.0f), soft(0.78f, 0.82f, 0.90f, 1.0f);
    if (layout.banner) {
        const UiRect& r = layout.bannerRect;
        // With a fill of 1 the method, origin and direction that follow have no effect; the same
        // goes for the other full images below.
        uiImage(r, "panel", {0.93f, 0.94f, 0.97f, 0.96f}, 1, 0, 0, true);
        UiRect inner{r.x + 6 * s, r.y + 6 * s, r.w - 12 * s, r.h - 12 * s};
        uiImage(inner, "panel", {0.20f, 0.40f, 0.78f, 1.0f}, 1, 0, 0, true);
        UiRect tag{inner.x + 10 * s, inner.y + 10 * s, 70 * s, 44 * s};
        uiImage(tag, "panel", {1.0f, 0.78f, 0.20f, 1.0f}, 1, 0, 0, true);
        uiText(tag, "Ad", 34 * s, TextAlign::MiddleCenter, true, {0.15f, 0.12f, 0.05f, 1}, false,
               {});
        uiText(inner, "Advertisement", std::min(48.0f * s, inner.h * 0.5f), TextAlign::MiddleCenter,
               true, white, false, {});
    }
    if (!layout.fullScreen) return;
    uiImage({0, 0, static_cast<float>(width), static_cast<float>(height)}, "white",
            {0.02f, 0.03f, 0.06f, 0.94f}, 1, 0, 0, true);
    const UiRect& p = layout.panel;
    uiImage(p, "panel", {0.14f, 0.16f, 0.22f, 1.0f}, 1, 0, 0, true);
    UiRect title{p.x, p.y + 60 * s, p.w, 90 * s};
    UiRect body{p.x, p.y + 190 * s, p.w, 80 * s};
    if (layout.rewarded) {
        double left = std::max(0.0, ads.rewardedRemaining());
        // With a quarter of the time left this is 0.75. It is clamped where the bar is drawn, in
        // case more than kRewardedSeconds remain.
        float done = static_cast<float>(1.0 - left / AdService::kRewardedSeconds);
        uiText(title, "Rewarded video", 84 * s, TextAlign::MiddleCenter, true, white, true,
               {0, 0, 0, 0.8f});
        // Rounded up, so 0.2 seconds left still reads 1 and 0 appears only when the time is over.
        uiText(body, fmt::format("Reward in {} s", static_cast<int>(std::ceil(left))), 56 * s,
               TextAlign::MiddleCenter, false, soft, false, {});
        UiRect bar{p.x + 120 * s, p.y + 330 * s, p.w - 240 * s, 44 * s};
        uiImage(bar, "panel", {0.05f, 0.06f, 0.09f, 1.0f}, 1, 0, 0, true);
        // The same rectangle again, over the dark track, clipped to the part done.
        uiImage(bar, "panel", {1.0f, 0.72f, 0.18f, 1.0f}, std::clamp(done, 0.0f, 1.0f), 0, 0, true);
        uiText({p.x, p.y + 420 * s, p.w, 60 * s}, "Closing now forfeits the reward", 40 * s,
               TextAlign::MiddleCenter, false, {0.6f, 0.64f, 0.72f, 1}, false, {});
    } else {
        uiText(title, "Advertisement", 84 * s, TextAlign::MiddleCenter, true, white, true,
               {0, 0, 0, 0.8f});
        uiText(body, "An interstitial would play here", 52 * s, TextAlign::MiddleCenter, false,
               soft, false, {});
        uiImage({p.x + p.w * 0.5f - 70 * s, p.y + 320 * s, 140 * s, 140 * s}, "video",
                {1.0f, 0.72f, 0.18f, 1.0f}, 1, 0, 0, true);
    }
    const UiRect& c = layout.closeButton;
    uiImage(c, "circle", {0.0f, 0.0f, 0.0f, 0.55f}, 1, 0, 0, true);
    // 0.22 on each side of 0.56 centres the cross in the circle.
    uiImage({c.x + c.w * 0.22f, c.y + c.h * 0.22f, c.w * 0.56f, c.h * 0.56f}, "close", white, 1, 0,
            0, true);
}

// While the settings store cannot save, a small notice says so: the player should know that
// what they win now may not be kept. It sits low in the middle of the screen, clear of the
// corners where screens keep their buttons and of the top where they keep timers and banners.
void Renderer::Impl::uiStoreNotice(int width, int height) {
    if (!world.prefs().store().failing()) return;
    const float s = uiScaleFor({width, height});
    // At scale 1 a screen 500 pixels wide gives a notice of 480, leaving 10 each side; from 620 up
    // it stays at 600.
    const float w = std::min(static_cast<float>(width) - 20 * s, 600 * s), h = 60 * s;
    const UiRect r{(static_cast<float>(width) - w) * 0.5f, static_cast<float>(height) - h - 14 * s,
                   w, h};
    uiImage(r, "panel", {0.55f, 0.10f, 0.08f, 0.92f}, 1, 0, 0, true);
    uiText(r, "Progress can't be saved right now", 34 * s, TextAlign::MiddleCenter, true,
           glm::vec4(1.0f), true, {0, 0, 0, 0.7f});
}

// Turns the vertices from `first` on about `centre`, counter-clockwise as seen (y runs down).
void Renderer::Impl::rotateUi(size_t first, glm::vec2 centre, float degrees) {
    const float a = glm::radians(degrees), c = std::cos(a), s = std::sin(a);
    for (size_t i = first; i < uiVertices.size(); ++i) {
        glm::vec2 d = uiVertices[i].position - centre;
        // At 90 degrees an offset of (1, 0) becomes (0, -1), which is up on the screen. All slices
        // of an image turn about one centre, so they stay joined.
        uiVertices[i].position = centre + glm::vec2(d.x * c + d.y * s, -d.x * s + d.y * c);
    }
}

// Rebuilds the whole vertex stream on each call. Widgets go in first, then ads, then the store
// notice, and that order decides what lies on top.
void Renderer::Impl::drawUi(int width, int height) {
    uiVertices.clear();
    UiSystem* ui = world.subsystem<UiSystem>();
    uiScale = ui ? ui->scale() : uiScaleFor({width, height});
    if (ui) {
        for (const DrawItem& d : ui->drawList()) {
            if (d.isText)
                uiText(d.rect, d.text, d.fontPixels, d.alignment, d.bold, d.colour, d.outline,
                       d.outlineColour);
            else {
                // Taken before the image is added, because an image may append anything from no
                // quads to nine and rotateUi must turn only those.
                size_t first = uiVertices.size();
                uiImage(d.rect, d.sprite, d.colour, d.fillAmount, static_cast<int>(d.fillMethod),
                        d.fillOrigin, d.fillClockwise);
                if (d.rotation != 0.0f) rotateUi(first, d.rect.centre(), d.rotation);
            }
        }
    }
    // Ads and the notice are laid out with uiScaleFor, so their nine-slice borders must use it
    // too, not the widget system's scale.
    uiScale = uiScaleFor({width, height});
    uiAds(width, height);
    uiStoreNotice(width, height);
    // Set before the early return, so an empty UI reports 0.
    stats.uiQuads = static_cast<int>(uiVertices.size() / 6);
    if (uiVertices.empty()) return;

    gl.BindVertexArray(uiVao);
    uiStream.upload(gl, uiVertices);
    // Without a depth test the order in the stream alone decides what covers what.
    gl.Disable(GL_DEPTH_TEST);
    gl.Disable(GL_CULL_FACE);
    gl.Enable(GL_BLEND);
    // A source factor of one expects colours already multiplied by alpha. The vertex colours are
    // packed unmultiplied, so that is up to the shader.
    gl.BlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl.UseProgram(uiProgram);
    gl.Uniform2f(gl.GetUniformLocation(uiProgram, "uScreen"), static_cast<float>(width),
                 static_cast<float>(height));
    // These unit numbers must match the textures bound below. Having both bound at once lets
    // sprites and text mix in a single draw.
    gl.Uniform1i(gl.GetUniformLocation(uiProgram, "uSprites"), 0);
    gl.Uniform1i(gl.GetUniformLocation(uiProgram, "uFont"), 1);
    gl.ActiveTexture(GL_TEXTURE1);
    gl.BindTexture(GL_TEXTURE_2D, fontTexture);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, spriteTexture);
    gl.DrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(uiVertices.size()));
    countDraw();
    // Only blending is switched back. Depth testing and face culling stay off, so later drawing
    // that needs them must enable them.
    gl.Disable(GL_BLEND);
}

}  // namespace engine
