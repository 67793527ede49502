// Finding the way in the shipped City: the minimap's checkpoint markers, streets and water,
// on the road and in the air, and the HUD's pointer to the nearest checkpoint left.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "content/RealCity.h"
#include "hud/CheckpointPointer.h"
#include "platform/kits.h"
#include "platform/kits/nav.h"
#include "platform/ui.h"

namespace {

using contenttest::RealCity;
using ::testing::IsEmpty;

constexpr float kMapRadius = 140.0f;  // reference units: the map is 280 across

engine::Object nearest(engine::World& w, engine::Object from) {
    engine::Object best;
    float d = 0;
    for (engine::Object c : w.findAllWithTag("checkpoint")) {
        float here = glm::distance(c.position(), from.position());
        if (!best || here < d) best = c, d = here;
    }
    return best;
}

// Every checkpoint left shows on the map, inside its circle; the pointer names the nearest.
void expectNavigation(RealCity& city, engine::Object vehicle, const char* where) {
    SCOPED_TRACE(where);
    auto& map = *city.object("Hud_nav_System").get<engine::Minimap>();
    EXPECT_EQ(map.player(), vehicle);
    auto checkpoints = city.world().findAllWithTag("checkpoint");
    ASSERT_FALSE(checkpoints.empty());
    for (engine::Object c : checkpoints) {
        engine::Object icon = map.iconOf(c);
        ASSERT_TRUE(icon) << c.name();
        EXPECT_TRUE(icon.activeInScene()) << c.name();
        EXPECT_LE(glm::length(icon.get<engine::RectTransform>()->position), kMapRadius);
    }
    auto& pointer = *city.object("CheckpointPointer").get<game::CheckpointPointer>();
    EXPECT_EQ(pointer.target(), nearest(city.world(), vehicle));
    EXPECT_TRUE(pointer.arrow.activeInScene());
    EXPECT_THAT(pointer.distanceText->text, ::testing::EndsWith(" m"));

    int streets = 0;
    engine::Object layer = map.shapeLayer;
    for (int i = 0; i < layer.childCount(); ++i) {
        engine::Object band = layer.child(i);
        if (!band.activeSelf()) continue;
        ++streets;
        // Both ends of the band's centre line lie inside the circle.
        auto rt = band.get<engine::RectTransform>();
        float turn = glm::radians(band.localEulerAngles().z);
        glm::vec2 along{-std::sin(turn), std::cos(turn)};
        for (float end : {-0.5f, 0.5f})
            EXPECT_LE(glm::length(rt->position + along * rt->size.y * end), kMapRadius + 0.5f)
                << band.name();
    }
    EXPECT_GE(streets, 4) << "the streets round the vehicle are drawn";
}

TEST(CityNavigationTest, MarkersStreetsAndThePointerStayOnTheRoadAndInTheAir) {
    RealCity city({{"Mode", 1}, {"Levels", 5}, {"aero_cars", 0}});
    ASSERT_TRUE(city.loaded());
    city.frames(2);
    auto& gc = city.gc();
    expectNavigation(city, gc.Roadcars[0], "on the road");

    city.run("call GameControl.FlyingButton");
    // Mid-conversion neither vehicle is active: the map and the pointer keep their reading
    // from where the car turned into the flying car, frame after frame.
    auto& map = *city.object("Hud_nav_System").get<engine::Minimap>();
    auto& pointer = *city.object("CheckpointPointer").get<game::CheckpointPointer>();
    for (int frame = 0; frame < 80; ++frame) {
        city.frames(1);
        if (gc.flying[0].activeInScene()) break;
        SCOPED_TRACE(frame);
        ASSERT_FALSE(gc.Roadcars[0].activeInScene());
        EXPECT_EQ(map.player(), gc.Roadcars[0]);
        engine::Object icon = map.iconOf(nearest(city.world(), gc.Roadcars[0]));
        ASSERT_TRUE(icon);
        EXPECT_TRUE(icon.activeInScene());
        EXPECT_TRUE(pointer.arrow.activeInScene());
        EXPECT_THAT(pointer.distanceText->text, ::testing::EndsWith(" m"));
    }
    city.seconds(1.7);
    ASSERT_TRUE(gc.flying[0].activeInScene());
    expectNavigation(city, gc.flying[0], "in the air");

    // Climb and turn: the pointer turns so that its up points at the checkpoint.
    gc.flying[0].setEulerAngles({0, 123, 0});
    city.frames(1);
    glm::vec3 to = pointer.target().position() - gc.flying[0].position();
    glm::vec3 ahead = gc.flying[0].forward();
    float bearing = glm::degrees(std::atan2(to.x, to.z) - std::atan2(ahead.x, ahead.z));
    EXPECT_NEAR(std::remainder(pointer.arrow.localEulerAngles().z + bearing, 360.0f), 0.0f, 0.5f);

    city.run("call GameControl.RoadButton");
    city.seconds(2.2);
    expectNavigation(city, gc.Roadcars[0], "back on the road");
    EXPECT_THAT(city.errors(), IsEmpty());
}

// The pointer panel beside the clock is part of the checkpoint counter: on screen in the
// checkpoint mode, off in the helicopter fight and in the chase, where it would stand empty.
TEST(CityNavigationTest, ThePointerPanelShowsOnlyInTheCheckpointMode) {
    struct Case {
        int mode;
        const char* vehicleKey;
        bool shown;
    };
    for (const Case& c :
         {Case{1, "aero_cars", true}, Case{2, "heli_cars", false}, Case{3, "chase_cars", false}}) {
        SCOPED_TRACE(c.mode);
        RealCity city({{"Mode", c.mode}, {"Levels", 4}, {c.vehicleKey, 0}});
        ASSERT_TRUE(city.loaded());
        city.frames(2);
        if (c.mode == 3) {
            city.seconds(4.5);
            city.run("tap typingTxt.okBtn_mode3");
            city.frames(2);
            ASSERT_TRUE(city.object("ClockPanel").activeInScene()) << "the play HUD is up";
        }
        EXPECT_EQ(city.object("CheckpointPointer").activeInScene(), c.shown);
        EXPECT_EQ(city.object("aeroIcon").activeInScene(), c.shown);
        EXPECT_THAT(city.errors(), IsEmpty());
    }
}

TEST(CityNavigationTest, ThePointerHidesOnceNoCheckpointIsLeft) {
    RealCity city({{"Mode", 1}, {"Levels", 0}, {"aero_cars", 0}});
    ASSERT_TRUE(city.loaded());
    city.frames(2);
    auto& pointer = *city.object("CheckpointPointer").get<game::CheckpointPointer>();
    ASSERT_TRUE(pointer.arrow.activeSelf());
    for (engine::Object c : city.world().findAllWithTag("checkpoint")) c.setActive(false);
    city.frames(2);
    EXPECT_TRUE(city.object("CheckpointPointer").activeInScene());
    EXPECT_FALSE(pointer.arrow.activeSelf());
    EXPECT_EQ(pointer.distanceText->text, "");
}

TEST(CityNavigationTest, OnOpenRoadTheRoadCameraKeepsItsFullDistance) {
    RealCity city({{"Mode", 1}, {"Levels", 0}, {"aero_cars", 0}});
    ASSERT_TRUE(city.loaded());
    city.frames(30);
    engine::Object car = city.gc().Roadcars[0];
    engine::Object cam = city.object("RoadCamera");
    auto& rig = *cam.get<engine::CarCamera>();
    glm::vec3 d = cam.position() - car.position();
    EXPECT_NEAR(glm::length(glm::vec2(d.x, d.z)), rig.distance, 0.5f)
        << "not pulled in by the road";
}

}  // namespace
