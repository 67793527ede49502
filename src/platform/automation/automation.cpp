/*
 * Reads a text script line by line and turns each line into one action on the game world, such as
 * a settings write, a scene load, a pointer gesture, a wait or a trace print. run() feeds lines to
 * runLine(), which splits them into words and looks the first one up in a command table, then
 * among the host's own commands. References to objects go through resolve(), which shares
 * parseMember() and findScript() with the call and print commands. A line that cannot run throws
 * BadLine, which run() turns into a message and status 2. Game time passes only in advance(),
 * reached from the wait handlers.
 */
#include "platform/automation.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <sstream>

#include "platform/input.h"
#include "platform/math.h"
#include "platform/store.h"

namespace engine {

namespace {

// The quoted flag survives parsing because `call` needs it: "5" in quotes is a string argument,
// while a bare 5 is a number or a whole number.
struct Word {
    std::string text;
    bool quoted = false;
};

// Words of a line with the comment removed: '#' starts a comment at the start of a line
// or after white space, outside quotes ("tag:car#2" keeps its index).
std::vector<Word> words(const std::string& line, std::string* withoutComment = nullptr) {
    std::vector<Word> out;
    // `end` marks where the kept text stops. It stays at the line's length unless a comment is
    // found, so a line without one is kept whole apart from trailing white space.
    size_t i = 0, n = line.size();
    size_t end = n;
    while (i < n) {
        while (i < n && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        if (i >= n) break;
        // This test runs only where a word would begin, so a '#' inside a word is ordinary text:
        // `tap tag:car#2 # go` gives the two words `tap` and `tag:car#2`.
        if (line[i] == '#') {
            end = i;
            break;
        }
        Word w;
        if (line[i] == '"') {
            // The next quote character closes the word and there is no escape, so a quoted word
            // cannot contain a quote. An empty pair of quotes still yields a word, with empty
            // text.
            size_t close = line.find('"', i + 1);
            if (close == std::string::npos)
                throw AutomationRunner::BadLine("a quote is not closed");
            w.text = line.substr(i + 1, close - i - 1);
            w.quoted = true;
            // Scanning resumes right after the closing quote, with no white space required, so
            // `"a"b` makes two words. A quote in the middle of a bare word does not open a quoted
            // one.
            i = close + 1;
        } else {
            size_t start = i;
            while (i < n && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
            w.text = line.substr(start, i - start);
        }
        out.push_back(std::move(w));
    }
    // The text keeps its original spacing and quotes, which the joined words would lose. `print`
    // echoes it into the trace and the line observer receives it.
    if (withoutComment) {
        std::string s = line.substr(0, end);
        while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
        *withoutComment = s;
    }
    return out;
}

// The whole string must be consumed, so "12x", "" and "+5" are refused, and so is a value too wide
// for a long. A leading minus is accepted; callers that need a range check it themselves.
std::optional<long> parseInt(const std::string& s) {
    long v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

// A whole number from 0 to INT_MAX: indices and counts that index containers. Anything
// outside (negative, wider than an int) is not an index at all.
std::optional<int> parseIndex(std::string_view s) {
    int v = 0;
    // Demanding a digit first turns away "-0", which from_chars would accept as 0.
    if (s.empty() || s[0] < '0' || s[0] > '9') return std::nullopt;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || v < 0) return std::nullopt;
    return v;
}

// strtod reports overflow as infinity and also reads the words "inf" and "nan". The isfinite test
// refuses them all, so callers can compare the result with their limits without meeting a NaN.
std::optional<double> parseNumber(const std::string& s) {
    if (s.empty()) return std::nullopt;
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// A number that fits a float (positions, axis and slider values).
std::optional<float> parseFloat(const std::string& s) {
    // The range is checked before the cast because converting a double outside a float's range is
    // undefined behaviour: 1e39 is a finite double but is refused here.
    auto v = parseNumber(s);
    if (!v || std::fabs(*v) > static_cast<double>(std::numeric_limits<float>::max()))
        return std::nullopt;
    return static_cast<float>(*v);
}

// Four decimals keep traces stable against tiny float differences: 1.23456 prints as 1.2346. A
// value of -0.00001 rounds to negative zero, which the comparison with 0 catches and replaces by
// plain 0.
double round4(double v) {
    double r = std::round(v * 1e4) / 1e4;
    return r == 0 ? 0.0 : r;  // no "-0"
}

nlohmann::json vec3Json(glm::vec3 v) {
    return {round4(v.x), round4(v.y), round4(v.z)};
}

// [NAME/]CLASS[#K].MEMBER[[I]]
struct MemberSpec {
    std::optional<std::string> objectName;
    std::string className;
    // Zero when the text has no #K, so a bare CLASS means the first live instance.
    int k = 0;
    std::string member;
    // Empty when no [I] was written, which is different from [0]: resolve() passes -1 for it and
    // fieldValue() returns the whole value.
    std::optional<int> index;
};

// Plain ASCII ranges rather than isalpha, so the outcome does not depend on the locale and a
// negative char is harmless.
bool isIdentStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool isIdentChar(char c) {
    return isIdentStart(c) || (c >= '0' && c <= '9');
}

// An identifier at `at`; advances past it. Empty when none starts there.
std::string_view identifier(std::string_view text, size_t& at) {
    // `at` stays where it was when no identifier starts here, and the empty result is how
    // parseMember() tells that the shape does not fit.
    size_t start = at;
    if (at >= text.size() || !isIdentStart(text[at])) return {};
    while (at < text.size() && isIdentChar(text[at])) ++at;
    return text.substr(start, at - start);
}

// Digits at `at` as an index; advances past them. Throws a bad line when they do not fit.
std::optional<int> digits(std::string_view text, size_t& at, std::string_view whole) {
    // No digits gives nullopt, so the text may still be an object's name. Digits that overflow an
    // int throw instead: `Car.wheels[99999999999]` is clearly meant as an index, and a "no object
    // named" message would mislead.
    size_t start = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    if (at == start) return std::nullopt;
    auto v = parseIndex(text.substr(start, at - start));
    if (!v)
        throw AutomationRunner::BadLine(
            fmt::format("'{}': the index {} is too large", whole, text.substr(start, at - start)));
    return v;
}

// [NAME/]CLASS[#K].MEMBER[[I]], scanned left to right in one pass. NAME runs to the first
// '/'; nullopt when the text has another shape (it may still be an object's name).
std::optional<MemberSpec> parseMember(const std::string& whole) {
    // `Garage/Car#2.wheels[3]` gives objectName Garage, className Car, k 2, member wheels and
    // index 3. `Player` has no dot after its identifier and gives nullopt, which lets resolve()
    // try it as a name.
    std::string_view text = whole;
    MemberSpec s;
    size_t at = 0;
    // The first slash always separates a name here, and the name may hold characters an identifier
    // cannot, such as spaces or dots. An empty name before the slash does not fit the shape.
    if (size_t slash = text.find('/'); slash != std::string_view::npos) {
        if (slash == 0) return std::nullopt;
        s.objectName = std::string(text.substr(0, slash));
        at = slash + 1;
    }
    std::string_view cls = identifier(text, at);
    if (cls.empty()) return std::nullopt;
    s.className = std::string(cls);
    if (at < text.size() && text[at] == '#') {
        ++at;
        auto k = digits(text, at, whole);
        if (!k) return std::nullopt;
        s.k = *k;
    }
    if (at >= text.size() || text[at] != '.') return std::nullopt;
    ++at;
    std::string_view member = identifier(text, at);
    if (member.empty()) return std::nullopt;
    s.member = std::string(member);
    if (at < text.size() && text[at] == '[') {
        ++at;
        auto i = digits(text, at, whole);
        if (!i || at >= text.size() || text[at] != ']') return std::nullopt;
        ++at;
        s.index = *i;
    }
    // Text left over means another shape, so `Car.speed x` is not taken as `Car.speed` with its
    // tail ignored.
    if (at != text.size()) return std::nullopt;
    return s;
}

using BadLine = AutomationRunner::BadLine;

}  // namespace

AutomationRunner::AutomationRunner(World& world, AutomationHost host, std::string scriptName)
    : world_(world), host_(std::move(host)), name_(std::move(scriptName)) {}

// Both ways out flush the trace, so what was emitted before a bad line is kept. A bad line returns
// 2 even when a shot failed earlier; status 1 is given only when the script got to its end or a
// quit.
int AutomationRunner::run(std::istream& script, std::ostream& errors) {
    std::string line;
    int number = 0;
    // shotCommand() reports through this pointer while the script goes on. It is cleared on return
    // because the stream belongs to the caller and may not outlive the call.
    errors_ = &errors;
    while (!quit_ && std::getline(script, line)) {
        // Counts blank and comment lines too, so the number in a message matches the line in the
        // script, starting from 1.
        ++number;
        lineNumber_ = number;
        try {
            if (line.size() > kMaxLineLength)
                throw BadLine(fmt::format("the line is longer than {} characters", kMaxLineLength));
            runLine(line);
        } catch (const BadLine& e) {
            errors << name_ << ':' << number << ": " << e.what() << '\n';
            world_.trace().flush();
            errors_ = nullptr;
            return 2;
        }
        // The game can ask to quit by itself during a wait or an operation; the loop tests only
        // quit_, so the world's request is copied over after each line.
        if (world_.quitRequested()) quit_ = true;
    }
    world_.trace().flush();
    errors_ = nullptr;
    return failedOutputs_ > 0 ? 1 : 0;
}

// The component a member spec names: on the named object (live or not), or the K-th
// live one of the class in hierarchy order.
static Component* findScript(World& world, const MemberSpec& spec, const ClassInfo& info) {
    // With a name, the first component on that object whose class is or derives from the requested
    // one is taken. Without a name, spec.k counts from 0 through the live instances, so with two
    // of them 0 and 1 are valid and 2 is a bad line.
    if (spec.objectName) {
        Object o = world.find(*spec.objectName);
        if (!o.alive()) throw BadLine(fmt::format("no object named '{}'", *spec.objectName));
        for (ComponentId c : o.componentIds())
            if (Component* comp = world.componentAt(c); comp && comp->classInfo().derivesFrom(info))
                return comp;
        throw BadLine(fmt::format("'{}' has no {}", *spec.objectName, info.name));
    }
    auto live = world.liveInstances(info);
    if (spec.k >= static_cast<int>(live.size()))
        throw BadLine(fmt::format("there is no live {} number {} (there are {})", info.name, spec.k,
                                  live.size()));
    return live[static_cast<size_t>(spec.k)];
}

// The forms are tried in a fixed order: `tag:`, then `@`, then CLASS.FIELD, and an object's name
// last. An object whose name looks like an earlier form is therefore not reached by its bare name.
RefTarget AutomationRunner::resolve(const std::string& ref) const {
    if (ref.empty()) throw BadLine("a reference is missing");
    if (ref.rfind("tag:", 0) == 0) {
        std::string tag = ref.substr(4);
        int k = 0;
        // The last '#' splits off the index, so a tag that holds one itself can be named by adding
        // an index: `tag:a#b#0` means the first object tagged `a#b`, while `tag:a#b` is a bad line
        // because b is no number.
        if (auto hash = tag.rfind('#'); hash != std::string::npos) {
            auto n = parseIndex(std::string_view(tag).substr(hash + 1));
            if (!n)
                throw BadLine(
                    fmt::format("'{}': the index after # must be a whole number from 0 to {}", ref,
                                std::numeric_limits<int>::max()));
            k = *n;
            tag = tag.substr(0, hash);
        }
        // Gathered anew for each reference, so index K follows the objects that carry the tag at
        // this moment; it may name another object after some frames or a scene load.
        auto all = world_.findAllWithTag(tag);
        if (k >= static_cast<int>(all.size()))
            throw BadLine(fmt::format("'{}' names nothing ({} active objects carry the tag)", ref,
                                      all.size()));
        return {all[static_cast<size_t>(k)], {}};
    }
    if (ref[0] == '@') {
        std::string cls = ref.substr(1);
        int k = 0;
        if (auto hash = cls.find('#'); hash != std::string::npos) {
            auto n = parseIndex(std::string_view(cls).substr(hash + 1));
            if (!n)
                throw BadLine(
                    fmt::format("'{}': the index after # must be a whole number from 0 to {}", ref,
                                std::numeric_limits<int>::max()));
            k = *n;
            cls = cls.substr(0, hash);
        }
        const ClassInfo* info = world_.registry().find(cls);
        if (!info) throw BadLine(fmt::format("no class '{}'", cls));
        // A spec with no object name makes findScript() choose the K-th live instance, the same
        // rule as for CLASS#K.FIELD. The result carries the object but no particular component.
        MemberSpec spec;
        spec.className = cls;
        spec.k = k;
        return {findScript(world_, spec, *info)->object(), {}};
    }
    if (auto spec = parseMember(ref)) {
        // Only a known class commits to this reading. `Level.Old` falls through to the name lookup
        // when no class is called Level, but if there is one, a missing field is an error and the
        // name is not tried.
        if (const ClassInfo* info = world_.registry().find(spec->className)) {
            const FieldInfo* field = info->field(spec->member);
            if (!field)
                throw BadLine(fmt::format("{} has no field '{}'", info->name, spec->member));
            if (!field->refAt)
                throw BadLine(
                    fmt::format("{}.{} does not refer to objects", info->name, field->name));
            // A static field needs no instance, so it can be read with no live component of the
            // class. If an object is named, the component is still looked up, and a wrong name is
            // reported.
            Component* comp =
                field->isStatic && !spec->objectName ? nullptr : findScript(world_, *spec, *info);
            // -1 stands for "no index given". An empty result then means that the field is an
            // array, and with an index that the index is outside it, hence the two messages below.
            auto target = field->refAt(comp, spec->index ? *spec->index : -1);
            if (!target)
                throw BadLine(spec->index ? fmt::format("'{}': index outside the array", ref)
                                          : fmt::format("'{}' is an array; give an index", ref));
            // The field can exist and still hold an empty reference. Stopping here means every
            // caller of resolve() gets an object that is alive at that moment.
            if (!target->object.alive())
                throw BadLine(fmt::format("'{}' names nothing (the reference is empty)", ref));
            return *target;
        }
    }
    Object o = world_.find(ref);
    if (!o.alive()) throw BadLine(fmt::format("no object named '{}'", ref));
    return {o, {}};
}

// One frame: of the time `dt` fixed, else of the host's own.
bool AutomationRunner::advance() {
    // Set before the frame runs, so even a frame that ends the game counts: `replay` is refused
    // once a frame has been tried.
    framesRun_ = true;
    // The optional is tested for presence, not value, so `dt 0` still uses the fixed path.
    // advanceFrameBy can be called without a check because dtCommand() refuses to set a time when
    // the host lacks it.
    return frameTime_ ? host_.advanceFrameBy(*frameTime_) : host_.advanceFrame();
}

void AutomationRunner::waitFrames(long frames) {
    // `wait 0` runs no frame. A quit requested by the game ends the wait early, and a host that
    // can no longer advance sets quit_, which ends the script without making it a bad line.
    for (long i = 0; i < frames && !world_.quitRequested(); ++i)
        if (!advance()) {
            quit_ = true;
            return;
        }
}

void AutomationRunner::waitSeconds(double seconds) {
    double start = world_.time().realtime;
    // The target is fixed once from the starting clock, so whole frames run until it is reached
    // and the last may pass it: 0.25 s at 0.1 s a frame takes three frames and ends at about 0.3.
    double target = start + seconds;
    // A wait of 0 s is let through even with `dt 0`, since the loop below then runs no frame.
    if (frameTime_ && seconds > 0) {
        // A fixed frame time must reach the end in a bounded number of frames, and each frame
        // must move the clock at all (a step below its precision leaves it where it is).
        if (*frameTime_ <= 0) throw BadLine("wait Ss cannot end while dt is 0");
        // `wait 1s` with dt 0.00000005 would need 20 million frames, twice the limit, and is
        // refused before the first one. The second test catches a step so small beside the present
        // clock that adding it changes nothing.
        if (seconds / *frameTime_ > static_cast<double>(kMaxWaitFrames) ||
            start + *frameTime_ <= start)
            throw BadLine(fmt::format(
                "wait {}s would take more than {} frames of dt {} (the clock would barely move)",
                seconds, kMaxWaitFrames, *frameTime_));
    }
    // The margin of 1e-9 absorbs rounding: ten steps of 0.1 add up to 0.9999999999999999 in
    // doubles, and without it `wait 1s` could run an eleventh frame.
    while (world_.time().realtime + 1e-9 < target && !world_.quitRequested()) {
        double before = world_.time().realtime;
        if (!advance()) {
            quit_ = true;
            return;
        }
        // The checks above trust the clock to move by dt; this one looks at what really happened,
        // so a clock that stands still ends in a bad line and not an endless loop. Under the
        // host's own clock a frame without progress is tolerated.
        if (frameTime_ && world_.time().realtime <= before)
            throw BadLine(
                fmt::format("wait {}s cannot end: a frame did not move the clock", seconds));
    }
}

// One parsed script line: its words (quoting kept for `call`), the words as text after the
// command, and the line without its comment.
struct AutomationRunner::Line {
    std::vector<Word> words;
    std::vector<std::string> args;
    std::string text;
    // Needs at least one word; runLine() returns on an empty line before anything calls this.
    const std::string& command() const { return words[0].text; }
    // The count leaves out the command word, so need(2, ...) fits `key KEY VALUE` and need(0, ...)
    // fits a bare `quit`.
    void need(size_t n, const char* usage) const {
        if (args.size() != n) throw BadLine(fmt::format("usage: {}", usage));
    }
};

void AutomationRunner::runLine(const std::string& text) {
    // The commands, in the order the README lists them.
    using Run = void (AutomationRunner::*)(const Line&);
    // A new built-in needs an entry here and, if recordings may hold it, one in kReplayable too;
    // otherwise it becomes a bad line after `replay`.
    static constexpr std::pair<std::string_view, Run> kCommands[] = {
        {"key", &AutomationRunner::keyCommand},
        {"scene", &AutomationRunner::sceneCommand},
        {"wait", &AutomationRunner::waitCommand},
        {"dt", &AutomationRunner::dtCommand},
        {"seed", &AutomationRunner::seedCommand},
        {"call", &AutomationRunner::callCommand},
        {"tap", &AutomationRunner::pointerCommand},
        {"press", &AutomationRunner::pointerCommand},
        {"release", &AutomationRunner::pointerCommand},
        {"axis", &AutomationRunner::axisCommand},
        {"pad", &AutomationRunner::padCommand},
        {"slider", &AutomationRunner::sliderCommand},
        {"place", &AutomationRunner::placeCommand},
        {"ads", &AutomationRunner::adsCommand},
        {"print", &AutomationRunner::printCommand},
        {"shot", &AutomationRunner::shotCommand},
        {"focus", &AutomationRunner::focusCommand},
        {"replay", &AutomationRunner::replayCommand},
        {"quit", &AutomationRunner::quitCommand},
    };
    // What a recording may hold: nothing that opens an address or writes a file.
    static constexpr std::string_view kReplayable[] = {
        "key", "scene",  "seed",  "wait", "dt",    "tap",   "press", "release", "axis",
        "pad", "slider", "place", "ads",  "print", "focus", "quit",  "replay"};
    Line line;
    line.words = words(text, &line.text);
    // Blank and comment lines end here: they are not counted as commands and the observer does not
    // hear of them, so comments may stand above `replay`.
    if (line.words.empty()) return;
    for (size_t i = 1; i < line.words.size(); ++i) line.args.push_back(line.words[i].text);
    for (const auto& [name, run] : kCommands)
        if (name == line.command()) {
            // Checked before the handler runs, so a command that a recording may not hold has no
            // effect at all.
            if (replay_ && std::find(std::begin(kReplayable), std::end(kReplayable), name) ==
                               std::end(kReplayable))
                throw BadLine(fmt::format("a recording cannot hold '{}'", name));
            // Cleared before each command so that a refused tap does not mark the next line. The
            // count and the observer come after the handler: one that throws is neither counted
            // nor observed, and `replay` does not count itself when it checks that it is first.
            refused_ = false;
            (this->*run)(line);
            ++commandsRun_;
            if (observer_) observer_(line.command(), line.text, refused_);
            return;
        }
    // Reached only when no built-in matched. Of two added commands with the same name, the one
    // added first runs.
    for (const auto& [name, command] : extra_)
        if (name == line.command()) {
            refused_ = false;
            command(line.args);
            if (observer_) observer_(line.command(), line.text, false);
            return;
        }
    throw BadLine(fmt::format("unknown command '{}'", line.command()));
}

void AutomationRunner::addCommand(std::string name, Command command) {
    extra_.emplace_back(std::move(name), std::move(command));
}

void AutomationRunner::keyCommand(const Line& line) {
    line.need(2, "key KEY VALUE");
    // Parsed as a long and then held to 32 bits, so 2147483648 is refused and not wrapped to a
    // negative number by the cast.
    auto v = parseInt(line.args[1]);
    if (!v || *v < INT32_MIN || *v > INT32_MAX)
        throw BadLine("a key's value is a 32-bit whole number");
    world_.prefs().setInt(line.args[0], static_cast<int32_t>(*v));
}

void AutomationRunner::sceneCommand(const Line& line) {
    line.need(1, "scene INDEX|NAME");
    int index = -1;
    // Text that parses as a number is always an index, so a scene whose name is `12` can only be
    // reached by its index. A negative or too wide number leaves index at -1 and fails the range
    // check below.
    if (auto n = parseInt(line.args[0])) {
        if (*n >= 0 && *n <= std::numeric_limits<int>::max()) index = static_cast<int>(*n);
    } else {
        index = world_.content().indexOf(line.args[0]);
    }
    if (index < 0 || index >= static_cast<int>(world_.content().sceneNames().size()))
        throw BadLine(fmt::format("no scene '{}' in the scene list", line.args[0]));
    world_.loadSceneNow(index);
}

void AutomationRunner::waitCommand(const Line& line) {
    line.need(1, "wait N | wait Ss");
    const std::string& a = line.args[0];
    // The trailing 's' picks the unit: `wait 3` is three frames and `wait 3s` three seconds. A
    // lone `s` leaves an empty number, which parseNumber() refuses.
    if (!a.empty() && a.back() == 's') {
        auto s = parseNumber(a.substr(0, a.size() - 1));
        if (!s || *s < 0) throw BadLine("wait takes a number of seconds such as 2.5s");
        waitSeconds(*s);
    } else {
        auto n = parseInt(a);
        if (!n || *n < 0) throw BadLine("wait takes a number of frames or seconds (2.5s)");
        waitFrames(*n);
    }
}

void AutomationRunner::callCommand(const Line& line) {
    // Works on words and not args, because the argument's quoting matters here. The total includes
    // `call` itself, so 2 means no argument and 3 means one.
    if (line.words.size() < 2 || line.words.size() > 3) throw BadLine("usage: call CLASS.OP [ARG]");
    const ClassInfo* info = nullptr;
    auto spec = parseMember(line.words[1].text);
    // An operation is not an array element, so `Car.Honk[0]` is refused although parseMember()
    // accepts its shape.
    if (!spec || spec->index)
        throw BadLine(fmt::format("'{}' is not CLASS.OP", line.words[1].text));
    info = world_.registry().find(spec->className);
    if (!info) throw BadLine(fmt::format("no class '{}'", spec->className));
    const OpInfo* op = info->op(spec->member);
    if (!op) throw BadLine(fmt::format("{} has no operation '{}'", info->name, spec->member));
    OpArg arg;
    if (line.words.size() == 3) {
        const Word& a = line.words[2];
        // The declared kind decides how the word is read, with no conversion between kinds: a
        // quoted "5" is no integer, and a string without quotes is an error.
        switch (op->arg) {
            case ArgKind::None:
                throw BadLine(fmt::format("{}.{} takes no argument", info->name, op->name));
            case ArgKind::Int: {
                auto v = a.quoted ? std::nullopt : parseInt(a.text);
                if (!v || *v < INT32_MIN || *v > INT32_MAX)
                    throw BadLine(fmt::format("{}.{} takes an integer", info->name, op->name));
                arg = static_cast<int32_t>(*v);
                break;
            }
            case ArgKind::Float: {
                auto v = a.quoted ? std::nullopt : parseFloat(a.text);
                if (!v) throw BadLine(fmt::format("{}.{} takes a number", info->name, op->name));
                // The value passes through float and is widened again, so the operation gets what
                // a float can hold: 0.1 arrives as about 0.100000001.
                arg = static_cast<double>(*v);
                break;
            }
            case ArgKind::Bool:
                if (a.quoted || (a.text != "true" && a.text != "false"))
                    throw BadLine(fmt::format("{}.{} takes true or false", info->name, op->name));
                arg = a.text == "true";
                break;
            case ArgKind::String:
                if (!a.quoted)
                    throw BadLine(
                        fmt::format("{}.{} takes a string in double quotes", info->name, op->name));
                arg = a.text;
                break;
        }
    } else if (op->arg != ArgKind::None) {
        throw BadLine(fmt::format("{}.{} takes {}", info->name, op->name, argKindName(op->arg)));
    }
    // Looked up last, so a wrong argument is reported even when no instance is live, and the
    // component is fetched right before it is used.
    Component* target = findScript(world_, *spec, *info);
    world_.callOperation(*target, *op, arg, "automation");
}

void AutomationRunner::pointerCommand(const Line& line) {
    line.need(1, "tap|press|release REF");
    RefTarget t = resolve(line.args[0]);
    if (!hooks_.pointer) throw BadLine("this run has no user interface to tap");
    // `tap` gives down and up, `press` down only, `release` up only.
    bool down = line.command() != "release", up = line.command() != "press";
    // A hidden or disabled widget is an outcome a test may want to see, so it goes to the trace
    // and the script continues; only refused_ tells the observer. A reference that resolves to
    // nothing is still a bad line.
    if (auto err = hooks_.pointer(t, down, up)) {
        world_.trace().emit("error", {{"text", *err}});
        refused_ = true;
    }
}

void AutomationRunner::axisCommand(const Line& line) {
    if (line.args.size() < 2) throw BadLine("usage: axis NAME VALUE");
    auto v = parseFloat(line.args.back());
    if (!v) throw BadLine("an axis value is a number from -1 to 1");
    std::string name = line.args[0];
    // Words between the command and the value are joined by single spaces, so `axis Mouse X 0.5`
    // and `axis "Mouse X" 0.5` both hold the axis `Mouse X` at 0.5.
    for (size_t i = 1; i + 1 < line.args.size(); ++i) name += " " + line.args[i];
    world_.input().holdAxis(name, *v);
}

void AutomationRunner::padCommand(const Line& line) {
    constexpr const char* kUsage = "usage: pad AXIS VALUE | pad button NAME down|up";
    // The script's pad connects with its first line, at rest.
    GamepadState pad = world_.input().scriptedGamepad().value_or(GamepadState{});
    // Starting from the pad's current state and changing one control keeps the others held: after
    // `pad LeftX 1`, `pad button A down` leaves the stick where it is.
    if (line.args.size() == 3 && line.args[0] == "button") {
        auto b = padButtonFromName(line.args[1]);
        if (!b)
            throw BadLine(
                fmt::format("no pad button '{}' (A B X Y LB RB Back Start Guide LS RS "
                            "Up Right Down Left)",
                            line.args[1]));
        if (line.args[2] != "down" && line.args[2] != "up") throw BadLine(kUsage);
        pad.setButton(*b, line.args[2] == "down");
    } else if (line.args.size() == 2) {
        auto a = padAxisFromName(line.args[0]);
        if (!a)
            throw BadLine(
                fmt::format("no pad axis '{}' (LeftX LeftY RightX RightY LT RT)", line.args[0]));
        auto v = parseFloat(line.args[1]);
        if (!v) throw BadLine("a pad axis value is a number from -1 to 1");
        // Out-of-range values are clamped, not refused: `pad LeftX 3` sets 1. Triggers share the
        // same range, with -1 as released.
        pad.setAxis(*a, std::clamp(*v, -1.0f, 1.0f));
    } else {
        throw BadLine(kUsage);
    }
    // The state is handed over only after the whole line was accepted, so a bad line leaves the
    // pad as it was.
    world_.input().setScriptedGamepad(pad);
}

void AutomationRunner::sliderCommand(const Line& line) {
    line.need(2, "slider REF VALUE");
    auto v = parseFloat(line.args[1]);
    if (!v) throw BadLine("a slider value is a number");
    RefTarget t = resolve(line.args[0]);
    if (!hooks_.slider) throw BadLine("this run has no user interface");
    // Unlike a refused tap, an error from the slider hook stops the script as a bad line.
    if (auto err = hooks_.slider(t, *v)) throw BadLine(*err);
}

void AutomationRunner::adsCommand(const Line& line) {
    if (line.args.size() == 1 && line.args[0] == "close") {
        // As a tap on the full-screen ad's close button: a rewarded video (not watched to
        // the end) before an interstitial.
        AdService& ads = world_.ads();
        // With both kinds open, one `ads close` closes the rewarded video and a second one the
        // interstitial.
        if (ads.rewardedOpen())
            ads.closeRewarded(false);
        else if (ads.interstitialOpen())
            ads.closeInterstitial();
        else
            throw BadLine("ads close: no full-screen ad is open");
        return;
    }
    line.need(2, "ads rewarded complete|abandon|none | ads close");
    if (line.args[0] != "rewarded") throw BadLine("usage: ads rewarded complete|abandon|none");
    using O = AdService::RewardedOutcome;
    // This only sets the outcome for the ad service to use and opens or closes nothing, unlike
    // `ads close`.
    if (line.args[1] == "complete")
        world_.ads().setRewardedOutcome(O::Complete);
    else if (line.args[1] == "abandon")
        world_.ads().setRewardedOutcome(O::Abandon);
    else if (line.args[1] == "none")
        world_.ads().setRewardedOutcome(O::None);
    else
        throw BadLine("usage: ads rewarded complete|abandon|none");
}

void AutomationRunner::printCommand(const Line& line) {
    if (line.args.empty()) throw BadLine("usage: print WHAT");
    // Cuts the command word off the raw text, so the trace shows what was asked with its quotes
    // and inner spacing; the parsed args do the actual work.
    std::string what = line.text.substr(line.text.find("print") + 5);
    what.erase(0, what.find_first_not_of(" \t"));
    doPrint(what, line.args);
}

void AutomationRunner::shotCommand(const Line& line) {
    line.need(1, "shot FILE");
    // A headless run logs the skip and does not count it as a failure, so the same script can end
    // with status 0 with or without a window.
    if (!host_.screenshot) {
        world_.log().line(fmt::format("shot {} skipped: headless runs draw nothing", line.args[0]));
    } else {
        // A picture that could not be written is said at once and fails the run (status 1),
        // but the script goes on: it is an output's fault, not the script's.
        std::string error;
        if (!host_.screenshot(line.args[0], error)) {
            ++failedOutputs_;
            // Null when a test calls runLine() directly; the failure is then still counted and
            // logged.
            if (errors_)
                *errors_ << name_ << ':' << lineNumber_ << ": shot failed: " << error << '\n';
            world_.log().line(fmt::format("shot {} failed: {}", line.args[0], error));
        }
    }
}

void AutomationRunner::focusCommand(const Line& line) {
    if (line.args.size() != 1 || line.args[0] != "lost") throw BadLine("usage: focus lost");
    if (!host_.focusLost) throw BadLine("this run has no window to lose focus");
    host_.focusLost();
}

void AutomationRunner::replayCommand(const Line& line) {
    line.need(0, "replay");
    // Both conditions are needed: commandsRun_ grows only when a handler returns, so a wait that
    // threw partway is seen only through framesRun_.
    if (framesRun_ || commandsRun_ > 0) throw BadLine("replay must be a recording's first command");
    replay_ = true;
    // Whatever it holds, a recording opens no address (they are traced only).
    world_.links().setHeadless(true);
}

void AutomationRunner::quitCommand(const Line& line) {
    line.need(0, "quit");
    // The world is told so that the game sees the quit, and quit_ stops the script loop before the
    // next line is read.
    world_.quit();
    quit_ = true;
}

void AutomationRunner::dtCommand(const Line& line) {
    line.need(1, "dt SECONDS | dt host");
    if (line.args[0] == "host") {
        frameTime_.reset();
        return;
    }
    auto s = parseNumber(line.args[0]);
    // Zero is allowed and gives frames that take no time; waiting by seconds is then refused, but
    // `wait N` still works.
    if (!s || *s < 0 || *s > 0.1) throw BadLine("dt takes seconds from 0 to 0.1, or host");
    if (!host_.advanceFrameBy) throw BadLine("this run cannot fix its frame times");
    frameTime_ = *s;
}

void AutomationRunner::seedCommand(const Line& line) {
    line.need(1, "seed N");
    const std::string& a = line.args[0];
    uint64_t v = 0;
    // Parsed as unsigned 64-bit and not through parseInt(), so seeds up to 18446744073709551615
    // fit; a minus sign or a larger number is a bad line.
    auto [p, ec] = std::from_chars(a.data(), a.data() + a.size(), v);
    if (ec != std::errc() || p != a.data() + a.size())
        throw BadLine("seed takes a whole number from 0 up");
    world_.random().seed(v);
}

void AutomationRunner::placeCommand(const Line& line) {
    const std::vector<std::string>& args = line.args;
    if (args.size() != 3 && args.size() != 5)
        throw BadLine("usage: place REF at REF | place REF at X Y Z");
    if (args[1] != "at") throw BadLine("usage: place REF at REF | place REF at X Y Z");
    glm::vec3 p{};
    // All three numbers are read before anything is resolved or moved, so a bad coordinate leaves
    // the object in place.
    if (args.size() == 5)
        for (int i = 0; i < 3; ++i) {
            auto v = parseFloat(args[static_cast<size_t>(2 + i)]);
            if (!v) throw BadLine("place takes X Y Z as numbers");
            p[i] = *v;
        }
    Object o = resolve(args[0]).object;
    // Placing at another object copies its rotation as well as its position; placing at X Y Z
    // leaves the rotation alone.
    if (args.size() == 3) {
        Object to = resolve(args[2]).object;
        o.setPosition(to.position());
        o.setRotation(to.rotation());
    } else {
        o.setPosition(p);
    }
    // Runs after the move, so that a body does not carry its old velocity on from the new place.
    if (hooks_.placed) hooks_.placed(o);
}

nlohmann::json AutomationRunner::fieldValue(const std::string& text) const {
    auto spec = parseMember(text);
    if (!spec) throw BadLine(fmt::format("'{}' is not CLASS.FIELD", text));
    const ClassInfo* info = world_.registry().find(spec->className);
    if (!info) throw BadLine(fmt::format("no class '{}'", spec->className));
    const FieldInfo* field = info->field(spec->member);
    if (!field) throw BadLine(fmt::format("{} has no field '{}'", info->name, spec->member));
    // The same rule as in resolve(): a static field without an object name is printed with a null
    // component and needs no live instance.
    const Component* comp =
        field->isStatic && !spec->objectName ? nullptr : findScript(world_, *spec, *info);
    nlohmann::json v = field->print(comp);
    // The field is printed whole and the element picked from the JSON, so an index works on
    // whatever prints as an array. The index cannot be negative, as parseMember() takes digits
    // only.
    if (spec->index) {
        if (!v.is_array() || *spec->index >= static_cast<int>(v.size()))
            throw BadLine(fmt::format("'{}': index outside the array", text));
        return v[static_cast<size_t>(*spec->index)];
    }
    return v;
}

void AutomationRunner::doPrint(const std::string& whatText, const std::vector<std::string>& args) {
    const std::string& what = args[0];
    // For the forms that take exactly one argument. It throws before any lookup, so a missing or
    // extra word gives the usage text.
    auto one = [&](const char* usage) {
        if (args.size() != 2) throw BadLine(fmt::format("usage: print {}", usage));
        return args[1];
    };
    nlohmann::json value;
    if (what == "prefs") {
        value = nlohmann::json::object();
        for (const auto& [k, v] : world_.prefs().store().all()) value[k] = v;
    } else if (what == "key") {
        auto key = one("key KEY");
        auto v = world_.prefs().store().find(key);
        // A key that is not stored prints null, which a test can tell apart from a stored 0.
        value = v ? nlohmann::json(*v) : nlohmann::json(nullptr);
    } else if (what == "scene") {
        value = {{"index", world_.sceneIndex()}, {"name", world_.sceneName()}};
    } else if (what == "timescale") {
        value = world_.time().timeScale;
    } else if (what == "volume") {
        value = world_.listenerVolume();
    } else if (what == "active") {
        value = resolve(one("active REF")).object.activeInScene();
    } else if (what == "activeself") {
        value = resolve(one("activeself REF")).object.activeSelf();
    } else if (what == "count") {
        auto ref = one("count tag:TAG");
        if (ref.rfind("tag:", 0) != 0) throw BadLine("usage: print count tag:TAG");
        // Everything after `tag:` is the tag here; unlike in resolve(), no #K is split off, since
        // a count needs no index. None found prints 0 and is not an error.
        value = static_cast<int>(world_.findAllWithTag(ref.substr(4)).size());
    } else if (what == "body") {
        RefTarget t = resolve(one("body REF"));
        std::optional<nlohmann::json> v;
        if (hooks_.print) v = hooks_.print(t, "body");
        // An object without a body, or a run without the hook, prints null, whereas `text` and
        // `fill` below make a bad line of a missing widget.
        value = v ? *v : nlohmann::json(nullptr);
    } else if (what == "enabled") {
        RefTarget t = resolve(one("enabled REF"));
        // Tried from the most exact to the least: the component the reference itself names, then
        // what the hook knows of the object, then the first Behaviour on it. Only when all three
        // give nothing is it a bad line.
        if (Component* c = world_.componentAt(t.component)) {
            value = c->enabled();
        } else if (auto v = hooks_.print ? hooks_.print(t, "enabled") : std::nullopt) {
            value = *v;
        } else {
            bool found = false;
            for (ComponentId id : t.object.componentIds())
                if (auto* b = dynamic_cast<Behaviour*>(world_.componentAt(id))) {
                    value = b->enabled();
                    found = true;
                    break;
                }
            if (!found) throw BadLine(fmt::format("'{}' has no image or behaviour", args[1]));
        }
    } else if (what == "field") {
        value = fieldValue(one("field CLASS.FIELD"));
    } else if (what == "text" || what == "fill") {
        RefTarget t = resolve(one(what == "text" ? "text REF" : "fill REF"));
        std::optional<nlohmann::json> v;
        if (hooks_.print) v = hooks_.print(t, what);
        if (!v)
            throw BadLine(
                fmt::format("'{}' has no {}", args[1], what == "text" ? "text widget" : "image"));
        value = *v;
    } else if (what == "layout") {
        if (args.size() != 1) throw BadLine("usage: print layout");
        std::optional<nlohmann::json> v;
        if (hooks_.print) v = hooks_.print(RefTarget{}, "layout");
        if (!v) throw BadLine("this run has no user interface to lay out");
        value = *v;
    } else if (what == "pos") {
        value = vec3Json(resolve(one("pos REF")).object.position());
    } else if (what == "rot") {
        value = vec3Json(resolve(one("rot REF")).object.eulerAngles());
    } else if (what == "tag") {
        value = resolve(one("tag REF")).object.tag();
    } else if (what == "tree") {
        if (args.size() != 1) throw BadLine("usage: print tree");
        // A std::function so that the lambda can call itself. An inactive object is left out
        // together with everything below it, and an object without active children has no
        // "children" entry.
        std::function<nlohmann::json(Object)> node = [&](Object o) {
            nlohmann::json n = {{"name", o.name()}};
            auto kids = nlohmann::json::array();
            for (int i = 0; i < o.childCount(); ++i)
                if (o.child(i).activeInScene()) kids.push_back(node(o.child(i)));
            if (!kids.empty()) n["children"] = kids;
            return n;
        };
        value = nlohmann::json::array();
        for (Object r : world_.roots())
            if (r.activeInScene()) value.push_back(node(r));
    } else {
        throw BadLine(fmt::format("print cannot show '{}'", what));
    }
    // The one place where a print reaches the trace: an error above throws first, so a failed
    // print leaves no half-made line.
    world_.trace().emit("print", {{"what", whatText}, {"value", value}});
}

}  // namespace engine
