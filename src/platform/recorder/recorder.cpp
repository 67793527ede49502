#include "platform/recorder.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

#include "platform/files.h"
#include "platform/input.h"
#include "platform/store.h"
#include "platform/ui.h"

namespace engine {

namespace {

// The axes a replay holds; every source of input writes these.
constexpr std::string_view kAxes[] = {axes::Horizontal, axes::Vertical, axes::MouseX, axes::MouseY};

// A script word for `text`: as it is, or in double quotes when it holds white space or
// would start a comment; nullopt when it cannot be one word.
std::optional<std::string> word(const std::string& text) {
    if (text.empty() || text.find('"') != std::string::npos) return std::nullopt;
    bool plain = text[0] != '#' && std::none_of(text.begin(), text.end(), [](char c) {
                     return std::isspace(static_cast<unsigned char>(c));
                 });
    return plain ? text : "\"" + text + "\"";
}

}  // namespace

Recorder::Recorder(World& world, std::ostream& out)
    : world_(world), out_(out), resolver_(world, AutomationHost{}, "recording") {}

void Recorder::write(const std::string& line) {
    out_ << line << '\n';
}

void Recorder::begin(uint64_t seed, int startScene) {
    write("# A Skyline Pursuit session, recorded with --record. Replay it with");
    write("#   pursuit --headless --script THIS_FILE [--trace FILE]");
    write("replay");
    for (const auto& [key, value] : world_.prefs().store().all())
        if (auto k = word(key)) write(fmt::format("key {} {}", *k, value));
    write(fmt::format("seed {}", seed));
    write(fmt::format("scene {}", startScene));
    out_.flush();
}

std::optional<std::string> Recorder::refFor(Object o) const {
    if (!o.alive()) return std::nullopt;
    auto names = [&](const std::string& ref) {
        try {
            return resolver_.resolve(ref).object == o;
        } catch (const AutomationRunner::BadLine&) {
            return false;
        }
    };
    // Its name, when that finds it first.
    if (auto w = word(o.name()); w && names(o.name())) return w;
    // The K-th active object with its tag (not the tag every untagged object has).
    if (auto w = word(o.tag()); w && w == o.tag() && o.tag() != "Untagged") {
        auto all = world_.findAllWithTag(o.tag());
        for (size_t k = 0; k < all.size(); ++k)
            if (all[k] == o) {
                std::string ref = fmt::format("tag:{}#{}", o.tag(), k);
                if (names(ref)) return ref;
            }
    }
    // The object of the K-th live component of one of its classes.
    for (ComponentId id : o.componentIds()) {
        Component* c = world_.componentAt(id);
        if (!c) continue;
        const ClassInfo& info = c->classInfo();
        auto live = world_.liveInstances(info);
        for (size_t k = 0; k < live.size(); ++k)
            if (live[k]->object() == o) {
                std::string ref = fmt::format("@{}#{}", info.name, k);
                if (names(ref)) return ref;
                break;
            }
    }
    return std::nullopt;
}

void Recorder::widgetLine(std::string_view command, Object widget, std::string_view after) {
    if (auto ref = refFor(widget))
        pending_.push_back(fmt::format("{} {}{}", command, *ref, after));
    else
        pending_.push_back(
            fmt::format("# {} on '{}' left out: no reference names it", command, widget.name()));
}

void Recorder::tapped(Object widget) {
    widgetLine("tap", widget);
}
void Recorder::pressed(Object widget) {
    widgetLine("press", widget);
}
void Recorder::released(Object widget) {
    widgetLine("release", widget);
}
void Recorder::slid(Object widget, float value) {
    widgetLine("slider", widget, fmt::format(" {:.9g}", value));
}

void Recorder::rewardedClosed(bool completed) {
    // Between frames the close button did it; in a frame's ad step, the countdown or an
    // outcome did.
    if (world_.time().frame == lastFrame_) {
        pending_.emplace_back("ads close");
        return;
    }
    pending_.emplace_back(completed ? "ads rewarded complete" : "ads rewarded abandon");
    outcomeSet_ = true;
}

void Recorder::interstitialClosed() {
    pending_.emplace_back("ads close");
}

void Recorder::scriptLine(const std::string& command, const std::string& text, bool refused) {
    // The inputs (taps, axes, sliders, ads, frames) are written as the game saw them; the
    // lines that change the game by themselves go in as written, but never one that reaches
    // outside (`call` may open an address, `shot` writes a file).
    static constexpr std::string_view kKept[] = {"key", "scene", "place", "print", "seed"};
    bool pointer = command == "tap" || command == "press" || command == "release";
    if ((pointer && refused) ||
        std::find(std::begin(kKept), std::end(kKept), command) != std::end(kKept))
        pending_.push_back(text);
}

AutomationRunner::LineObserver Recorder::lineObserver() {
    return [this](const std::string& command, const std::string& text, bool refused) {
        scriptLine(command, text, refused);
    };
}

void Recorder::focusLost() {
    pending_.emplace_back("focus lost");
}

bool isRecording(const std::filesystem::path& script) {
    // Only a regular file is read ahead: a pipe's lines would be gone before the run.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(script, ec)) return false;
    InFile in;
    if (!in.open(script)) return false;
    std::string line;
    // The first line that is not blank or a comment.
    for (int read = 0; read < 64 && std::getline(in, line); ++read) {
        size_t at = line.find_first_not_of(" \t\r");
        if (at == std::string::npos || line[at] == '#') continue;
        size_t end = line.find_last_not_of(" \t\r");
        return line.substr(at, end + 1 - at) == "replay";
    }
    return false;
}

void Recorder::endOfFrame() {
    lastFrame_ = world_.time().frame;
    if (finished_) return;
    std::vector<std::string> lines;
    lines.swap(pending_);
    for (std::string_view name : kAxes) {
        float v = world_.input().axis(name);
        auto it = axes_.find(name);
        float last = it == axes_.end() ? 0.0f : it->second;
        if (v != last) {
            lines.push_back(fmt::format("axis {} {:.9g}", name, v));
            axes_.insert_or_assign(std::string(name), v);
        }
    }
    double dt = world_.time().unscaledDeltaTime;
    if (!frameTime_ || *frameTime_ != dt) {
        lines.insert(lines.begin(), fmt::format("dt {}", dt));
        frameTime_ = dt;
    }
    if (lines.empty()) {
        ++idle_;
    } else {
        if (idle_ > 0) write(fmt::format("wait {}", idle_));
        for (const std::string& l : lines) write(l);
        idle_ = 1;
    }
    // An outcome holds for the one frame it ended a video in.
    if (outcomeSet_) {
        pending_.emplace_back("ads rewarded none");
        outcomeSet_ = false;
    }
    out_.flush();
}

void Recorder::finish() {
    if (finished_) return;
    finished_ = true;
    if (idle_ > 0) write(fmt::format("wait {}", idle_));
    idle_ = 0;
    for (const std::string& l : pending_)
        if (l != "ads rewarded none") write(l);
    pending_.clear();
    if (world_.quitRequested()) write("quit");
    out_.flush();
}

Recorder& installRecorder(World& world, std::ostream& out) {
    auto& recorder =
        static_cast<Recorder&>(world.addSubsystem(std::make_unique<Recorder>(world, out)));
    UiObserver ui;
    ui.tapped = [&recorder](Object o) { recorder.tapped(o); };
    ui.pressed = [&recorder](Object o) { recorder.pressed(o); };
    ui.released = [&recorder](Object o) { recorder.released(o); };
    ui.slid = [&recorder](Object o, float v) { recorder.slid(o, v); };
    installUi(world).setObserver(std::move(ui));
    AdService::Answers answers;
    answers.rewardedClosed = [&recorder](bool completed) { recorder.rewardedClosed(completed); };
    answers.interstitialClosed = [&recorder] { recorder.interstitialClosed(); };
    world.ads().setAnswers(std::move(answers));
    return recorder;
}

}  // namespace engine
