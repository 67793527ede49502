// The automation script: one command a line, run between frames, for tests and tools.
//
//   key KEY VALUE            write a settings key now
//   scene INDEX|NAME         replace the current scene at once
//   wait N | wait S.s        advance N frames | whole frames until S real seconds passed
//   dt S | dt host           the next frames advance S real seconds each (0 to 0.1) |
//                            the host's own clock again (measured in a window, 1/60 headless)
//   seed N                   reseed the world's random numbers (before a scene load)
//   call CLASS.OP [ARG]      run an operation (CLASS#K.OP, NAME/CLASS.OP)
//   tap|press|release REF    pointer down and up | down | up on a widget
//   axis NAME VALUE          hold an input axis ("Mouse X" may be quoted)
//   pad AXIS VALUE           move a control of the script's own gamepad (LeftX LeftY RightX
//                            RightY: -1..1, y down; LT RT: -1 released to 1 full)
//   pad button NAME down|up  press or release one of its buttons (A B X Y LB RB Back Start
//                            Guide LS RS Up Right Down Left)
//   slider REF VALUE         set a slider as a drag would
//   place REF at REF | place REF at X Y Z
//   ads rewarded complete|abandon|none
//   ads close                close the full-screen ad that is open, as its close button
//                            would (a rewarded video then ends not watched)
//   print WHAT               one trace line ("print layout": every widget drawn, see ui.h)
//   shot FILE                PNG of the current frame (windowed runs); a picture that
//                            cannot be written is said on the errors stream, the script goes
//                            on and the run ends with status 1
//   focus lost               the window lost focus (what the host does then: the game's pause)
//   replay                   only as the first command: the script is a session recording.
//                            From then on `call` and `shot` are bad lines and no address is
//                            opened (it is traced only); the host keeps the store in memory
//                            and writes no log (recorder.h)
//   quit
//
// A host may add commands of its own (addCommand); the runner knows nothing of what they do.
//
// A REF is NAME, "NAME WITH SPACES", tag:TAG, tag:TAG#K, CLASS.FIELD, CLASS.FIELD[I],
// CLASS#K.FIELD[I], NAME/CLASS.FIELD[I], @CLASS or @CLASS#K. A line that cannot be run
// stops the run with FILE:LINE: message and exit status 2.
#pragma once

#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "platform/world.h"

namespace engine {

// What the runner needs from the host beyond the world: advancing one frame, and the
// windowed-only services. Subsystems add widget and body support through hooks.
struct AutomationHost {
    std::function<bool()> advanceFrame;  // false when the game can no longer run (window closed)
    std::function<bool(const std::string& file, std::string& error)> screenshot;  // empty: headless
    // One frame of exactly `realDelta` real seconds, for `dt`; empty: `dt` is a bad line.
    std::function<bool(double realDelta)> advanceFrameBy = {};
    // What the host does when its window loses focus, for `focus lost`; empty: a bad line.
    std::function<void()> focusLost = {};
};

// Widget and body access, provided by the UI and physics layers when they are present.
struct AutomationHooks {
    // Pointer gestures on the widget the target names; an error text when it is hidden,
    // not enabled or not interactable (reported as an "error" trace line, nothing else).
    std::function<std::optional<std::string>(const RefTarget&, bool down, bool up)> pointer;
    std::function<std::optional<std::string>(const RefTarget&, float value)> slider;
    std::function<std::optional<nlohmann::json>(const RefTarget&, std::string_view what)> print;
    // Clears the velocity of the body on an object that automation moved.
    std::function<void(Object)> placed;
};

class AutomationRunner {
  public:
    AutomationRunner(World& world, AutomationHost host, std::string scriptName);
    void setHooks(AutomationHooks hooks) { hooks_ = std::move(hooks); }

    // Runs every line; returns the exit status: 0 when the script ends or the game quits,
    // 2 on a bad line (after writing FILE:LINE: message to `errors`), 1 when a `shot` could
    // not be written.
    int run(std::istream& script, std::ostream& errors);
    // One line, for tests; throws BadLine.
    void runLine(const std::string& line);
    bool quitRequested() const { return quit_; }
    // The script began with `replay`: a recording, run under a recording's limits.
    bool replaying() const { return replay_; }
    // Called after every line that ran, with its command word and its text without the
    // comment (a session recorder keeps the ones that are not inputs it sees itself);
    // `refused` when a pointer command met a hidden or disabled widget.
    using LineObserver =
        std::function<void(const std::string& command, const std::string& text, bool refused)>;
    void setLineObserver(LineObserver observer) { observer_ = std::move(observer); }

    // A command the host adds: run with the words after the command word; it throws BadLine
    // for a line it cannot run. A built-in command of the same name wins.
    using Command = std::function<void(const std::vector<std::string>& args)>;
    void addCommand(std::string name, Command command);

    // A longer line is a bad line: no script needs one, and it bounds the work per line.
    static constexpr size_t kMaxLineLength = 4096;
    // `wait Ss` under a fixed `dt` that needs more frames than this is a bad line: a frame
    // time too small to reach the end (10 million frames are 46 hours at 60 a second).
    static constexpr long kMaxWaitFrames = 10'000'000;

    struct BadLine : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    RefTarget resolve(const std::string& ref) const;

  private:
    void waitFrames(long frames);
    void waitSeconds(double seconds);
    // One handler per command (tap, press and release share one).
    struct Line;
    void keyCommand(const Line& line);
    void sceneCommand(const Line& line);
    void waitCommand(const Line& line);
    void callCommand(const Line& line);
    void pointerCommand(const Line& line);
    void axisCommand(const Line& line);
    void padCommand(const Line& line);
    void sliderCommand(const Line& line);
    void placeCommand(const Line& line);
    void adsCommand(const Line& line);
    void printCommand(const Line& line);
    void shotCommand(const Line& line);
    void quitCommand(const Line& line);
    void focusCommand(const Line& line);
    void replayCommand(const Line& line);
    void dtCommand(const Line& line);
    void seedCommand(const Line& line);
    bool advance();
    void doPrint(const std::string& whatText, const std::vector<std::string>& args);
    nlohmann::json fieldValue(const std::string& spec) const;

    World& world_;
    AutomationHost host_;
    AutomationHooks hooks_;
    std::string name_;
    bool quit_ = false;
    std::optional<double> frameTime_;  // set by `dt`
    bool refused_ = false;
    LineObserver observer_;
    bool replay_ = false;
    bool framesRun_ = false;
    long commandsRun_ = 0;
    int lineNumber_ = 0;
    int failedOutputs_ = 0;
    std::ostream* errors_ = nullptr;  // while run() runs
    std::vector<std::pair<std::string, Command>> extra_;
};

}  // namespace engine
