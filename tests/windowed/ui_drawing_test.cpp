// The UI in a real window: text lands in its widget, the mouse reaches the front-most widget
// through the window's own pointer path, and the ad simulator's overlays take presses first.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/render.h"
#include "platform/ui.h"
#include "platform/window.h"
#include "windowed/support.h"

namespace {

using rendertest::Frame;
using rendertest::Session;

bool whiteish(glm::ivec3 c) {
    return c.r > 215 && c.g > 215 && c.b > 215;
}

TEST(UiDrawing, ButtonTextIsDrawnInsideItsRect) {
    REQUIRE_DISPLAY();
    Session s("Hud");
    s.frames(2);
    auto* ui = s.world().subsystem<engine::UiSystem>();
    auto rect = ui->rectOf(s.world().find("PlayButton"));
    ASSERT_TRUE(rect);
    Frame f = s.read();
    int inside = 0, outside = 0;
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            if (!whiteish(f.at(x, y))) continue;
            if (rect->contains({static_cast<float>(x), static_cast<float>(y)}))
                ++inside;
            else
                ++outside;
        }
    // "PLAY" at 90 reference units on a 1280 x 720 screen covers thousands of pixels.
    EXPECT_GT(inside, 1500);
    EXPECT_EQ(outside, 0);
    // And it sits on the button's own blue, not over the dark backdrop.
    glm::ivec3 corner = f.at(static_cast<int>(rect->x + 12), static_cast<int>(rect->centre().y));
    EXPECT_GT(corner.b, corner.r + 40);
}

TEST(UiDrawing, FillAmountShowsOnlyThePartItSays) {
    REQUIRE_DISPLAY();
    Session s("Empty");
    auto& w = s.world();
    engine::Object canvas = w.createObject("canvas");
    canvas.add<engine::Canvas>();
    engine::Object gauge = w.createObject("gauge", canvas);
    auto rt = gauge.add<engine::RectTransform>();
    rt->size = {600, 600};
    auto img = gauge.add<engine::Image>();
    img->colour = {1, 0, 0, 1};
    struct Case {
        const char* what;
        engine::FillMethod method;
        int origin;
        float amount;
        glm::vec2 filled, empty;  // points in the gauge, 0..1 from its top-left
    };
    using F = engine::FillMethod;
    const Case cases[] = {
        {"half from the left", F::Horizontal, 0, 0.5f, {0.25f, 0.5f}, {0.75f, 0.5f}},
        {"half from the right", F::Horizontal, 1, 0.5f, {0.75f, 0.5f}, {0.25f, 0.5f}},
        {"a third from the bottom", F::Vertical, 0, 0.33f, {0.5f, 0.85f}, {0.5f, 0.3f}},
        {"a quarter clockwise from the top",
         F::Radial360,
         2,
         0.25f,
         {0.75f, 0.25f},
         {0.25f, 0.25f}},
        {"a quarter anticlockwise from the top",
         F::Radial360,
         2,
         -0.25f,
         {0.25f, 0.25f},
         {0.75f, 0.25f}},
    };
    auto* ui = w.subsystem<engine::UiSystem>();
    for (const auto& c : cases) {
        img->fillMethod = c.method;
        img->fillOrigin = c.origin;
        img->fillAmount = std::abs(c.amount);
        img->fillClockwise = c.amount > 0;
        s.frames(1);
        auto r = ui->rectOf(gauge);
        ASSERT_TRUE(r);
        Frame f = s.read();
        auto at = [&](glm::vec2 p) {
            return f.at(static_cast<int>(r->x + p.x * r->w), static_cast<int>(r->y + p.y * r->h));
        };
        EXPECT_TRUE(rendertest::dominant(at(c.filled), 0, 100)) << c.what;
        EXPECT_FALSE(rendertest::dominant(at(c.empty), 0, 100)) << c.what;
    }
}

// The window's mouse path: cursor and button events as GLFW would deliver them.
void click(Session& s, glm::vec2 at) {
    s.windowed().window().injectCursor(at);
    s.windowed().window().injectMouseButton(true);
    s.frames(1);
    s.windowed().window().injectMouseButton(false);
    s.frames(1);
}

TEST(UiInput, MouseTapReachesTheButtonAndNotTheJoystickUnderIt) {
    REQUIRE_DISPLAY();
    Session s("Tap");
    s.frames(1);
    auto* ui = s.world().subsystem<engine::UiSystem>();
    auto recorder = s.world().find("Game").get<rendertest::TapRecorder>();
    auto stick = s.world().find("Stick").get<engine::Joystick>();
    auto button = ui->rectOf(s.world().find("TapButton"));
    auto base = ui->rectOf(s.world().find("Stick"));
    ASSERT_TRUE(button && base);

    click(s, button->centre());
    EXPECT_EQ(recorder->taps, 1);
    EXPECT_FALSE(stick->held());

    // Pressing the stick beside the button is the stick's: it deflects, no tap.
    s.windowed().window().injectCursor({base->x + base->w * 0.15f, base->centre().y});
    s.windowed().window().injectMouseButton(true);
    s.frames(2);
    EXPECT_TRUE(stick->held());
    EXPECT_LT(s.world().input().axis("Horizontal"), -0.3f);
    s.windowed().window().injectMouseButton(false);
    s.frames(1);
    EXPECT_FALSE(stick->held());
    EXPECT_EQ(recorder->taps, 1);
}

TEST(UiInput, RewardedVideoClosedEarlyEndsNotCompletedAndBlocksWidgets) {
    REQUIRE_DISPLAY();
    Session s("Tap");
    s.frames(1);
    auto recorder = s.world().find("Game").get<rendertest::TapRecorder>();
    auto* ui = s.world().subsystem<engine::UiSystem>();
    auto button = ui->rectOf(s.world().find("TapButton"));
    ASSERT_TRUE(button);
    int calls = 0;
    bool completed = true;
    s.world().ads().showBanner(static_cast<int>(engine::BannerPosition::TopRight));
    s.world().ads().showRewarded([&](bool done, const std::string&) {
        ++calls;
        completed = done;
    });
    s.frames(1);
    // The overlay covers the game: a tap on the button beneath does nothing.
    click(s, button->centre());
    EXPECT_EQ(recorder->taps, 0);
    EXPECT_TRUE(s.world().ads().rewardedOpen());
    // Its countdown is on screen: the frame is mostly the dark overlay.
    Frame f = s.read();
    glm::ivec3 c = f.at(40, f.height - 40);
    EXPECT_LT(c.r + c.g + c.b, 90);
    std::string error;
    s.windowed().shoot(rendertest::scratchPath("pursuit-rewarded.png").string(), error);

    auto close = engine::adCloseButton(s.world().ads(), s.windowed().window().framebufferSize());
    ASSERT_TRUE(close);
    click(s, close->centre());
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(completed);
    EXPECT_FALSE(s.world().ads().rewardedOpen());
    click(s, button->centre());
    EXPECT_EQ(recorder->taps, 1) << "with the overlay gone the button answers again";
}

}  // namespace
