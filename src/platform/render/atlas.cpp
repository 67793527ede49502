/*
 * Paints the sprite cells into one RGBA image and records where each landed. buildSpriteAtlas
 * gathers the cells in a fixed order, sizes the image from their number, runs the paint functions
 * on several jobs, and then fills the name-to-rectangle map on the calling thread. A cell's index
 * alone decides its place, so the painting and the map agree without sharing any state.
 * Coordinates inside a paint function run from 0 to 1 across the cell, so the shapes don't depend
 * on the cell's size.
 */
#include "platform/render/atlas.h"

#include <algorithm>
#include <future>
#include <thread>
#include <vector>

namespace engine::render {

using glm::vec2;
using glm::vec4;

// Looks up without building a std::string, since the map compares with std::less<>. The pointer
// refers into the map, so it lasts only as long as the atlas's entry does; an unknown name gives
// nullptr.
const SpriteRect* SpriteAtlas::find(std::string_view name) const {
    auto it = sprites.find(name);
    return it == sprites.end() ? nullptr : &it->second;
}

namespace {

// A browser build has no threads (and a job that cannot start a thread would wait for itself
// for ever): there the jobs run one after the other at get().
#ifdef __EMSCRIPTEN__
constexpr auto kJobLaunch = std::launch::deferred;
#else
constexpr auto kJobLaunch = std::launch::async;
#endif

using namespace sdf;
const vec2 kCentre(0.5f, 0.5f);
const vec4 kWhite(1.0f);
const char* const kWhiteName = "white";

void paintCircle(Painter& p) {
    p.fill(circle(kCentre, 0.46f), kWhite);
}
void paintPanel(Painter& p) {
    p.fill(box(kCentre, {0.49f, 0.49f}, 0.2f), kWhite);
}

void paintSoft(Painter& p) {
    p.glow(circle(kCentre, 0.0f), kWhite, 0.20f);
}
// The off-centre lobes are deliberately uneven and fainter than the middle one (0.5 against 0.8),
// so their overlap gives a lumpy outline with a denser core.
void paintPuff(Painter& p) {
    const vec2 lobes[5] = {
        {0.5f, 0.5f}, {0.36f, 0.42f}, {0.62f, 0.40f}, {0.40f, 0.62f}, {0.63f, 0.60f}};
    for (int i = 0; i < 5; ++i)
        p.glow(circle(lobes[i], 0.05f), vec4(1, 1, 1, i == 0 ? 0.8f : 0.5f), 0.14f);
}
// A glint: a bright core in a halo, four rays that read at a sprite's small size.
void paintStar(Painter& p) {
    p.glow(circle(kCentre, 0.0f), vec4(1, 1, 1, 0.6f), 0.22f);
    p.glow(circle(kCentre, 0.04f), kWhite, 0.08f);
    p.glow(unite(segment({0.06f, 0.5f}, {0.94f, 0.5f}, 0.0f),
                 segment({0.5f, 0.06f}, {0.5f, 0.94f}, 0.0f)),
           kWhite, 0.05f);
}
void paintSpark(Painter& p) {
    p.glow(segment({0.5f, 0.15f}, {0.5f, 0.85f}, 0.0f), kWhite, 0.05f);
}

constexpr int kCell = 192;
constexpr int kPad = 8;
// 192 + 2 x 8 = 208 pixels from one cell to the next, so neighbours' drawn areas are 16 pixels
// apart and filtering at an edge doesn't pick up the next sprite.
constexpr int kStride = kCell + 2 * kPad;
constexpr int kAtlasWidth = 2048;

// Every cell in atlas order: the engine's, the catalogue's, then the particle shapes.
std::vector<const SpriteDef*> cellsOf(const AssetCatalog& catalog) {
    // An engine sprite is dropped when the catalogue has one of that name, so a name shared by the
    // two takes one cell. The list holds pointers, not copies.
    std::vector<const SpriteDef*> cells;
    for (const SpriteDef& d : engineSprites())
        if (!catalog.sprite(d.name)) cells.push_back(&d);
    for (const SpriteDef& d : catalog.sprites()) cells.push_back(&d);
    for (const SpriteDef& d : particleCells()) cells.push_back(&d);
    return cells;
}

// Solid to the padding's edge so filtering never fades it.
void fillSolid(RgbaImage& image, int x0, int y0) {
    // Expects the cell's inner corner, at least kPad from the image's edges. Each row writes 208 x
    // 4 = 832 bytes, starting in the left padding.
    for (int y = y0 - kPad; y < y0 + kCell + kPad; ++y)
        std::fill_n(
            &image.pixels[(static_cast<size_t>(y) * kAtlasWidth + static_cast<size_t>(x0 - kPad)) *
                          4],
            static_cast<size_t>(kCell + 2 * kPad) * 4, uint8_t{255});
}

}  // namespace

std::span<const SpriteDef> engineSprites() {
    static const SpriteDef table[] = {
        {.name = kWhiteName},
        {.name = "circle", .paint = paintCircle},
        {.name = "panel", .paint = paintPanel, .border = 0.25f},
    };
    return table;
}

std::span<const SpriteDef> particleCells() {
    static const SpriteDef table[] = {
        {.name = kFxSoft, .paint = paintSoft},
        {.name = kFxPuff, .paint = paintPuff},
        {.name = kFxStar, .paint = paintStar},
        {.name = kFxSpark, .paint = paintSpark},
    };
    return table;
}

SpriteAtlas buildSpriteAtlas(const AssetCatalog& catalog) {
    const std::vector<const SpriteDef*> cells = cellsOf(catalog);
    // 2048 / 208 gives 9 cells a row. Twenty cells need (20 + 8) / 9 = 3 rows, a height of 624.
    // The particle cells are always in the list, so the height is never 0.
    const int perRow = kAtlasWidth / kStride;
    const int rows = (static_cast<int>(cells.size()) + perRow - 1) / perRow;
    const int height = rows * kStride;

    SpriteAtlas atlas;
    atlas.image = RgbaImage::blank(kAtlasWidth, height);
    // Returns the corner inside the padding: cell 10 is column 1, row 1, at (216, 216).
    auto cellOrigin = [&](size_t i) {
        int col = static_cast<int>(i) % perRow, row = static_cast<int>(i) / perRow;
        return glm::ivec2(col * kStride + kPad, row * kStride + kPad);
    };

    // Cells are independent: paint them on all cores.
    std::vector<std::future<void>> jobs;
    // hardware_concurrency may return 0 when the count is unknown; the outer max still leaves one
    // worker.
    unsigned workers = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    for (unsigned w = 0; w < workers; ++w) {
        jobs.push_back(std::async(kJobLaunch, [&, w] {
            // Workers take every workers-th cell: with 4 of them, worker 1 paints cells 1, 5, 9
            // and so on. No two get the same cell, so the shared image needs no lock.
            for (size_t i = w; i < cells.size(); i += workers) {
                glm::ivec2 o = cellOrigin(i);
                if (cells[i]->name == kWhiteName) {
                    fillSolid(atlas.image, o.x, o.y);
                } else if (cells[i]->paint) {
                    Painter painter(atlas.image, o.x, o.y, kCell);
                    cells[i]->paint(painter);
                }
            }
        }));
    }
    // The jobs refer to locals of this function, so they must all finish before the image is used
    // or returned. An exception thrown while painting comes out here.
    for (auto& j : jobs) j.get();

    for (size_t i = 0; i < cells.size(); ++i) {
        vec2 o(cellOrigin(i));
        // White is sampled 2 pixels inside its cell, well within the solid area. Cells without a
        // paint function stay blank but still get an entry below.
        float inset = cells[i]->name == kWhiteName ? 2.0f : 0.0f;
        SpriteRect r;
        r.uvMin = vec2((o.x + inset) / kAtlasWidth, (o.y + inset) / static_cast<float>(height));
        r.uvMax = vec2((o.x + kCell - inset) / kAtlasWidth,
                       (o.y + kCell - inset) / static_cast<float>(height));
        r.pixelSize = kCell;
        // The border is a share of the cell: the panel's 0.25 becomes 48 pixels.
        r.border = cells[i]->border * kCell;
        atlas.sprites[cells[i]->name] = r;
    }
    return atlas;
}

}  // namespace engine::render
