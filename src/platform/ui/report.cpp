// The layout report behind "print layout", and texts fitted to their boxes.
#include "platform/ui/report.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/constants.hpp>
#include <unordered_map>

#include "platform/ads.h"
#include "platform/ui/live.h"

namespace engine {

namespace ui {

namespace {

// The width a line's glyphs take at this size (0 for an empty line).
float widthOf(const TextInk& ink, const std::string& line, const DrawItem& item, float px) {
    if (line.empty()) return 0.0f;
    UiRect wide{0, 0, 1e6f, px};
    auto drawn = ink(line, item.bold, px, wide, TextAlign::MiddleLeft);
    return drawn ? drawn->w : 0.0f;
}

// Breaks each line at spaces so that none is wider than `width` (a single word wider than
// that keeps its own line).
std::string wrapped(const TextInk& ink, const DrawItem& item, float px, float width) {
    std::string out;
    size_t start = 0;
    for (;;) {
        size_t nl = item.text.find('\n', start);
        std::string line = item.text.substr(start, nl == std::string::npos ? nl : nl - start);
        std::string row;
        size_t at = 0;
        while (at <= line.size()) {
            size_t sp = line.find(' ', at);
            std::string word = line.substr(at, sp == std::string::npos ? sp : sp - at);
            std::string longer = row.empty() ? word : row + " " + word;
            if (!row.empty() && widthOf(ink, longer, item, px) > width) {
                out += row + "\n";
                row = word;
            } else {
                row = longer;
            }
            if (sp == std::string::npos) break;
            at = sp + 1;
        }
        out += row;
        if (nl == std::string::npos) break;
        out += "\n";
        start = nl + 1;
    }
    return out;
}

}  // namespace

void fitText(DrawItem& item, const TextInk& ink) {
    if (!ink || item.rect.w <= 0 || item.rect.h <= 0 || item.fontPixels <= 0) return;
    const std::string original = item.text;
    float px = item.fontPixels;
    // Wrap at the size asked for; only when the wrapped block is taller than the box does
    // the size come down (a word wider than the box, too).
    for (int attempt = 0; attempt < 8; ++attempt) {
        item.text = wrapped(ink, DrawItem(item), px, item.rect.w);
        float lines =
            1.0f + static_cast<float>(std::count(item.text.begin(), item.text.end(), '\n'));
        float widest = 0.0f;
        size_t start = 0;
        for (;;) {
            size_t nl = item.text.find('\n', start);
            widest = std::max(
                widest,
                widthOf(ink, item.text.substr(start, nl == std::string::npos ? nl : nl - start),
                        item, px));
            if (nl == std::string::npos) break;
            start = nl + 1;
        }
        float k = 1.0f;
        if (widest > item.rect.w) k = std::min(k, item.rect.w / widest);
        if (lines * px > item.rect.h) k = std::min(k, item.rect.h / (lines * px));
        if (k >= 1.0f) break;
        // Glyph widths do not scale quite linearly with the size: a hair under.
        px *= std::max(k * 0.98f, 0.5f);
        item.text = original;
    }
    item.fontPixels = px;
}

}  // namespace ui

namespace {

using ui::liveOn;

uint64_t keyOf(Object o) {
    return (uint64_t(o.id().gen) << 32) | o.id().index;
}

double round1(float v) {
    return std::round(static_cast<double>(v) * 10.0) / 10.0;
}

nlohmann::json corners(const UiRect& r) {
    return nlohmann::json::array({round1(r.x), round1(r.y), round1(r.x + r.w), round1(r.y + r.h)});
}

// A press on this graphic reaches a widget that answers it: the graphic takes presses and
// it or an ancestor under the same canvas has a live handler.
bool takesTaps(World& world, Object o, bool isText) {
    for (ComponentId id : o.componentIds()) {
        auto* g = dynamic_cast<Graphic*>(world.componentAt(id));
        if (!g || !g->live() || !g->raycastTarget) continue;
        if ((dynamic_cast<Text*>(g) != nullptr) != isText) continue;
        for (Object up = o; up.alive(); up = up.parent()) {
            if (liveOn<Button>(world, up)) return liveOn<Button>(world, up)->interactable;
            if (liveOn<PressRelease>(world, up) || liveOn<Joystick>(world, up)) return true;
            if (auto* s = liveOn<Slider>(world, up)) return s->interactable;
            if (up != o && liveOn<Canvas>(world, up)) break;
        }
        return false;
    }
    return false;
}

}  // namespace

nlohmann::json layoutReport(World& world) {
    UiSystem& ui = installUi(world);
    const glm::ivec2 screen = ui.screenSize();
    const UiRect whole{0, 0, static_cast<float>(screen.x), static_cast<float>(screen.y)};
    std::vector<DrawItem> items = ui.drawList();
    // The box of each object's first drawn image: what its children sit in.
    std::unordered_map<uint64_t, UiRect> panels;
    for (const DrawItem& d : items)
        if (!d.isText) panels.emplace(keyOf(d.object), d.rect);
    auto out = nlohmann::json::array();
    for (const DrawItem& d : items) {
        UiRect inside = whole;
        for (Object up = d.object.parent(); up.alive(); up = up.parent())
            if (auto it = panels.find(keyOf(up)); it != panels.end()) {
                inside = it->second;
                break;
            }
        UiRect ink = d.rect;
        if (d.rotation != 0.0f) {
            // A turned image covers its rect's turned corners.
            float a = glm::radians(d.rotation), c = std::abs(std::cos(a)),
                  sn = std::abs(std::sin(a));
            glm::vec2 half(0.5f * (d.rect.w * c + d.rect.h * sn),
                           0.5f * (d.rect.w * sn + d.rect.h * c));
            glm::vec2 m = d.rect.centre();
            ink = {m.x - half.x, m.y - half.y, 2 * half.x, 2 * half.y};
        }
        if (d.isText) {
            auto drawn = ui.textInk()
                             ? ui.textInk()(d.text, d.bold, d.fontPixels, d.rect, d.alignment)
                             : std::optional<UiRect>(d.rect);
            if (!drawn) continue;  // only spaces
            ink = *drawn;
        }
        out.push_back({{"name", d.object.name()},
                       {"rect", corners(d.rect)},
                       {"ink", corners(ink)},
                       {"inside", corners(inside)},
                       {"tap", takesTaps(world, d.object, d.isText)},
                       {"ad", false}});
    }
    for (const AdShape& a : world.ads().shapes(screen.x, screen.y)) {
        UiRect r{a.x, a.y, a.w, a.h};
        out.push_back({{"name", a.name},
                       {"rect", corners(r)},
                       {"ink", corners(r)},
                       {"inside", corners(whole)},
                       {"tap", true},
                       {"ad", true}});
    }
    return out;
}

}  // namespace engine
