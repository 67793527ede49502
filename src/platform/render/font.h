// Text for the UI: DejaVu Sans (regular and bold) baked by stb_truetype into one atlas of
// signed distances, so text stays sharp at any size and can take a dark outline.
#pragma once

#include <cstdint>
#include <glm/glm.hpp>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui.h"

namespace engine::render {

struct GlyphQuad {
    glm::vec2 p0, p1;    // screen pixels, top-left and bottom-right
    glm::vec2 uv0, uv1;  // in the atlas
};

class FontAtlas {
  public:
    FontAtlas();
    ~FontAtlas();
    FontAtlas(const FontAtlas&) = delete;
    FontAtlas& operator=(const FontAtlas&) = delete;

    // Reads both faces and bakes the glyphs; false with a message naming the file.
    bool load(const std::string& regularFile, const std::string& boldFile, std::string& error);
    static std::string defaultRegular();
    static std::string defaultBold();

    int width() const { return width_; }
    int height() const { return height_; }
    const std::vector<uint8_t>& pixels() const { return pixels_; }  // one byte a texel

    // Distances in the atlas: a texel value of kOnEdge is the outline of the glyph, and
    // every kTexelsPerUnit values are one atlas texel of distance.
    static constexpr int kOnEdge = 180;
    static constexpr float kValuesPerTexel = 22.5f;
    static constexpr int kPadding = 8;

    // Screen pixels per atlas texel at a line height of `linePixels`.
    float pixelsPerTexel(float linePixels, bool bold) const;
    float lineWidth(std::string_view utf8Line, bool bold, float linePixels) const;
    // Lines break at '\n'; each line is aligned inside `rect`, the block as a whole too.
    std::vector<GlyphQuad> layout(std::string_view utf8, bool bold, float linePixels,
                                  const UiRect& rect, TextAlign align) const;

  private:
    struct Face;
    std::unique_ptr<Face> regular_, bold_;
    int width_ = 0, height_ = 0;
    std::vector<uint8_t> pixels_;
    const Face& face(bool bold) const { return bold ? *bold_ : *regular_; }
};

// UTF-8 to code points; malformed bytes become U+FFFD.
std::vector<uint32_t> decodeUtf8(std::string_view text);

}  // namespace engine::render
