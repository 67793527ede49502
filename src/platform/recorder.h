// Session recording (`pursuit --record FILE`): as the game runs, an automation script is
// written that replays the session frame for frame.
//
// The script opens with `replay` (it names itself a recording), the saved keys it started
// from (as `key` lines, so a replay needs no copy of the store), the run's seed and the
// starting scene. Then come, in the frame they reached the game, every input:
//   tap REF                  a button tapped (by a pointer or its key)
//   press REF | release REF  a press-and-release widget pressed, let go
//   slider REF VALUE         a slider moved by a drag
//   axis NAME VALUE          a held axis changed (keys, on-screen sticks, automation)
//   ads rewarded complete|abandon   for the frame a video ended by itself (then `none`)
//   ads close                a full-screen ad closed by its close button
//   focus lost               the window lost focus (the game paused itself)
// and the automation lines of a scripted run that change the game by themselves (`key`,
// `scene`, `place`, `print`, `seed`, and a tap refused on a hidden widget), with `wait N` for
// the frames between them. Never a `call` or a `shot`: a recording reaches nothing outside
// the game. Each frame's real time is kept with `dt S` wherever it differs from the last one
// written (the first frame always writes one), so a replay runs the same frames in a window
// or headless; game time follows from real time and the time scale the game sets. A REF is
// the widget's name, else `tag:TAG#K`, else `@CLASS#K`, whichever the automation resolves to
// that widget when it is written. The script ends with `quit` when the game quit.
//
// Replaying is safe whoever wrote the file: a script that opens with `replay` may hold no
// `call` or `shot` (the runner refuses them), opens no address, and its run keeps the store in
// memory and writes no game.log (the executable looks for `replay` before it opens the save
// folder), so it writes no file but the outputs asked for on the command line.
//
// A replay (`pursuit --headless --script FILE`) writes the recorded run's trace, apart from "t",
// after an opening in frame 0: the default scene that every run loads before its script, the saved
// keys written back, the starting scene loaded (a windowed run's own opening lines, such as its
// sound device's, are not in it either).
//
// Not recorded: pointer drags that a script reads straight from the pointers (the steering
// wheel), which replay as if the wheel were left alone.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation.h"
#include "platform/world.h"

namespace engine {

class Recorder : public Subsystem {
  public:
    Recorder(World& world, std::ostream& out);

    // The opening lines. Call before the starting scene loads, so that the keys are the
    // ones it loads with.
    void begin(uint64_t seed, int startScene);

    // Inputs as they reach the game.
    void tapped(Object widget);
    void pressed(Object widget);
    void released(Object widget);
    void slid(Object widget, float value);
    void rewardedClosed(bool completed);
    void interstitialClosed();
    // An automation line that ran (AutomationRunner::setLineObserver).
    void scriptLine(const std::string& command, const std::string& text, bool refused);
    AutomationRunner::LineObserver lineObserver();
    // The window lost focus between frames (the host paused the game).
    void focusLost();

    // The frames not written yet, the lines after them and, when the game quit, `quit`.
    void finish();

    // A REF that names this object now, or nullopt when none of the forms does.
    std::optional<std::string> refFor(Object object) const;

    void endOfFrame() override;

  private:
    void widgetLine(std::string_view command, Object widget, std::string_view after = {});
    void write(const std::string& line);

    World& world_;
    std::ostream& out_;
    AutomationRunner resolver_;
    std::vector<std::string> pending_;  // lines to run before the next frame
    std::map<std::string, float, std::less<>> axes_;
    std::optional<double> frameTime_;
    long idle_ = 0;           // frames advanced and not yet written as `wait`
    uint64_t lastFrame_ = 0;  // the last frame ended: between frames while time().frame is it
    bool outcomeSet_ = false;
    bool finished_ = false;
};

// Whether the script at `script` is a recording: a regular file whose first line that is
// not blank or a comment is `replay` (a pipe is not read ahead; its `replay` line still
// refuses `call` and `shot` and opens no address, but its run keeps the save folder).
bool isRecording(const std::filesystem::path& script);

// Adds a recorder writing to `out` (kept open by the caller) and wires the UI's widgets and
// the ad service's answers to it.
Recorder& installRecorder(World& world, std::ostream& out);

}  // namespace engine
