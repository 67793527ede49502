/*
 * Bakes a regular and a bold TrueType face into one single-channel distance-field atlas and lays
 * out text as quads that sample it. load must succeed first: it reads both faces, bakes their
 * glyphs, packs the bitmaps together and writes the texture coordinates back into each face's
 * glyph table. layout then decodes the text, walks a pen along each line and emits a quad per
 * visible glyph, using lineWidth to align the line. uiFontInk runs the same layout on a font of
 * its own, so measured bounds follow from the same glyph positions.
 */
#include "platform/render/font.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>

#include "platform/render.h"

#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>

namespace engine::render {

namespace {

// A browser build has no threads (and a job that cannot start a thread would wait for itself
// for ever): there the jobs run one after the other at get().
#ifdef __EMSCRIPTEN__
constexpr auto kJobLaunch = std::launch::deferred;
#else
constexpr auto kJobLaunch = std::launch::async;
#endif
constexpr float kBakeHeight = 56.0f;  // pixels from descender to ascender

// The only code points that get baked, 206 in all; text using others falls back in Face::find. A
// new character has to be added here before it can be drawn.
std::vector<uint32_t> glyphSet() {
    std::vector<uint32_t> set;
    for (uint32_t c = 32; c < 127; ++c) set.push_back(c);
    for (uint32_t c = 160; c < 256; ++c) set.push_back(c);
    for (uint32_t c : {0x2013u, 0x2014u, 0x2018u, 0x2019u, 0x201Cu, 0x201Du, 0x2022u, 0x2026u,
                       0x20ACu, 0x2190u, 0x2191u, 0x2192u, 0x2193u, 0x2605u, 0xFFFDu})
        set.push_back(c);
    return set;
}
}  // namespace

struct FontAtlas::Face {
    // info keeps pointers into these bytes, so they must stay unchanged for as long as the face is
    // used; kerning is still read from them during layout.
    std::vector<unsigned char> data;
    stbtt_fontinfo info{};
    float scale = 1;       // font units to bake pixels
    float ascent = 0;      // bake pixels above the baseline
    float lineHeight = 0;  // bake pixels from one baseline to the next
    struct Glyph {
        glm::vec2 offset{0};  // top-left of the bitmap from the pen, bake pixels, y down
        glm::vec2 size{0};
        glm::vec2 uv0{0}, uv1{0};
        float advance = 0;
        // The font's own glyph number, kept because kerning is looked up by glyph pair and not by
        // code point.
        int index = 0;
        // False for glyphs without an outline, such as the space: they move the pen but produce no
        // quad.
        bool drawn = false;
    };
    std::map<uint32_t, Glyph> glyphs;

    // Unknown code points show as U+FFFD, or as '?' when the font lacks that too. With neither,
    // the result is nullptr and callers skip the character.
    const Glyph* find(uint32_t cp) const {
        auto it = glyphs.find(cp);
        if (it == glyphs.end()) it = glyphs.find(0xFFFDu);
        if (it == glyphs.end()) it = glyphs.find('?');
        return it == glyphs.end() ? nullptr : &it->second;
    }
};

FontAtlas::FontAtlas() = default;
FontAtlas::~FontAtlas() = default;

std::string FontAtlas::defaultRegular() {
    return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}
std::string FontAtlas::defaultBold() {
    return "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
}

std::vector<uint32_t> decodeUtf8(std::string_view s) {
    std::vector<uint32_t> out;
    size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        // The lead byte's high bits give the number of continuation bytes. A stray continuation
        // byte, or a byte that cannot start a sequence, gives -1.
        int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        if (extra < 0) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // The mask strips the length bits: 0x1F, 0x0F or 0x07 for one, two or three extra bytes.
        // For C3 A9, 0xC3 leaves 3, and (3 << 6) | 0x29 is 0xE9.
        uint32_t cp = extra == 0 ? b : (b & (0x3Fu >> extra));
        // A sequence cut off by the end of the text fails here, before any byte past the end is
        // read.
        bool ok = i + static_cast<size_t>(extra) < s.size();
        for (int k = 1; ok && k <= extra; ++k) {
            auto c = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            ok = (c >> 6) == 2;
            cp = (cp << 6) | (c & 0x3Fu);
        }
        // Skips just the lead byte, so decoding picks up again at the next valid character. A
        // truncated E2 82 therefore yields two replacement characters.
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

bool FontAtlas::load(const std::string& regularFile, const std::string& boldFile,
                     std::string& error) {
    // A baked glyph waiting to be packed. The pixels belong to stb_truetype's allocator and must
    // be released with stbtt_FreeSDF on every way out of load.
    struct Bitmap {
        Face* face;
        uint32_t cp;
        int w, h;
        unsigned char* pixels;
    };
    std::vector<Bitmap> bitmaps;
    // Sets out only on success, and adds to bitmaps only after the file has been read and parsed,
    // so a face that fails leaves nothing of its own to free.
    auto openFace = [&](const std::string& file, std::unique_ptr<Face>& out) {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            error = "cannot read the font " + file;
            return false;
        }
        auto f = std::make_unique<Face>();
        f->data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!stbtt_InitFont(&f->info, f->data.data(),
                            stbtt_GetFontOffsetForIndex(f->data.data(), 0))) {
            error = "the font " + file + " cannot be read as TrueType";
            return false;
        }
        f->scale = stbtt_ScaleForPixelHeight(&f->info, kBakeHeight);
        int ascent = 0, descent = 0, gap = 0;
        stbtt_GetFontVMetrics(&f->info, &ascent, &descent, &gap);
        f->ascent = static_cast<float>(ascent) * f->scale;
        // descent is negative below the baseline, so subtracting it adds to the height. With
        // ascent 1900, descent -500 and no gap, the line is 2400 units, which the scale turns into
        // 56 bake pixels; a gap makes it taller.
        f->lineHeight = static_cast<float>(ascent - descent + gap) * f->scale;
        struct Baked {
            uint32_t cp;
            int index, w = 0, h = 0, xoff = 0, yoff = 0;
            unsigned char* sdf = nullptr;
        };
        std::vector<Baked> baked;
        for (uint32_t cp : glyphSet()) {
            int index = stbtt_FindGlyphIndex(&f->info, static_cast<int>(cp));
            // Index 0 means the font has no such glyph; leaving it out lets find choose the
            // fallback. The space is kept regardless, so that words stay apart.
            if (index != 0 || cp == ' ') baked.push_back({cp, index});
        }
        // Distance fields take a while per glyph: bake them on all cores (the font data is
        // only read).
        unsigned workers = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
        std::vector<std::future<void>> jobs;
        for (unsigned w = 0; w < workers; ++w)
            jobs.push_back(std::async(kJobLaunch, [&, w] {
                // Each worker writes only its own entries, and baked doesn't grow while the jobs
                // run, so the references stay valid.
                for (size_t i = w; i < baked.size(); i += workers) {
                    Baked& b = baked[i];
                    b.sdf = stbtt_GetGlyphSDF(&f->info, f->scale, b.index, kPadding, kOnEdge,
                                              kValuesPerTexel, &b.w, &b.h, &b.xoff, &b.yoff);
                }
            }));
        for (auto& j : jobs) j.get();
        for (const Baked& b : baked) {
            Face::Glyph g;
            g.index = b.index;
            int advance = 0, bearing = 0;
            stbtt_GetGlyphHMetrics(&f->info, b.index, &advance, &bearing);
            g.advance = static_cast<float>(advance) * f->scale;
            if (b.sdf) {
                g.offset = glm::vec2(static_cast<float>(b.xoff), static_cast<float>(b.yoff));
                g.size = glm::vec2(static_cast<float>(b.w), static_cast<float>(b.h));
                g.drawn = true;
                // The Face lives on the heap, so this pointer still holds after f is moved into
                // out.
                bitmaps.push_back({f.get(), b.cp, b.w, b.h, b.sdf});
            }
            f->glyphs[b.cp] = g;
        }
        out = std::move(f);
        return true;
    };
    // When the bold face fails, the regular one's bitmaps are already waiting and have to be freed
    // here.
    if (!openFace(regularFile, regular_) || !openFace(boldFile, bold_)) {
        for (auto& b : bitmaps) stbtt_FreeSDF(b.pixels, nullptr);
        return false;
    }

    // Shelf packing, tallest first.
    std::sort(bitmaps.begin(), bitmaps.end(),
              [](const Bitmap& a, const Bitmap& b) { return a.h > b.h; });
    width_ = 1024;
    struct Place {
        int x, y;
    };
    // Matches bitmaps index for index, so the order must not change after the sort above.
    std::vector<Place> places(bitmaps.size());
    int x = 1, y = 1, shelf = 0;
    for (size_t i = 0; i < bitmaps.size(); ++i) {
        // Starts a new shelf when the glyph and its one-texel gap don't fit. The gaps keep
        // filtering from mixing neighbouring glyphs.
        if (x + bitmaps[i].w + 1 > width_) {
            x = 1;
            y += shelf + 1;
            shelf = 0;
        }
        places[i] = {x, y};
        x += bitmaps[i].w + 1;
        shelf = std::max(shelf, bitmaps[i].h);
    }
    // Rounds up to a power of two: 300 rows in use give a height of 512.
    height_ = 1;
    while (height_ < y + shelf + 1) height_ *= 2;
    pixels_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), 0);
    // A second pass, because the texture coordinates divide by the final height, which is known
    // only after everything is placed.
    for (size_t i = 0; i < bitmaps.size(); ++i) {
        const Bitmap& b = bitmaps[i];
        for (int r = 0; r < b.h; ++r)
            std::copy_n(
                b.pixels + r * b.w, b.w,
                &pixels_[static_cast<size_t>(places[i].y + r) * static_cast<size_t>(width_) +
                         static_cast<size_t>(places[i].x)]);
        Face::Glyph& g = b.face->glyphs[b.cp];
        g.uv0 = glm::vec2(static_cast<float>(places[i].x) / static_cast<float>(width_),
                          static_cast<float>(places[i].y) / static_cast<float>(height_));
        g.uv1 = glm::vec2(static_cast<float>(places[i].x + b.w) / static_cast<float>(width_),
                          static_cast<float>(places[i].y + b.h) / static_cast<float>(height_));
        stbtt_FreeSDF(b.pixels, nullptr);
    }
    return true;
}

// Screen pixels per bake pixel: a 28-pixel line in a face whose line height is 56 gives 0.5. Both
// faces scale by their own line height, so regular and bold lines are equally tall.
float FontAtlas::pixelsPerTexel(float linePixels, bool bold) const {
    return linePixels / face(bold).lineHeight;
}

// Expects a single line; a newline would be measured as a fallback glyph. The kerning and advance
// steps must match those in layout, or centred and right-aligned lines would be off.
float FontAtlas::lineWidth(std::string_view line, bool bold, float linePixels) const {
    const Face& f = face(bold);
    float s = pixelsPerTexel(linePixels, bold);
    float w = 0;
    const Face::Glyph* prev = nullptr;
    for (uint32_t cp : decodeUtf8(line)) {
        const Face::Glyph* g = f.find(cp);
        if (!g) continue;
        if (prev)
            w += static_cast<float>(stbtt_GetGlyphKernAdvance(&f.info, prev->index, g->index)) *
                 f.scale * s;
        w += g->advance * s;
        prev = g;
    }
    return w;
}

std::vector<GlyphQuad> FontAtlas::layout(std::string_view text, bool bold, float linePixels,
                                         const UiRect& rect, TextAlign align) const {
    std::vector<GlyphQuad> quads;
    // A load that failed on the bold face can leave the regular one set, so both are checked.
    if (!regular_ || !bold_ || linePixels <= 0.0f) return quads;
    const Face& f = face(bold);
    float s = pixelsPerTexel(linePixels, bold);
    std::vector<std::string_view> lines;
    size_t start = 0;
    // Yields at least one line, even for empty text, and a trailing newline adds an empty line
    // that counts towards the block's height.
    for (;;) {
        size_t nl = text.find('\n', start);
        lines.push_back(
            text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    int a = static_cast<int>(align);
    // Alignment values run row by row, three to a row: 5 is column 2, row 1, so right and middle.
    int column = a % 3, row = a / 3;  // 0 left/upper, 1 centre/middle, 2 right/lower
    // Two 20-pixel lines centred in a rectangle 100 high form a block of 40 and start 30 below its
    // top.
    float block = linePixels * static_cast<float>(lines.size());
    float top = row == 0   ? rect.y
                : row == 1 ? rect.y + (rect.h - block) * 0.5f
                           : rect.y + rect.h - block;
    for (size_t li = 0; li < lines.size(); ++li) {
        float width = lineWidth(lines[li], bold, linePixels);
        float pen = column == 0   ? rect.x
                    : column == 1 ? rect.x + (rect.w - width) * 0.5f
                                  : rect.x + rect.w - width;
        float baseline = top + linePixels * static_cast<float>(li) + f.ascent * s;
        const Face::Glyph* prev = nullptr;
        for (uint32_t cp : decodeUtf8(lines[li])) {
            const Face::Glyph* g = f.find(cp);
            if (!g) continue;
            if (prev)
                pen +=
                    static_cast<float>(stbtt_GetGlyphKernAdvance(&f.info, prev->index, g->index)) *
                    f.scale * s;
            if (g->drawn) {
                GlyphQuad q;
                // The offset runs from the pen on the baseline to the bitmap's top-left with y
                // down, so it is usually negative in y for glyphs that rise above the baseline.
                q.p0 = glm::vec2(pen, baseline) + g->offset * s;
                q.p1 = q.p0 + g->size * s;
                q.uv0 = g->uv0;
                q.uv1 = g->uv1;
                quads.push_back(q);
            }
            pen += g->advance * s;
            prev = g;
        }
    }
    return quads;
}

}  // namespace engine::render

namespace engine {

TextInk uiFontInk() {
    return [](std::string_view text, bool bold, float linePixels, const UiRect& rect,
              TextAlign align) -> std::optional<UiRect> {
        // Read once for the process: every world measures with the same faces.
        static const std::unique_ptr<render::FontAtlas> font = [] {
            auto f = std::make_unique<render::FontAtlas>();
            std::string error;
            if (!f->load(render::FontAtlas::defaultRegular(), render::FontAtlas::defaultBold(),
                         error))
                f.reset();
            // A failed load is remembered as a null font: later calls return nullopt without
            // trying the files again.
            return f;
        }();
        if (!font) return std::nullopt;
        // A glyph's quad carries the distance field's padding around the glyph; the outline
        // reaches into it as far as the renderer draws it.
        const float s = font->pixelsPerTexel(linePixels, bold);
        const float pad = static_cast<float>(render::FontAtlas::kPadding) * s;
        // The outline grows with the text: a 40-pixel line asks for 2.8 pixels, while a 10-pixel
        // line's 0.7 is raised to 1.
        const float outline = std::clamp(
            linePixels * 0.07f, 1.0f, static_cast<float>(render::FontAtlas::kPadding) * s * 0.8f);
        // The part of the padding that stays empty, trimmed from all four sides of each quad.
        const float inset = pad - outline;
        std::optional<UiRect> ink;
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        for (const auto& q : font->layout(text, bold, linePixels, rect, align)) {
            float a = q.p0.x + inset, b = q.p0.y + inset, c = q.p1.x - inset, d = q.p1.y - inset;
            if (c <= a || d <= b) continue;
            // The first visible glyph sets the corners and later ones widen them. Text with
            // nothing visible, such as only spaces, leaves ink empty and the result is nullopt.
            if (!ink) {
                x0 = a, y0 = b, x1 = c, y1 = d;
                ink = UiRect{};
            } else {
                x0 = std::min(x0, a), y0 = std::min(y0, b), x1 = std::max(x1, c),
                y1 = std::max(y1, d);
            }
        }
        if (ink) *ink = UiRect{x0, y0, x1 - x0, y1 - y0};
        return ink;
    };
}

}  // namespace engine
