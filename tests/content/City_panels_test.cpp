// The shipped City's end and pause panels: on top of everything of play, clear of the
// rectangle advertisement at every screen shape, and saying why a level ended.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "content/RealCity.h"
#include "platform/ui.h"

namespace {

using contenttest::RealCity;
using ::testing::IsEmpty;

// Two rectangles overlap when their spans cross on both axes. The comparisons are strict, so
// rectangles that only share an edge count as apart: with a spanning x 0 to 600 and b starting at
// x 600, b.x < a.x + a.w reads 600 < 600 and fails.
bool overlap(const engine::UiRect& a, const engine::UiRect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

TEST(CityPanelsTest, TheWinPanelHidesTheCheckpointMessageUnderIt) {
    RealCity city({{"Mode", 1}, {"Levels", 0}, {"aero_cars", 0}});
    ASSERT_TRUE(city.loaded());
    city.frames(1);
    city.run("axis Vertical 1");
    // Taken before the drive starts, so the same message object can be watched through play and
    // again under the panel.
    engine::Object message = city.hud().messages[0];
    bool seen = false;
    // Stops at the first frame that shows the win panel, or gives up after 3600 frames, a minute
    // at 60 frames a second, so a car that never finishes fails the assertion below instead of
    // hanging the run.
    for (int i = 0; i < 60 * 60 && !city.hud().gamecompletepanel.activeInScene(); ++i) {
        city.frames(1);
        // Once set, this stays set. The message has to be gone by the end, so without this record
        // a message that never appeared at all would satisfy the last check just as well.
        seen = seen || message.activeInScene();
    }
    ASSERT_TRUE(city.hud().gamecompletepanel.activeInScene());
    EXPECT_TRUE(seen) << "the message showed during play";
    EXPECT_FALSE(message.activeInScene()) << "the last checkpoint's message is under the panel";
    EXPECT_THAT(city.errors(), IsEmpty());
}

TEST(CityPanelsTest, PausingHidesTheCheckpointMessage) {
    RealCity city({{"Mode", 1}, {"Levels", 0}});
    ASSERT_TRUE(city.loaded());
    city.frames(1);
    engine::Object message = city.hud().messages[0];
    // Switched on by hand, so the test needs no drive to a checkpoint: all that matters is that
    // the pause turns off a message that was showing.
    message.setActive(true);
    city.run("call Uicontrol.Pause_Button");
    EXPECT_FALSE(message.activeInScene());
}

// The rectangle advertisement is 600 x 500 reference units at the top left of the screen.
TEST(CityPanelsTest, NoPanelLiesUnderTheRectangleAdvertisementAtAnyScreenShape) {
    RealCity city({{"Mode", 1}, {"Levels", 0}});
    ASSERT_TRUE(city.loaded());
    city.frames(1);
    auto& hud = city.hud();
    auto* ui = city.world().subsystem<engine::UiSystem>();
    // From 4:3 (1440 x 1080, about 1.33) through 16:9 (about 1.78) to long phones (2400 x 1080,
    // about 2.22). The advertisement takes its largest share of the width on the narrowest of
    // them.
    const glm::ivec2 screens[] = {
        {1280, 720}, {1920, 1080}, {2400, 1080}, {1440, 1080}, {2340, 1080}};
    for (engine::Object panel :
         {hud.pausepanel, hud.pause2pennel, hud.pause3pennel, hud.gamecompletepanel,
          hud.gameoverpanel, hud.timecompletepanel, hud.rateuspanel}) {
        // Panels are shown directly, one at a time, and hidden again after the last screen shape,
        // so no level has to be won or lost to measure them.
        panel.setActive(true);
        for (glm::ivec2 screen : screens) {
            ui->setScreenSize(screen.x, screen.y);
            // The new size gets a frame before the scale and the rectangles are read, so both
            // belong to the same screen shape.
            city.frames(1);
            const float s = ui->scale();
            // Converts the advertisement from reference units to screen pixels, the space rectOf
            // is compared in. At a scale of 0.5, for example, it would cover 300 x 250 pixels from
            // the top left corner.
            const engine::UiRect ad{0, 0, 600 * s, 500 * s};
            // The first child is the part that gets measured, so a panel must keep its window in
            // that place.
            engine::Object window = panel.child(0);
            auto r = ui->rectOf(window);
            // Ends the test here if the window has no rectangle, because the checks below
            // dereference it.
            ASSERT_TRUE(r) << panel.name();
            EXPECT_FALSE(overlap(*r, ad)) << panel.name() << " at " << screen.x << "x" << screen.y;
            // Clearing the advertisement pushes a window to the right, so its right edge is held
            // inside the screen too.
            EXPECT_LE(r->x + r->w, static_cast<float>(screen.x)) << panel.name() << " on screen";
        }
        panel.setActive(false);
    }
}

TEST(CityPanelsTest, ThePausePanelLightsTheSteeringInUse) {
    struct Case {
        const char* choose;  // the pause panel's button that picks it
        int lit;             // buttons, wheel, tilt
    };
    const Case cases[] = {{"Arrow_Button", 0}, {"Steering_Button", 1}, {"Tile_Button", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choose);
        // A fresh city for each case, so a choice made in one cannot carry over to the next.
        RealCity city({{"Mode", 1}, {"Levels", 0}});
        ASSERT_TRUE(city.loaded());
        city.frames(1);
        city.run("call Uicontrol.Pause_Button");
        city.run(std::string("call Uicontrol.") + c.choose);
        // Pauses a second time after choosing, so the colours checked are those the panel shows
        // for a choice already made.
        city.run("call Uicontrol.Pause_Button");
        auto& choices = city.hud().steeringchoices;
        // The loop below indexes three choices, so any other count ends the test here.
        ASSERT_EQ(choices.size(), 3);
        // Each choice is its own labelled icon.
        const char* icons[] = {"steer_buttons", "steer_wheel", "steer_tilt"};
        const char* captions[] = {"BUTTONS", "WHEEL", "TILT"};
        for (int i = 0; i < 3; ++i) {
            const glm::vec4 colour = choices[i]->colour;
            // Lit means strong red with little blue; white has blue at 1 and counts as unlit.
            // Comparing with i == c.lit tests both directions: for Steering_Button, choice 1 must
            // be lit while 0 and 2 must not be.
            EXPECT_EQ(colour.r > 0.9f && colour.b < 0.2f, i == c.lit) << "choice " << i;
            engine::Object button = choices[i].object();
            // Checked before the children are used: child 0 must be the icon and child 1 the
            // caption.
            ASSERT_EQ(button.childCount(), 2) << "choice " << i;
            EXPECT_EQ(button.child(0).get<engine::Image>()->sprite.name, icons[i]);
            EXPECT_EQ(button.child(1).get<engine::Text>()->text, captions[i]);
            EXPECT_TRUE(button.child(0).activeInScene()) << "choice " << i;
        }
    }
}

// Every thief's health bar, all thirteen in the city at once, sits in the row under the goal
// counter: on screen and clear of the minimap, the counter and each other at every shape.
TEST(CityPanelsTest, TheThievesRowIsClearOfTheMinimapAtAnyScreenShape) {
    RealCity city({{"Mode", 3}, {"Levels", 19}, {"chase_cars", 0}});
    ASSERT_TRUE(city.loaded());
    city.startChase();
    city.frames(1);
    auto* ui = city.world().subsystem<engine::UiSystem>();
    ASSERT_EQ(city.gc().theif_cars.size(), 13u);
    for (engine::Object car : city.gc().theif_cars) car.setActive(true);
    // The bars draw before the HUD canvas, so its fade, briefing and panels go over them.
    const int hudOrder = city.object("RoadCanvas").get<engine::Canvas>()->sortOrder;
    for (engine::Object car : city.gc().theif_cars)
        EXPECT_LT(car.child(6).get<engine::Canvas>()->sortOrder, hudOrder) << car.name();
    const glm::ivec2 screens[] = {{1280, 720}, {1920, 1080}, {2400, 1080}, {1440, 1080}};
    for (glm::ivec2 screen : screens) {
        SCOPED_TRACE(testing::Message() << screen.x << "x" << screen.y);
        ui->setScreenSize(screen.x, screen.y);
        city.frames(1);
        auto minimap = ui->rectOf(city.object("Hud_nav_System"));
        auto counter = ui->rectOf(city.object("chase_carDestroyIcon"));
        auto label = ui->rectOf(city.object("ThievesLabel"));
        ASSERT_TRUE(minimap && counter && label);
        EXPECT_FALSE(overlap(*label, *counter)) << "the row's label under the goal counter";
        std::vector<engine::UiRect> bars;
        for (engine::Object car : city.gc().theif_cars) {
            // The slot's card, which holds its icon and bar.
            engine::Object back = car.child(6).child(0);
            ASSERT_EQ(car.child(6).name() + "/" + back.name(), "HealthBar/Card");
            auto r = ui->rectOf(back);
            ASSERT_TRUE(r) << car.name();
            EXPECT_GE(r->x, 0.0f) << car.name();
            EXPECT_LE(r->x + r->w, static_cast<float>(screen.x)) << car.name();
            EXPECT_FALSE(overlap(*r, *minimap)) << car.name() << " under the minimap";
            EXPECT_FALSE(overlap(*r, *counter)) << car.name() << " under the goal counter";
            EXPECT_FALSE(overlap(*r, *label)) << car.name() << " under the row's label";
            for (const engine::UiRect& other : bars)
                EXPECT_FALSE(overlap(*r, other)) << car.name() << " on another bar";
            bars.push_back(*r);
        }
    }
}

}  // namespace

namespace {

// The rate-us panel's RATE US sits over the win panel's NEXT: a double tap on it opens the
// store once and leaves the level where it is, in one frame or across a few.
TEST(CityPanelsTest, ADoubleTapOnRateOpensTheStoreAndStartsNoLevel) {
    for (int framesBetween : {0, 4}) {
        SCOPED_TRACE(framesBetween);
        RealCity city({{"Mode", 1}, {"Levels", 1}, {"aero_cars", 0}});
        ASSERT_TRUE(city.loaded());
        city.frames(1);
        city.run("call Uicontrol.Game_Complete_panel");
        city.frames(1);
        ASSERT_TRUE(city.hud().rateuspanel.activeInScene());
        auto* ui = city.world().subsystem<engine::UiSystem>();
        glm::vec2 at = ui->rectOf(city.world().find("Rate")).value().centre();
        size_t scenes = city.records("scene").size();
        ui->pointerDown(1, at.x, at.y);
        ui->pointerUp(1, at.x, at.y);
        if (framesBetween > 0) city.frames(framesBetween);
        ui->pointerDown(2, at.x, at.y);
        ui->pointerUp(2, at.x, at.y);
        city.frames(3);
        EXPECT_FALSE(city.hud().rateuspanel.activeInScene());
        EXPECT_EQ(city.records("url").size(), 1u);
        EXPECT_EQ(city.records("scene").size(), scenes) << "the next level started";
        EXPECT_TRUE(city.hud().gamecompletepanel.activeInScene());
    }
}

}  // namespace
