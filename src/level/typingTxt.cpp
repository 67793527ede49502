/*
 * Types out the mission briefing letter by letter and brings up the OK button for the current
 * mode. `start` builds the whole message from the saved mode and level plus a goal asked of
 * `GameControl`, so `GameControl::inst` must be set by then. It then launches two independent
 * routines, one for typing and one for the button. Neither waits for the other, so the button's
 * delay does not depend on the length of the text.
 */
#include "level/typingTxt.h"

#include "level/GameControl.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "state/Keys.h"

namespace game {

namespace {
// The chase's stories by level.
const char* const kStories[20] = {
    " Emergency...!!  \n These are famous robbers Thier Mission Is to make a bank robbery master "
    "plan. \n Chase them & Destroy these ",
    " Emergency...!!  \n  These Robbers are famous for the crime of city robbery. \n Chase them & "
    "Destroy these ",
    " Emergency...!!  \n  Thier mission is to stealth the chief car. \n Chase them & Destroy "
    "these ",
    " Emergency...!!  \n  These Criminals are ready for the house robbery. \n Chase them & Destroy "
    "these ",
    " Emergency...!!  \n  These Robbers are ready for the bank robbery. \n Chase them & Destroy "
    "these ",
    " Emergency...!!  \n  These Gangsters are ready to steal valuable objects. \n Chase them & "
    "Destroy these ",
    " Emergency...!!  \n  Thier mission is to rob for the crime gangsters. \n Chase them & Destroy "
    "these ",
    " Emergency...!!  \n  Thier mission is to rob all the cash. \n Chase them & Destroy these ",
    " Emergency...!!  \n  Thier mission is to rob all the jewels from Jewelery shop. \n Chase them "
    "& Destroy these ",
    " Emergency...!!  \n  Thier mission is to steal other valuable things in the mall. \n Chase "
    "them & Destroy these ",
    " Emergency...!!  \n  Thier mission is to rob all the cash from the Joker Mafia Crime City "
    "Gangster. \n Chase them & Destroy these ",
    " Emergency...!!  \n  These Thieves are ready for the street crime bank robbery. \n Chase them "
    "& Destroy these ",
    " Emergency...!!  \n  These Mafia Gang are on the mission of grand bank robbery. \n Chase them "
    "& Destroy these ",
    " Emergency...!!  \n  Thier mission is to steal the hard cash from the minister's house. \n "
    "Chase them & Destroy these ",
    " Emergency...!!  \n  Thier mission is to stealth all the weapons. \n Chase them & Destroy "
    "these ",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr};
// Later chase levels retell earlier stories.
constexpr int kRetold[20] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 2, 4, 3, 1, 6};
// Starts with a space because the goal number is joined directly in front of it.
constexpr const char* kGoalEnd = " Cars To Complete Level.";
}  // namespace

void typingTxt::describe(engine::ClassBuilder<typingTxt>& c) {
    c.field("letterPause", &typingTxt::letterPause)
        .field("sound", &typingTxt::sound)
        .field("audio", &typingTxt::audio)
        .field("okBtn", &typingTxt::okBtn)
        .field("okBtn_mode3", &typingTxt::okBtn_mode3)
        // Each panel shows its own mode's OK; without one the briefing never closes.
        .requiredOneOf({"okBtn", "okBtn_mode3"})
        .range("letterPause", 0, 5);
}

// Outside the chase the level plays no part in the wording: a goal of 3 gives "Destroy 3 Cars To
// Complete Level." In the chase the level goes through `kRetold` first, so level 15 tells story 2.
// The table's values stay within 0 to 14, which keeps the null entries of `kStories` from being
// reached; a new entry must point at a written story.
std::string typingTxt::briefing(int mode, int level, int goal) {
    if (mode == state::modes::Chase) {
        if (level < 0 || level > 19) return {};
        return kStories[kRetold[level]] + std::to_string(goal) + kGoalEnd;
    }
    return "Destroy " + std::to_string(goal) + kGoalEnd;
}

void typingTxt::start() {
    auto& prefs = world().prefs();
    int level = prefs.getInt(state::keys::Levels);
    int mode = prefs.getInt(state::keys::Mode);
    GameControl& gc = *GameControl::inst.withLabel("GameControl.inst");
    bool chase = mode == state::modes::Chase;
    bool known = level >= 0 && level <= 19;
    // A chase level outside 0 to 19 asks for no goal and leaves `message_` as it was; the routines
    // below still start, so the OK button appears all the same.
    if (!chase || known) {
        int goal = chase ? gc.thiefGoal(level) : gc.destroyGoal(level);
        message_ = briefing(mode, level, goal);
    }
    // `TypeText` only appends, so text already in the component would otherwise stay in front of
    // the briefing.
    object().get<engine::Text>().withLabel("briefing text")->text.clear();
    startRoutine(TypeText());
    startRoutine(ShowOk());
}

// One character a frame at least, then the pause in real time; the typing sound stops with
// the last letter. A wait of no time would still cost a frame, so a pause of 0 skips it.
engine::Routine typingTxt::TypeText() {
    // With a pause of 0.1, a 33-letter briefing takes at least 3.3 seconds plus the 33 frames
    // waited. An empty message skips the loop and goes straight to switching the sound off.
    for (char letter : message_) {
        object().get<engine::Text>().withLabel("briefing text")->text += letter;
        co_await engine::waitFrame();
        if (letterPause > 0.0f) co_await engine::waitRealSeconds(letterPause);
    }
    object().get<engine::AudioSource>().withLabel("typing sound")->setEnabled(false);
}

engine::Routine typingTxt::ShowOk() {
    co_await engine::waitRealSeconds(kOkDelay);
    // The mode is read again after the delay rather than carried over from `start`, so the button
    // follows whatever mode is saved at this moment.
    if (world().prefs().getInt(state::keys::Mode) == state::modes::Chase) {
        okBtn_mode3.setActive(true);
    } else {
        okBtn.setActive(true);
    }
}

}  // namespace game
