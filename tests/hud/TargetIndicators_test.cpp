// Targets on the minimap and on the HUD in the shipped City: opponents and the landing zone
// in the helicopter mode, thief cars in the chase; in view a frame over the target (with a
// thief's health), out of view a plate at the screen's edge, each with its distance; a target
// done (shot down, busted, landed on) leaves both.
#include "hud/TargetIndicators.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "content/RealCity.h"
#include "platform/kits/nav.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace {

using contenttest::RealCity;
using ::testing::IsEmpty;

engine::Object markOf(engine::Object target) {
    for (int i = 0; i < target.childCount(); ++i)
        if (target.child(i).get<game::TargetMarker>()) return target.child(i);
    return {};
}

struct Hud {
    RealCity& city;
    game::TargetIndicators& indicators() {
        return *city.object("TargetIndicators").get<game::TargetIndicators>();
    }
    engine::Minimap& map() { return *city.object("Hud_nav_System").get<engine::Minimap>(); }
    // Both marks of the target marked on `mark` are shown (or both hidden).
    void expectMarks(engine::Object mark, bool shown, engine::Object player) {
        SCOPED_TRACE(mark.alive() ? mark.parent().name() : "?");
        engine::Object indicator = indicators().indicatorOf(mark);
        engine::Object icon = map().iconOf(mark);
        if (!shown) {
            EXPECT_FALSE(indicator && indicator.activeInScene());
            EXPECT_FALSE(icon && icon.activeInScene());
            return;
        }
        ASSERT_TRUE(indicator);
        EXPECT_TRUE(indicator.activeInScene());
        ASSERT_TRUE(icon);
        EXPECT_TRUE(icon.activeInScene());
        float metres = glm::distance(mark.position(), player.position());
        EXPECT_EQ(indicators().distanceOf(mark), game::TargetIndicators::distanceText(metres));
        // Wherever it sits, the indicator is on the screen.
        auto rect = city.world().subsystem<engine::UiSystem>()->rectOf(indicator);
        ASSERT_TRUE(rect);
        glm::vec2 c = rect->centre();
        EXPECT_GE(c.x, 0);
        EXPECT_LE(c.x, 1920);
        EXPECT_GE(c.y, 0);
        EXPECT_LE(c.y, 1080);
    }
};

TEST(TargetIndicatorsTest, OpponentsAndTheLandingZoneAreMarkedUntilDone) {
    RealCity city({{"Mode", 2}, {"Levels", 2}, {"heli_cars", 0}});
    ASSERT_TRUE(city.loaded());
    city.seconds(3.5);
    engine::Object heli = city.object("Heli0");
    ASSERT_TRUE(heli.activeInScene());
    Hud hud{city};

    auto opponents = city.world().findAllWithTag("aiheli");
    ASSERT_GE(opponents.size(), 4u);
    for (engine::Object hull : opponents) hud.expectMarks(markOf(hull.parent()), true, heli);
    engine::Object zone = city.world().find("Picking");
    ASSERT_TRUE(zone.activeInScene());
    engine::Object pad = markOf(zone);
    hud.expectMarks(pad, true, heli);

    // Plates at the edge never lie on one another, however close their directions.
    auto* ui = city.world().subsystem<engine::UiSystem>();
    std::vector<engine::UiRect> plates;
    for (engine::Object hull : opponents) {
        engine::Object mark = markOf(hull.parent());
        if (!hud.indicators().atEdge(mark)) continue;
        auto r = ui->rectOf(hud.indicators().indicatorOf(mark).child(1));
        ASSERT_TRUE(r);
        for (const engine::UiRect& o : plates)
            EXPECT_TRUE(r->x + r->w <= o.x || o.x + o.w <= r->x || r->y + r->h <= o.y ||
                        o.y + o.h <= r->y)
                << "two plates overlap";
        plates.push_back(*r);
    }
    EXPECT_GE(plates.size(), 2u) << "opponents out of view at the start";

    // An opponent shot down (its explosion comes on) leaves the map and the HUD; the others stay.
    engine::Object downed = opponents[0].parent();
    ASSERT_EQ(downed.child(4).name(), "Explosion");
    downed.child(4).setActive(true);
    city.frames(2);
    hud.expectMarks(markOf(downed), false, heli);
    hud.expectMarks(markOf(opponents[1].parent()), true, heli);
    // A used landing zone goes as well.
    zone.setActive(false);
    city.frames(2);
    hud.expectMarks(pad, false, heli);

    // Frozen (paused), no indicator shows.
    city.run("call Uicontrol.Pause_Button");
    city.frames(2);
    EXPECT_FALSE(hud.indicators().indicatorOf(markOf(opponents[1].parent())).activeInScene());
    EXPECT_THAT(city.errors(), IsEmpty());
}

TEST(TargetIndicatorsTest, AThiefInViewShowsItsHealthOverItAndOneBehindSitsAtTheEdge) {
    RealCity city({{"Mode", 3}, {"Levels", 3}, {"chase_cars", 0}});
    ASSERT_TRUE(city.loaded());
    city.frames(2);
    city.startChase();
    city.seconds(1);
    auto& gc = city.gc();
    engine::Object car = gc.chasecarController[0];
    ASSERT_TRUE(car.activeInScene());
    Hud hud{city};
    auto thieves = city.world().findAllWithTag("theif_car");
    ASSERT_FALSE(thieves.empty());
    for (engine::Object thief : thieves) hud.expectMarks(markOf(thief.child(8)), true, car);

    // Park the chase car 25 m behind the first thief, facing it: that thief is in view, with a
    // frame and its health; turned about, the thief is behind the camera and sits at the edge.
    engine::Object thief = thieves[0];
    engine::Object mark = markOf(thief.child(8));
    auto park = [&](float yaw) {
        glm::vec3 back = thief.position() - thief.forward() * 25.0f;
        car.setPosition(back + glm::vec3(0, 0.3f, 0));
        car.setRotation(thief.rotation() * glm::angleAxis(glm::radians(yaw), glm::vec3(0, 1, 0)));
        city.seconds(1.5);
    };
    park(0);
    EXPECT_FALSE(hud.indicators().atEdge(mark));
    engine::Object indicator = hud.indicators().indicatorOf(mark);
    engine::Object fill = indicator.child(5);
    ASSERT_EQ(fill.name(), "BarFill");
    EXPECT_TRUE(fill.activeInScene());
    auto bar = mark.get<game::TargetMarker>()->healthBar;
    ASSERT_TRUE(bar);
    bar->fillAmount = 0.2f;
    city.frames(1);
    EXPECT_FLOAT_EQ(fill.get<engine::Image>()->fillAmount, 0.2f);

    park(180);
    EXPECT_TRUE(hud.indicators().atEdge(mark));
    EXPECT_FALSE(fill.activeSelf());
    hud.expectMarks(mark, true, car);
    // Behind the car: the plate goes to a side, clear of the controls and the speedometer,
    // at every screen shape.
    auto* ui = city.world().subsystem<engine::UiSystem>();
    const glm::ivec2 screens[] = {{1280, 720}, {2400, 1080}, {1080, 2400}};
    for (glm::ivec2 screen : screens) {
        SCOPED_TRACE(testing::Message() << screen.x << "x" << screen.y);
        ui->setScreenSize(screen.x, screen.y);
        city.frames(2);
        ASSERT_TRUE(hud.indicators().atEdge(mark));
        auto plate = ui->rectOf(indicator.child(1));
        ASSERT_EQ(indicator.child(1).name(), "Plate");
        ASSERT_TRUE(plate);
        for (const char* control : {"Accelerate", "Brake", "Handbrake", "Left", "Right",
                                    "Speedometer", "Hud_nav_System", "PauseButton"}) {
            auto r = ui->rectOf(city.object(control));
            ASSERT_TRUE(r) << control;
            bool apart = plate->x + plate->w <= r->x || r->x + r->w <= plate->x ||
                         plate->y + plate->h <= r->y || r->y + r->h <= plate->y;
            EXPECT_TRUE(apart) << "plate over " << control;
        }
    }
    ui->setScreenSize(1920, 1080);

    // Busted: the shell goes, and both marks with it.
    thief.child(8).setActive(false);
    city.frames(2);
    hud.expectMarks(mark, false, car);
    EXPECT_THAT(city.errors(), IsEmpty());
}

TEST(TargetIndicatorsTest, DistancesReadInMetresThenKilometres) {
    struct Case {
        float metres;
        const char* text;
    };
    for (const Case& c : {Case{0.4f, "0 m"}, Case{84.4f, "84 m"}, Case{999.4f, "999 m"},
                          Case{999.6f, "1.0 km"}, Case{1260.0f, "1.3 km"}})
        EXPECT_EQ(game::TargetIndicators::distanceText(c.metres), c.text) << c.metres;
}

}  // namespace
