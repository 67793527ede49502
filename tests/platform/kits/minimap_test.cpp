// The minimap through real frames: markers by position and heading, the rim, its shapes.
#include <gtest/gtest.h>

#include "support/KitsFixture.h"

namespace {

using namespace engine;
using namespace kitstest;

// The expected positions come from the scale: 300 units across 200 m is 1.5 units a metre, so 50 m
// lands at 75. They also count on the scene leaving the player at the origin, since the test turns
// the player but never moves it.
TEST_F(Kits, MinimapPlacesMarkersByPositionRelativeToThePlayerAndItsHeading) {
    load("Nav");
    Object player = world.find("Player");
    Object beacon = world.find("Beacon");
    auto& map = script<Minimap>("Minimap");
    frame();
    ASSERT_EQ(map.player(), player);
    Object icon = map.iconOf(beacon);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon.parent(), world.find("Minimap"));

    struct Case {
        float playerYaw;
        glm::vec3 beacon;
        glm::vec2 at;  // reference units from the minimap's centre: 300 wide, 100 m range
    };
    const Case cases[] = {
        {0, {50, 0, 0}, {75, 0}},      // right
        {0, {0, 0, 50}, {0, 75}},      // ahead is up
        {90, {0, 0, -50}, {75, 0}},    // facing +X, -Z is to the right
        {90, {50, 0, 0}, {0, 75}},     // facing +X, +X is ahead
        {0, {-400, 0, 0}, {-136, 0}},  // beyond the range: on the edge
    };
    // One icon is followed through the cases, so each frame must recompute its place from the
    // current heading and position. Turning the player by 90 makes +X the way ahead, so a beacon
    // at (50, 0, 0) goes from (75, 0) to (0, 75).
    for (const Case& c : cases) {
        player.setEulerAngles({0, c.playerYaw, 0});
        beacon.setPosition(c.beacon);
        frame();
        glm::vec2 at = icon.get<RectTransform>()->position;
        EXPECT_NEAR(at.x, c.at.x, 0.01f) << c.playerYaw << " " << c.beacon.x << "," << c.beacon.z;
        EXPECT_NEAR(at.y, c.at.y, 0.01f) << c.playerYaw << " " << c.beacon.x << "," << c.beacon.z;
        // The icon has to stay shown even in the last case, 400 m away: a marker beyond the range
        // is held at the edge, not hidden.
        EXPECT_TRUE(icon.activeSelf());
    }
    EXPECT_EQ(icon.get<Image>()->sprite.name, "marker");
}

TEST_F(Kits, MinimapCarriesOnAfterItsCanvasIsSwitchedOffAndOnAndHidesInactiveMarkers) {
    load("Nav");
    Object beacon = world.find("Beacon");
    Object canvas = world.find("Hud_nav_canvas");
    auto& map = script<Minimap>("Minimap");
    frame();
    // The beacon moves and the player goes away while the canvas is off, so the map can't have
    // followed either change as it happened. A single frame after both are back must bring the
    // icon to the new place: -50 m at 1.5 units a metre is -75.
    canvas.setActive(false);
    beacon.setPosition({-50, 0, 0});
    Object player = world.find("Player");
    player.setActive(false);
    frames(3);
    player.setActive(true);
    canvas.setActive(true);
    frame();
    Object icon = map.iconOf(beacon);
    ASSERT_TRUE(icon);
    EXPECT_NEAR(icon.get<RectTransform>()->position.x, -75.0f, 0.01f);
    EXPECT_TRUE(icon.activeInScene());

    beacon.setActive(false);
    frame();
    EXPECT_FALSE(icon.activeSelf()) << "an inactive object's marker is hidden";
    beacon.setActive(true);
    frame();
    EXPECT_TRUE(icon.activeSelf());
    // The icon handle is kept past the removal so that alive() can be asked of it afterwards.
    // Unlike the inactive beacon above, which only hides its icon and gets it back, a removed one
    // must lose the icon within two frames.
    world.remove(beacon);
    frames(2);
    EXPECT_FALSE(icon.alive()) << "a removed marker's icon goes too";
    // This covers the whole run, including the frames that had neither canvas nor player.
    EXPECT_TRUE(errors().empty());
}

TEST_F(Kits, ARoundMinimapPutsFarMarkersOnItsRimAsArrowsPointingTheWay) {
    load("NavRound");
    Object beacon = world.find("Beacon");
    auto& map = script<Minimap>("Minimap");
    frame();
    Object icon = map.iconOf(beacon);
    ASSERT_TRUE(icon);
    struct Case {
        glm::vec3 beacon;
        glm::vec2 at;  // 300 wide, 100 m range, marker 28: the rim is 136 from the centre
        float turn;    // counter-clockwise from up
        const char* sprite;
    };
    // At 45 degrees the rim point splits evenly between the axes: 136 / sqrt(2) is about 96.2 on
    // each. Clamping each axis by itself would give (136, 136) instead.
    const float d = 136.0f / std::sqrt(2.0f);
    const Case cases[] = {
        {{-400, 0, 0}, {-136, 0}, 90, "arrow"},
        {{300, 0, 300}, {d, d}, -45, "arrow"},  // a circle, not the square's corner
        {{0, 0, -150}, {0, -136}, 180, "arrow"},
        {{30, 0, 40}, {45, 60}, 0, "marker"},  // inside: the marker itself, upright
    };
    // The order matters a little: the inside case comes after three arrow cases on the same icon,
    // so it also shows that the sprite and the turn go back. There the beacon is 50 m away, and
    // (30, 40) m becomes (45, 60).
    for (const Case& c : cases) {
        beacon.setPosition(c.beacon);
        frame();
        SCOPED_TRACE(testing::Message() << c.beacon.x << "," << c.beacon.z);
        glm::vec2 at = icon.get<RectTransform>()->position;
        EXPECT_NEAR(at.x, c.at.x, 0.01f);
        EXPECT_NEAR(at.y, c.at.y, 0.01f);
        // The remainder compares angles modulo a full turn, so 315 passes for -45 and -180 for
        // 180.
        EXPECT_NEAR(std::remainder(icon.localEulerAngles().z - c.turn, 360.0f), 0.0f, 0.01f);
        EXPECT_EQ(icon.get<Image>()->sprite.name, c.sprite);
    }
}

TEST_F(Kits, MinimapFollowsTheOtherPlayerTagWhileThePlayerIsOff) {
    load("NavRound");
    auto& map = script<Minimap>("Minimap");
    Object player = world.find("Player");
    Object flyer = world.find("Flyer");
    // With the flyer off, the first frame has a single candidate to follow. Later both switches
    // are made before the next frame, so the map sees only the finished change.
    flyer.setActive(false);
    frame();
    EXPECT_EQ(map.player(), player);
    player.setActive(false);
    flyer.setActive(true);
    flyer.setPosition({-340, 40, 0});
    frame();
    EXPECT_EQ(map.player(), flyer);
    Object icon = map.iconOf(world.find("Beacon"));
    ASSERT_TRUE(icon);
    EXPECT_TRUE(icon.activeSelf()) << "markers stay on the map in the air";
    // The test never moves the beacon, so this rests on the scene having it at x = -400: 60 m from
    // the flyer at -340, times 1.5 units, is 90, well inside the rim at 136.
    EXPECT_NEAR(icon.get<RectTransform>()->position.x, -90.0f, 0.01f);  // 60 m to the left
    flyer.setActive(false);
    player.setActive(true);
    frame();
    EXPECT_EQ(map.player(), player);
    EXPECT_TRUE(errors().empty());
}

TEST_F(Kits, MinimapDrawsShapesAsBandsCutToItsCircle) {
    load("NavRound");
    auto& map = script<Minimap>("Minimap");
    // The bands are measured from the player, so the flyer must not be the one the map follows.
    world.find("Flyer").setActive(false);
    frame();
    struct Case {
        const char* shape;
        bool shown;
        glm::vec2 at, size;  // reference units; 1.5 a metre
        float turn;
    };
    // A street that passes the player at distance d is cut to the chord of the 100 m circle, 2 *
    // sqrt(100² - d²) long. At 50 m that is about 173.2 m, or 259.8 units; at 30 m it is about
    // 190.8 m, or 286.2 units. The cut uses the full range, not the 136 unit rim that markers stop
    // at.
    const float ns = 2.0f * std::sqrt(100.0f * 100.0f - 50.0f * 50.0f) * 1.5f;
    const float ew = 2.0f * std::sqrt(100.0f * 100.0f - 30.0f * 30.0f) * 1.5f;
    const Case cases[] = {
        {"StreetNS", true, {75, 0}, {15, ns}, 0},
        {"StreetEW", true, {0, -45}, {15, ew}, -90},
        {"FarStreet", false, {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        Object icon = map.iconOfShape(world.find(c.shape));
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon.parent(), world.find("Streets"));
        EXPECT_EQ(icon.activeSelf(), c.shown);
        // A street outside the circle still has an icon, only switched off; its place and size are
        // not checked.
        if (!c.shown) continue;
        auto rt = icon.get<RectTransform>();
        EXPECT_NEAR(rt->position.x, c.at.x, 0.01f);
        EXPECT_NEAR(rt->position.y, c.at.y, 0.01f);
        EXPECT_NEAR(rt->size.x, c.size.x, 0.01f);
        EXPECT_NEAR(rt->size.y, c.size.y, 0.05f);
        EXPECT_NEAR(std::remainder(icon.localEulerAngles().z - c.turn, 360.0f), 0.0f, 0.01f);
    }
    // Facing east turns the map: the north-south street 50 m ahead runs across it.
    world.find("Player").setEulerAngles({0, 90, 0});
    frame();
    Object icon = map.iconOfShape(world.find("StreetNS"));
    EXPECT_NEAR(icon.get<RectTransform>()->position.x, 0.0f, 0.01f);
    EXPECT_NEAR(icon.get<RectTransform>()->position.y, 75.0f, 0.01f);
    // A band looks the same after half a turn, so 90 and -90 are both right; the remainder by 180
    // and the absolute value accept either.
    EXPECT_NEAR(std::abs(std::remainder(icon.localEulerAngles().z, 180.0f)), 90.0f, 0.01f);
}

}  // namespace
