#include "autoplay/Autoplay.h"

#include <fmt/format.h>

#include "autoplay/ChaseDriver.h"
#include "autoplay/EndPanel.h"
#include "autoplay/HelicopterPilot.h"
#include "autoplay/RoadAirDriver.h"
#include "level/GameControl.h"
#include "platform/ads.h"
#include "platform/store.h"
#include "state/Keys.h"

namespace autoplay {

namespace {
constexpr int kFinalLevel = 19;
}

bool Autoplay::canPlay(int mode) {
    return mode >= 1 && mode <= 3;
}

LevelReport Autoplay::play() {
    LevelReport r;
    r.mode = world_.prefs().getInt(state::keys::Mode);
    engine::Object gcObject = world_.find("GameControl");
    auto gc = gcObject ? gcObject.get<game::GameControl>() : engine::Ref<game::GameControl>();
    if (!gc) {
        r.ending = "gave up: no level is playing";
        return r;
    }
    // The level as it was set up ("Levels" moves on with a win).
    r.level = world_.prefs().getInt(state::keys::Levels);
    if (EndPanel::shown(world_)) {
        r.level = gc->levelno;
        EndPanel::fill(world_, r);
        return r;
    }
    switch (r.mode) {
        case 1: {
            RoadAirDriver driver(world_, run_);
            driver.narrate(narrate_);
            driver.onEvent(event_);
            return driver.play(r.level);
        }
        case 3: {
            ChaseDriver driver(world_, run_);
            driver.narrate(narrate_);
            driver.onEvent(event_);
            return driver.play(r.level);
        }
        case 2: {
            HelicopterPilot pilot(world_, run_);
            pilot.onEvent(event_);
            return pilot.play(r.level);
        }
        default:
            r.ending = fmt::format("gave up: no driver for mode {}", r.mode);
            return r;
    }
}

bool Autoplay::next(const LevelReport& played) {
    if (!played.won || played.level >= kFinalLevel || !EndPanel::shown(world_)) return false;
    // The win may bring a full-screen ad up over the panel: closed as a player would.
    for (int k = 0; k < 3 && world_.ads().interstitialOpen(); ++k) {
        run_("ads close");
        run_("wait 1");
    }
    // So may the rate-us panel, which a player answers with NOT NOW.
    if (engine::Object rate = world_.find("RateUs"); rate && rate.activeInScene()) {
        run_("tap NotNow");
        run_("wait 1");
    }
    run_("tap Next");
    // The reload happens at the end of the frame; the new level's first frame starts it.
    run_("wait 2");
    return !EndPanel::shown(world_);
}

std::string Autoplay::describe(const LevelReport& r) {
    const char* what = r.mode == 1 ? "checkpoints" : r.mode == 2 ? "destroyed" : "busted";
    const char* acts = r.mode == 1 ? "conversions" : r.mode == 2 ? "missiles" : "rams";
    return fmt::format(
        "mode {} level {}: {}, {:.1f} s used, {:.1f} s left, {} coins, {} {}/{}, "
        "{} {}",
        r.mode, r.level, r.ending, r.secondsUsed, r.secondsLeft, r.coins, what, r.reached, r.goal,
        r.actions, acts);
}

}  // namespace autoplay
