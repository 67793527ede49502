// The renderer's parts that need no window: shapes, camera maths, the sprite atlas, text
// layout and the render components' scene checks.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/render.h"
#include "platform/render/atlas.h"
#include "platform/render/font.h"
#include "platform/render/meshes.h"
#include "windowed/support.h"

namespace {

using engine::Shape;

// Each mesh is read as a plain triangle list, three vertices to a face, and checked face by face
// before the whole surface is summed.
TEST(Shapes, FacesPointOutwardAndClosedShapesHaveNoGaps) {
    const Shape all[] = {Shape::Box,   Shape::Cylinder, Shape::Cone, Shape::Sphere,
                         Shape::Plane, Shape::Wedge,    Shape::Ring};
    // The first seven passes build the full meshes and the next seven the coarse ones: k = 9 gives
    // all[2], the cone, coarse.
    for (int k = 0; k < 2 * 7; ++k) {
        Shape shape = all[k % 7];
        bool coarse = k >= 7;
        SCOPED_TRACE(std::string(engine::shapeName(shape)) + (coarse ? " (coarse)" : ""));
        auto v = engine::render::buildShape(shape, coarse);
        ASSERT_FALSE(v.empty());
        ASSERT_EQ(v.size() % 3, 0u);
        glm::vec3 areaSum(0.0f);
        // The radius depends on the shape alone, so the coarse mesh has to fit inside the same
        // sphere as the full one.
        float radius = engine::render::boundingRadius(shape);
        glm::vec3 inside(0.0f);
        // The mean of a convex shape's vertices lies within it, so the outward check below need
        // not assume that the shape is centred on the origin.
        for (const auto& vertex : v) inside += vertex.position / static_cast<float>(v.size());
        for (size_t i = 0; i < v.size(); i += 3) {
            // The cross product is twice the triangle's area long, which is what weights areaSum.
            // A triangle with no area normalizes to NaN and fails the comparison below.
            glm::vec3 n =
                glm::cross(v[i + 1].position - v[i].position, v[i + 2].position - v[i].position);
            // The stored normal is the face's, and the winding agrees with it.
            EXPECT_GT(glm::dot(glm::normalize(n), v[i].normal), 0.999f);
            EXPECT_EQ(v[i].normal, v[i + 2].normal);
            areaSum += n;
            for (size_t corner = 0; corner < 3; ++corner)
                EXPECT_LE(glm::length(v[i + corner].position), radius);
            // Convex shapes: every face looks away from the centre.
            if (shape != Shape::Ring && shape != Shape::Plane) {
                glm::vec3 centroid = (v[i].position + v[i + 1].position + v[i + 2].position) / 3.0f;
                EXPECT_GT(glm::dot(centroid - inside, v[i].normal), 0.0f);
            }
        }
        // A closed surface's area-weighted normals cancel; the one-sided plane faces up.
        if (shape == Shape::Plane)
            EXPECT_GT(areaSum.y, 0.9f);
        else
            EXPECT_LT(glm::length(areaSum), 1e-3f);
    }
}

TEST(CameraMaths, ViewportFollowsTheWorldConvention) {
    auto world = rendertest::makeWorld();
    ASSERT_TRUE(world->loadSceneNow(world->content().indexOf("Empty")));
    engine::Object eye = world->createObject("eye");
    auto cam = eye.add<engine::Camera>();
    const float aspect = 16.0f / 9.0f;
    struct Case {
        glm::vec3 eulers;
        glm::vec3 point;
        int side;  // -1 left/below, 0 centre, 1 right/above
        int axis;  // 0 x, 1 y
    };
    // A yaw of 90 turns the view to +X and puts -Z on the right, so {10, 0, -3} lands right of
    // centre. A pitch of -30 looks up: 10 * tan(30) is 5.77, so that point is centred.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 10}, 0, 0},       {{0, 0, 0}, {3, 0, 10}, 1, 0},
        {{0, 0, 0}, {-3, 0, 10}, -1, 0},     {{0, 0, 0}, {0, 3, 10}, 1, 1},
        {{0, 90, 0}, {10, 0, 0}, 0, 0},      {{0, 90, 0}, {10, 0, -3}, 1, 0},
        {{-30, 0, 0}, {0, 5.77f, 10}, 0, 1},
    };
    for (const auto& c : cases) {
        eye.setEulerAngles(c.eulers);
        auto p = cam->worldToViewport(c.point, aspect);
        ASSERT_TRUE(p);
        // Viewport coordinates put the centre at 0.5 and grow right and up. Multiplying by side
        // below lets one comparison serve both directions: v = -0.2 with side -1 gives 0.2.
        float v = (*p)[c.axis] - 0.5f;
        if (c.side == 0)
            EXPECT_NEAR(v, 0.0f, 1e-3f) << c.point.x << "," << c.point.y << "," << c.point.z;
        else
            EXPECT_GT(v * static_cast<float>(c.side), 0.05f)
                << c.point.x << "," << c.point.y << "," << c.point.z;
    }
    // The last case left the eye pitched up, so it is levelled first. A point behind must give no
    // result, since dividing by its negative depth would mirror it into view.
    eye.setEulerAngles({0, 0, 0});
    EXPECT_FALSE(cam->worldToViewport({0, 0, -5}, aspect)) << "behind the camera";
}

TEST(TextLayout, AlignmentPlacesEachLineInTheRect) {
    engine::render::FontAtlas font;
    std::string error;
    ASSERT_TRUE(font.load(engine::render::FontAtlas::defaultRegular(),
                          engine::render::FontAtlas::defaultBold(), error))
        << error;
    // The rect spans x 100 to 700 and y 50 to 350, so LowerRight should end near (700, 350) and
    // MiddleCenter centre on (400, 200).
    const engine::UiRect rect{100, 50, 600, 300};
    const float line = 40;
    struct Case {
        engine::TextAlign align;
        float left, right, top, bottom;  // where the block must lie (inclusive), -1: anywhere
    };
    using A = engine::TextAlign;
    for (A align : {A::UpperLeft, A::MiddleCenter, A::LowerRight}) {
        auto quads = font.layout("Wide line\nab", false, line, rect, align);
        ASSERT_FALSE(quads.empty());
        float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
        for (const auto& q : quads) {
            minX = std::min(minX, q.p0.x);
            maxX = std::max(maxX, q.p1.x);
            minY = std::min(minY, q.p0.y);
            maxY = std::max(maxY, q.p1.y);
        }
        // Quad edges can stand off from the ink by the atlas padding, here turned from texels into
        // pixels, plus 2 pixels of slack. Vertical checks allow a further 12 pixels, as glyphs
        // need not fill the line height.
        const float pad =
            engine::render::FontAtlas::kPadding * font.pixelsPerTexel(line, false) + 2;
        if (align == A::UpperLeft) {
            EXPECT_NEAR(minX, rect.x, pad);
            EXPECT_NEAR(minY, rect.y, pad + line * 0.3f);
        } else if (align == A::LowerRight) {
            EXPECT_NEAR(maxX, rect.x + rect.w, pad);
            EXPECT_NEAR(maxY, rect.y + rect.h, pad + line * 0.3f);
        } else {
            EXPECT_NEAR((minX + maxX) * 0.5f, rect.centre().x, pad);
            EXPECT_NEAR((minY + maxY) * 0.5f, rect.centre().y, pad + line * 0.3f);
        }
        // The second line sits one line height below the first.
        float firstTop = quads.front().p0.y, lastTop = quads.back().p0.y;
        // This relies on quads coming in text order: the first is W and the last is b, both tall
        // letters, so their tops compare fairly.
        EXPECT_GT(lastTop - firstTop, line * 0.6f);
    }
    // With one fixed advance for all letters the two widths would be equal.
    EXPECT_GT(font.lineWidth("WWW", true, line), font.lineWidth("iii", true, line) * 1.5f);
    // C3 A9 gives 3 * 64 + 0x29 = 0xE9, and the three bytes after it give 0x20AC. FF can't start a
    // sequence, so it becomes one replacement character.
    EXPECT_EQ(engine::render::decodeUtf8("a\xC3\xA9\xE2\x82\xAC\xFF"),
              (std::vector<uint32_t>{'a', 0xE9, 0x20AC, 0xFFFD}));
}

TEST(RenderComponents, AnUnknownShapeOrClearIsALoadError) {
    auto world = rendertest::makeWorld();
    auto problems = world->validateScene(world->content().indexOf("BadShape"));
    // Joining the messages lets each be found whatever their order or number.
    std::string all;
    for (const auto& p : problems) all += p.text() + "\n";
    EXPECT_NE(all.find("shape 'pyramid' is not one of box"), std::string::npos) << all;
    EXPECT_NE(all.find("clear 'fog'"), std::string::npos) << all;
    // A valid scene must report nothing, which shows that the checks don't reject good values as
    // well.
    EXPECT_TRUE(world->validateScene(world->content().indexOf("BoxView")).empty());
}

}  // namespace
