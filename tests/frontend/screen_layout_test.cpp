// Every screen of the game at three screen shapes, from the automation's "print layout":
// no widget's ink leaves its panel or the screen, and none sits under an ad. One world walks
// the screens by taps (laid out at 1280 x 720) and, at each stop, lays the same frame out at
// every size; a tall window shows the turn-your-phone screen over the rest.
#include <fmt/format.h>

#include <set>

#include "frontend/FrontWorld.h"
#include "platform/ui.h"

namespace {

using fronttest::FrontWorld;

struct Box {
    float x0, y0, x1, y1;
};

Box boxOf(const nlohmann::json& j) {
    return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>(), j[3].get<float>()};
}

// Half a pixel of rounding either way.
bool within(const Box& a, const Box& b) {
    constexpr float k = 1.0f;
    return a.x0 >= b.x0 - k && a.y0 >= b.y0 - k && a.x1 <= b.x1 + k && a.y1 <= b.y1 + k;
}
bool overlaps(const Box& a, const Box& b) {
    constexpr float k = 0.5f;
    return std::min(a.x1, b.x1) - std::max(a.x0, b.x0) > k &&
           std::min(a.y1, b.y1) - std::max(a.y0, b.y0) > k;
}
std::string str(const Box& b) {
    return fmt::format("[{:.0f} {:.0f} {:.0f} {:.0f}]", b.x0, b.y0, b.x1, b.y1);
}

struct Size {
    int w, h;
};
constexpr Size kSizes[] = {{1280, 720}, {2400, 1080}, {1080, 2400}};

// The faults of one laid-out frame. A widget that overlaps its panel must stay inside it
// (one placed wholly beside its parent, like a counter's pointer, is a box of its own), every
// widget stays on screen, and what is drawn after the last full-screen backdrop (what the
// player sees and taps) stays clear of every ad shape. A slider's thumb may ride past its
// track's ends. A panel's window opened over a level leaves the clock and the goal counters
// in view.
const std::set<std::string> kTopHud = {"ClockPanel",        "aeroIcon",
                                       "carDestroyIcon",    "chase_carDestroyIcon",
                                       "CheckpointPointer", "ThievesLabel"};

std::vector<std::string> faults(const nlohmann::json& layout, Size size) {
    std::vector<std::string> out;
    std::vector<std::pair<std::string, Box>> topHud;
    const Box screen{0, 0, static_cast<float>(size.w), static_cast<float>(size.h)};
    std::vector<Box> ads;
    size_t front = 0;
    for (size_t i = 0; i < layout.size(); ++i) {
        const auto& e = layout[i];
        if (e["ad"].get<bool>()) {
            ads.push_back(boxOf(e["rect"]));
            continue;
        }
        Box r = boxOf(e["rect"]);
        if (r.x0 <= 0 && r.y0 <= 0 && r.x1 >= screen.x1 && r.y1 >= screen.y1) front = i + 1;
    }
    for (size_t i = 0; i < layout.size(); ++i) {
        const auto& e = layout[i];
        if (e["ad"].get<bool>()) continue;
        const std::string name = e["name"];
        Box ink = boxOf(e["ink"]), inside = boxOf(e["inside"]);
        const bool onScreen =
            inside.x0 == 0 && inside.y0 == 0 && inside.x1 == screen.x1 && inside.y1 == screen.y1;
        if (name != "Handle" && !onScreen && overlaps(ink, inside) && !within(ink, inside))
            out.push_back(fmt::format("{} {} leaves its panel {}", name, str(ink), str(inside)));
        if (!within(ink, screen))
            out.push_back(fmt::format("{} {} leaves the screen", name, str(ink)));
        if (kTopHud.count(name)) topHud.push_back({name, ink});
        if (i < front) continue;
        if (name == "Window")
            for (const auto& [hud, box] : topHud)
                if (overlaps(ink, box))
                    out.push_back(fmt::format("{} {} covers {} {}", name, str(ink), hud, str(box)));
        for (const Box& ad : ads)
            if (overlaps(ink, ad))
                out.push_back(fmt::format("{} {} is under the ad {}", name, str(ink), str(ad)));
    }
    return out;
}

// One stop of the walk: the lines that lead there from the stop before, a widget that
// shows the screen is the one meant, and the ad shapes it shows.
struct Stop {
    const char* screen;
    const char* lines;
    const char* shows;
    int ads;  // ad shapes on screen (the full-screen ads are closed before the check)
};

// Through every screen: the menu and its panels, the selection and garage, a level of each
// mode with its panels, the chase's cut scene and briefing, the end panels and rate-us.
const Stop kWalk[] = {
    {"main menu", "wait 2s", "PlayButton", 1},
    {"settings", "tap SettingsButton\nwait 2", "SoundOn", 1},
    {"exit panel", "tap Ok\nwait 2\ntap ExitButton\nwait 2\nads close\nwait 1", "Question", 1},
    {"mode panel", "tap NotNow\nwait 2\ntap PlayButton\nwait 2", "Mode3Button", 1},
    {"garage", "tap Mode1Button\nwait 1\ntap ModePlay\nwait 2\nads close\nwait 1", "GoButton", 1},
    {"not enough coins", "tap NextCar\nwait 1\ntap BuyButton\nwait 1", "Why", 1},
    {"level panel", "tap NotNow\nwait 1\ntap PrevCar\nwait 1\ntap GoButton\nwait 2", "Level1", 1},
    {"loading", "tap Level1\nwait 1\ntap LevelPlay\nwait 2\nads close\nwait 1", "LoadingOverlay",
     0},
    {"loading ready", "wait 10", "TapToContinue", 0},
    {"road and air", "tap TapToContinue\nwait 2", "PauseButton", 1},
    {"pause", "tap PauseButton\nwait 2\nads close\nwait 1", "Resume", 1},
    {"level complete, rate us",
     "tap Resume\nwait 2\nkey Levels 1\nkey Like 0\n"
     "call Uicontrol.Game_Complete_panel\nwait 2\nads close\nwait 1",
     "Rate", 1},
    {"level complete", "tap NotNow\nwait 1", "Next", 1},
    {"helicopter mode panel",
     "tap Home\nwait 2\nads close\nwait 2\nkey helimodeopen 3\n"
     "tap PlayButton\nwait 2\ntap Mode2Button\nwait 1",
     "ModePlay", 1},
    {"helicopter mission",
     "tap ModePlay\nwait 2\nads close\ntap GoButton\nwait 2\ntap Level1\n"
     "wait 1\ntap LevelPlay\nwait 2\nads close\nwait 10\n"
     "tap TapToContinue\nwait 5s",
     "BriefingText", 1},
    {"helicopter", "tap OK\nwait 2", "UpDwon", 1},
    {"flying controls pause", "call Uicontrol.pause2\nwait 2\nads close", "Joystick", 1},
    {"third pause", "tap Resume\nwait 2\ncall Uicontrol.pause3\nwait 2\nads close", "Resume", 1},
    {"level failed",
     "tap Resume\nwait 2\ncall Uicontrol.Game_Fail_Panel\nwait 2\nads close\n"
     "wait 1",
     "Restart", 1},
    {"chase cut scene",
     "tap Home\nwait 2\nads close\nwait 2\ntap PlayButton\nwait 2\n"
     "tap Mode3Button\nwait 1\ntap ModePlay\nwait 2\nads close\ntap GoButton\n"
     "wait 2\ntap Level1\nwait 1\ntap LevelPlay\nwait 2\nads close\nwait 10\n"
     "tap TapToContinue\nwait 5s",
     "charac1", 1},
    {"chase briefing", "wait 12s", "BriefingText", 1},
    {"chase", "tap OK\nwait 2", "ThievesLabel", 1},
    {"time over", "call Uicontrol.Time_over_Panel\nwait 2", "Reason", 1},
};

bool shows(const nlohmann::json& layout, const std::string& name) {
    for (const auto& e : layout)
        if (e["name"] == name) return true;
    return false;
}

TEST(ScreenLayoutTest, EveryScreenFitsItsPanelsAndTheScreenAndStaysClearOfTheAdsAtEverySize) {
    FrontWorld game;
    auto& ui = engine::installUi(game.world());
    std::vector<std::string> found;
    for (const Stop& stop : kWalk) {
        ui.setScreenSize(kSizes[0].w, kSizes[0].h);
        game.frames(1);
        game.script(stop.lines);
        for (Size size : kSizes) {
            ui.setScreenSize(size.w, size.h);
            game.frames(1);
            game.world().trace().clearRecords();
            game.run("print layout");
            auto prints = game.records("print");
            ASSERT_EQ(prints.size(), 1u);
            const nlohmann::json layout = prints[0]["value"];
            const std::string where = fmt::format("{} at {}x{}: ", stop.screen, size.w, size.h);
            const bool tall = size.h > size.w;
            EXPECT_TRUE(shows(layout, stop.shows)) << where << "no " << stop.shows;
            EXPECT_EQ(shows(layout, "TurnYourPhone"), tall)
                << where << "the turn-your-phone screen";
            int ads = 0;
            for (const auto& e : layout) ads += e["ad"].get<bool>();
            EXPECT_EQ(ads, stop.ads) << where << "ad shapes";
            for (const std::string& f : faults(layout, size)) found.push_back(where + f);
        }
    }
    std::string all;
    for (const std::string& f : found) all += f + "\n";
    EXPECT_TRUE(found.empty()) << found.size() << " faults:\n" << all;
    EXPECT_THAT(game.errors(), ::testing::IsEmpty());
}

// The check itself: a text past its panel, a widget off screen and a button under the banner
// are each found, and a backdrop under the banner or a pointer beside its counter are not.
TEST(ScreenLayoutTest, TheCheckFindsEachKindOfFault) {
    auto entry = [](const char* name, Box rect, Box ink, Box inside, bool ad = false) {
        return nlohmann::json{{"name", name},
                              {"rect", {rect.x0, rect.y0, rect.x1, rect.y1}},
                              {"ink", {ink.x0, ink.y0, ink.x1, ink.y1}},
                              {"inside", {inside.x0, inside.y0, inside.x1, inside.y1}},
                              {"tap", false},
                              {"ad", ad}};
    };
    const Box screen{0, 0, 1280, 720}, panel{400, 200, 900, 600}, banner{0, 0, 400, 330};
    nlohmann::json layout = nlohmann::json::array({
        entry("Backdrop", screen, screen, screen),
        entry("Window", panel, panel, screen),
        entry("Long", {420, 300, 880, 340}, {240, 300, 1060, 340}, panel),
        entry("Pointer", {920, 220, 1000, 260}, {920, 220, 1000, 260}, panel),
        entry("Edge", {1200, 300, 1300, 340}, {1200, 300, 1300, 340}, screen),
        entry("Under", {300, 250, 420, 320}, {300, 250, 420, 320}, screen),
        entry("banner", banner, banner, screen, true),
    });
    auto f = faults(layout, {1280, 720});
    ASSERT_EQ(f.size(), 4u) << ::testing::PrintToString(f);
    EXPECT_THAT(f[0], ::testing::StartsWith("Long [240 300 1060 340] leaves its panel"));
    EXPECT_THAT(f[1], ::testing::StartsWith("Long [240 300 1060 340] is under the ad"));
    EXPECT_THAT(f[2], ::testing::StartsWith("Edge [1200 300 1300 340] leaves the screen"));
    EXPECT_THAT(f[3], ::testing::StartsWith("Under [300 250 420 320] is under the ad"));
}

}  // namespace
