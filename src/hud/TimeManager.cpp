#include "hud/TimeManager.h"

#include <fmt/format.h>

#include <algorithm>

#include "hud/Uicontrol.h"
#include "platform/world.h"
#include "state/Keys.h"
#include "state/Names.h"

namespace game {

namespace {
// Seconds of game time a minute of the clock lasts: it rolls over below 1, never showing 00.
constexpr int kMinuteLength = 58;
}  // namespace

void TimeManager::describe(engine::ClassBuilder<TimeManager>& c) {
    c.field("level", &TimeManager::level)
        .field("mins", &TimeManager::mins)
        .field("secs", &TimeManager::secs)
        .field("timetext", &TimeManager::timetext)
        .op("Gametime", &TimeManager::Gametime);
}

void TimeManager::start() {
    level = world().prefs().getInt(state::keys::TimerLevel);
    Gametime();
}

// A level index outside the tables leaves no time at all.
void TimeManager::Gametime() {
    if (level < 0 || level >= kEntries) return;
    mins = kMinutes[level];
    secs = static_cast<float>(kSeconds[level]);
    allowed_ = static_cast<float>(kSeconds[level] - 1 + kMinutes[level] * kMinuteLength);
}

float TimeManager::secondsLeft() const {
    if (mins < 0) return 0;
    return std::max(0.0f, secs - 1.0f + static_cast<float>(mins * kMinuteLength));
}

// A minute rolls over as soon as its seconds drop below 1, so second 00 is never shown
// while time is left; the clock stands still while game time is frozen.
void TimeManager::update() {
    secs -= static_cast<float>(time().deltaTime);
    int t = static_cast<int>(secs);
    if (mins == 0 && t == 0) find(state::names::RoadCanvas).get<Uicontrol>()->Time_over_Panel();
    if (t == 0 && mins >= 0) {
        --mins;
        secs = 59;
    }
    // Once time has run out (minutes below 0) the clock stays on 00:00.
    if (mins < 0) {
        timetext->text = "00:00";
        return;
    }
    int shown = static_cast<int>(secs);
    timetext->text = fmt::format("0{}{}{}", mins, shown > 9 ? ":" : ":0", shown);
}

}  // namespace game
