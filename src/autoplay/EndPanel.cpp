/*
 * Turns the scene's end panels, HUD and clock into a level report, looking each object up by name
 * on every call and keeping no state between calls.
 */
#include "autoplay/EndPanel.h"

#include <algorithm>

#include "hud/TimeManager.h"
#include "hud/Uicontrol.h"
#include "platform/ui.h"

namespace autoplay {

namespace {
// A panel that cannot be found counts as closed.
bool panelOpen(engine::World& world, const char* name) {
    engine::Object o = world.find(name);
    return o && o.activeInScene();
}
}  // namespace

bool EndPanel::shown(engine::World& world) {
    return panelOpen(world, "LevelComplete") || panelOpen(world, "LevelFailed") ||
           panelOpen(world, "TimeOver");
}

void EndPanel::fill(engine::World& world, LevelReport& report) {
    // Tested first, so a win outranks the other panels if several are open.
    report.won = panelOpen(world, "LevelComplete");
    if (report.won) {
        report.ending = "won";
    } else if (panelOpen(world, "LevelFailed")) {
        // The failed panel says why: "Into the river", "Into a building site", ...
        report.ending = "failed";
        // If any lookup here fails or the text is empty, the plain "failed" stands.
        if (engine::Object hud = world.find("RoadCanvas"))
            if (auto ui = hud.get<game::Uicontrol>(); ui && ui->failreasontext)
                if (!ui->failreasontext->text.empty())
                    report.ending = "failed: " + ui->failreasontext->text;
    } else if (panelOpen(world, "TimeOver")) {
        report.ending = "out of time";
    } else if (report.ending.empty()) {
        // Reached only with no panel open; an ending the caller already set is kept.
        report.ending = "gave up";
    }
    if (engine::Object hud = world.find("RoadCanvas"))
        if (auto ui = hud.get<game::Uicontrol>()) report.coins = ui->coins;
    // 1 minute and 30 seconds gives 90; a clock below zero reports 0, and without a clock the
    // field keeps its earlier value.
    if (engine::Object clock = world.find("ClockPanel"))
        if (auto tm = clock.get<game::TimeManager>())
            report.secondsLeft = std::max(0.0, tm->mins * 60.0 + static_cast<double>(tm->secs));
}

}  // namespace autoplay
