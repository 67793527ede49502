// The "graphics" setting in a window: read when the scene starts; low draws the city with
// no shadow map and at half the screen's resolution, still filling the whole frame.
#include <gtest/gtest.h>

#include <optional>

#include "platform/render.h"
#include "state/Keys.h"
#include "windowed/city.h"
#include "windowed/support.h"

namespace {

using rendertest::Frame;
using rendertest::Session;

struct Drawn {
    engine::RenderQuality quality;
    engine::RenderStats stats;
    Frame frame;
    Frame unshadowed;  // the same state drawn at full resolution with no shadow map
};

// The city fixture after two frames with the setting as given (nullopt: never written).
Drawn drawCity(std::optional<int> graphics) {
    Session s("Empty");
    cityfixture::buildCity(s.world(), 300, 40);
    if (graphics) s.world().prefs().setInt(state::keys::Graphics, *graphics);
    s.frames(2);
    Drawn d;
    d.quality = s.windowed().renderer().quality();
    d.stats = s.windowed().renderer().stats();
    d.frame = s.read();
    s.windowed().renderer().setQuality({false, 1.0f});
    d.unshadowed = s.read();
    return d;
}

glm::dvec3 meanColour(const Frame& f) {
    glm::dvec3 sum{0.0};
    for (int y = 0; y < f.height; y += 4)
        for (int x = 0; x < f.width; x += 4) sum += glm::dvec3(f.at(x, y));
    return sum / (static_cast<double>(f.width / 4) * static_cast<double>(f.height / 4));
}

TEST(Graphics, HighByDefaultLowDropsShadowsAndHalvesTheWorldsResolution) {
    REQUIRE_DISPLAY();
    struct Case {
        std::optional<int> graphics;
        bool shadows;
        float scale;
    };
    const Drawn high = drawCity(std::nullopt);
    for (const Case& c :
         {Case{std::nullopt, true, 1.0f}, Case{1, true, 1.0f}, Case{0, false, 0.5f}}) {
        SCOPED_TRACE(c.graphics ? *c.graphics : -1);
        Drawn d = c.graphics ? drawCity(c.graphics) : high;
        EXPECT_EQ(d.quality.shadows, c.shadows);
        EXPECT_FLOAT_EQ(d.quality.scale, c.scale);
        EXPECT_EQ(d.stats.shadowTriangles > 0, c.shadows);
        ASSERT_EQ(d.frame.width, 1280);
        ASSERT_EQ(d.frame.height, 720);
        // The same city fills the frame: at half resolution its mean colour stays close to
        // the full-resolution picture's without shadows.
        glm::dvec3 diff =
            glm::abs(meanColour(d.frame) - meanColour(c.shadows ? high.frame : d.unshadowed));
        EXPECT_LT(std::max({diff.x, diff.y, diff.z}), 6.0);
    }
}

}  // namespace
