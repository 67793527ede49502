// pursuit: the game's executable. Windowed play, headless automation and content checks.
#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

#include "app/AutoplaySession.h"
#include "app/GameScripts.h"
#include "app/windowed.h"
#include "assets/GameAssets.h"
#include "platform/automation.h"
#include "platform/files.h"
#include "platform/install.h"
#include "platform/profile.h"
#include "platform/recorder.h"
#include "platform/store.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace {

// Used when --save is absent or empty. A variable that is set but empty counts as unset; otherwise
// an empty XDG_DATA_HOME would give the relative path skyline-pursuit. With only HOME=/home/p the
// result is /home/p/.local/share/skyline-pursuit.
std::filesystem::path defaultSaveDir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::filesystem::path(xdg) / "skyline-pursuit";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local/share/skyline-pursuit";
    // current_path() throws when the working folder cannot be read; the call sits inside main's
    // try block, so that ends as an internal failure with status 1.
    return std::filesystem::current_path() / "skyline-pursuit-save";
}

constexpr const char* kUsage =
    "usage: pursuit [--headless] [--script FILE] [--autoplay] [--scene INDEX|NAME] [--trace "
    "FILE|-] "
    "[--save DIR] [--seed N] [--window WxH] [--fullscreen] | pursuit --validate | "
    "pursuit --help";

// A script the runner can read: a readable file, not a folder. Empty when it is, else why not.
std::string scriptProblem(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        return fmt::format("the script {} is a folder, not a file", path);
    engine::InFile in;
    if (!in.open(path)) return fmt::format("cannot read the script {}", path);
    return {};
}

// The files no output of the run may write over: the store and its journal files, the log
// and the script. Compared by what they are on disk, not by how they are spelt.
struct KeptFiles {
    std::vector<std::pair<std::filesystem::path, std::string>> files;  // file, what it is

    KeptFiles(const std::filesystem::path& saveDir, const std::string& script) {
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            files.emplace_back(saveDir / (std::string("prefs.sqlite") + suffix),
                               "the settings store");
        files.emplace_back(saveDir / "game.log", "the game's log");
        if (!script.empty()) files.emplace_back(script, "the script");
    }
    // Why `output` may not be written (empty when it may).
    std::string refusal(const std::string& output, std::string_view what) const {
        if (output.empty() || output == "-") return {};
        for (const auto& [file, name] : files)
            if (engine::sameFile(output, file))
                return fmt::format("{} {} is {}; refusing to write over it", what, output, name);
        return {};
    }
};

// A scene given as a whole number is an index (any number that does not fit is no scene);
// anything else is a name.
int sceneIndexOf(engine::World& world, const std::string& scene) {
    // from_chars must consume the whole text for it to count as an index. With 12 scenes, "11"
    // gives 11, while "12" and "-1" give -1; "3rd" stops after the 3 and is looked up as a name.
    long n = 0;
    auto [p, ec] = std::from_chars(scene.data(), scene.data() + scene.size(), n);
    if (ec == std::errc() && p == scene.data() + scene.size() && !scene.empty())
        return n >= 0 && n < static_cast<long>(world.content().sceneNames().size())
                   ? static_cast<int>(n)
                   : -1;
    // Also reached by digits too large for a long, since from_chars reports an error for them.
    return world.content().indexOf(scene);
}

// Says, in the log's last line and on standard error, how many changes the store could not
// save; returns that number.
size_t reportUnsaved(engine::World& world) {
    // Both callers run commitSettings() first, so the count is taken after the last attempt to
    // save.
    size_t lost = world.prefs().store().unsaved();
    if (lost == 0) return 0;
    world.log().line(fmt::format(
        "the run ends with {} change(s) to the saved progress that could not be saved", lost));
    std::cerr << fmt::format("{} change(s) to the saved progress could not be saved\n", lost);
    return lost;
}

// Shared by play and --validate, so both read the same content. PURSUIT_CONTENT wins over the
// folder compiled in, unless it is empty.
std::filesystem::path contentDir() {
    if (const char* dir = std::getenv("PURSUIT_CONTENT"); dir && *dir) return dir;
    return PURSUIT_CONTENT_DIR;
}

// Every scene, template and table; prints file: path: message lines.
int validate(const std::filesystem::path& content) {
    engine::WorldConfig cfg;
    cfg.contentDir = content;
    std::vector<engine::ContentProblem> problems;
    engine::Content probe(content);
    for (auto& p : probe.loadSceneList()) problems.push_back(p);
    engine::World world(cfg);
    engine::registerEngineComponents(world.registry());
    engine::registerEngineAssets(world.assets());
    game::registerAssets(world.assets());
    game::registerAll(world.registry());
    for (size_t i = 0; i < world.content().sceneNames().size(); ++i)
        for (auto& p : world.validateScene(static_cast<int>(i), true)) problems.push_back(p);
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(content / "templates", ec)) {
        if (entry.path().extension() != ".json") continue;
        for (auto& p : world.validateTemplate(entry.path().stem().string(), true))
            problems.push_back(p);
    }
    engine::Trace trace;
    engine::Log log(trace);
    engine::Links links(log, trace);
    for (const auto& line : links.load(content / "links.json")) problems.push_back({"", "", line});
    for (const auto& p : problems) std::cout << (p.file.empty() ? p.message : p.text()) << '\n';
    if (!problems.empty()) return 2;
    std::cout << fmt::format("content is valid: {} scenes\n", world.content().sceneNames().size());
    return 0;
}

// What the command line asks for.
struct Options {
    bool headless = false, doValidate = false, fullscreen = false, showVersion = false;
    std::string script, scene, trace, save, window, screenshot, record;
    bool noFocusPause = false, profile = false, autoplayOn = false;
    uint64_t seed = 1;
    int width = 1280, height = 720;  // from --window
};

// Reads the command line into `o`; a status when the run ends here (--help, a bad line).
std::optional<int> parseOptions(int argc, char** argv, Options& o) {
    CLI::App app{
        "Skyline Pursuit: hunt criminals' vehicles across the city by road, air and rotor."};
    app.add_flag("--headless", o.headless, "no window and no sound (needs --script or --autoplay)");
    app.add_option("--script", o.script, "run this automation script");
    app.add_flag("--autoplay", o.autoplayOn,
                 "after the script (if any), the game's own driver plays the level on to its end "
                 "panel (the script line `autoplay next` makes it press on to the next levels)");
    app.add_option("--scene", o.scene, "start in this scene (index or name) instead of scene 0");
    app.add_option("--trace", o.trace,
                   "write the trace as JSON lines to FILE, or - for standard output");
    app.add_option("--record", o.record,
                   "write the session as an automation script that replays it");
    app.add_option("--save", o.save, "folder of the settings store and game.log");
    app.add_option("--seed", o.seed, "random seed (same seed and script give the same trace)");
    app.add_option("--window", o.window, "window size WxH");
    app.add_flag("--fullscreen", o.fullscreen, "start full screen");
    app.add_option("--screenshot", o.screenshot,
                   "windowed: save a PNG of the frame after the script");
    app.add_flag("--no-focus-pause", o.noFocusPause,
                 "windowed: keep playing when the window loses focus");
    app.add_flag("--profile", o.profile,
                 "time each part of the frame; print a table and trace it at the end");
    app.add_flag("--validate", o.doValidate, "check every scene and table, then exit");
    app.add_flag("--version", o.showVersion, "print the version and exit");
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e);  // --help
    } catch (const CLI::ParseError& e) {
        // A command line the game does not understand is a usage error (status 2).
        std::cerr << "pursuit: " << e.what() << '\n' << kUsage << '\n';
        return 2;
    }
    return std::nullopt;
}

// What ends the run before any game starts (--version, --validate, options that do not go
// together, no display); reads the window size.
std::optional<int> answerBeforePlay(Options& o) {
    if (o.showVersion) {
        std::cout << "pursuit " << PURSUIT_VERSION << '\n';
        return 0;
    }
    if (o.doValidate) return validate(contentDir());
    if (o.headless && o.script.empty() && !o.autoplayOn) {
        std::cerr << "--headless needs --script FILE or --autoplay\n";
        return 2;
    }
    if (!o.headless && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        std::cerr << "no display found; run with --headless\n";
        return 1;
    }
    if (!o.window.empty()) {
        char x = 0;
        std::istringstream in(o.window);
        if (!(in >> o.width >> x >> o.height) || (x != 'x' && x != 'X') || o.width < 320 ||
            o.height < 240 || o.width > 16384 || o.height > 16384) {
            std::cerr << "--window takes a size such as 1280x720\n";
            return 2;
        }
    }
    return std::nullopt;
}

// A game being played: its world, its outputs and how the run ends.
struct Run {
    const Options& o;
    engine::World& world;
    const KeptFiles& kept;
    engine::OutFile& recording;
    engine::Recorder* recorder = nullptr;  // owned by the world; none without --record

    // Losing focus during play opens the game's own pause, as a phone call would.
    std::function<void()> pause() const {
        return [&world = world, recorder = recorder] {
            game::pauseForLostFocus(world, [recorder] {
                if (recorder) recorder->focusLost();
            });
        };
    }
    // The frame profile, when asked for, once the run is over.
    void report() const {
        if (o.profile) std::cout << engine::reportFrameProfile(world);
    }
    // Every output that could not be written is said, and the run fails (status 1).
    bool outputsWritten() const {
        bool ok = true;
        if (recorder && (!recording.close() || recording.failed())) {
            std::cerr << "the recording could not be written to " << o.record << ": "
                      << recording.error() << '\n';
            ok = false;
        }
        world.trace().flush();
        if (!o.trace.empty() && world.trace().failed()) {
            std::cerr << "the trace could not be written to " << o.trace << ": "
                      << world.trace().error() << '\n';
            ok = false;
        }
        return ok;
    }
};

int playWindowed(const Run& run) {
    const Options& o = run.o;
    engine::World& world = run.world;
    app::WindowedOptions options;
    options.width = o.width;
    options.height = o.height;
    options.fullscreen = o.fullscreen;
    options.pauseOnFocusLoss = !o.noFocusPause;
    options.script = o.script;
    options.screenshot = o.screenshot;
    options.outputRefusal = [kept = run.kept](const std::string& file) {
        return kept.refusal(file, "shot");
    };
    if (run.recorder) options.lineObserver = run.recorder->lineObserver();
    app::AutoplaySession autoplay(world, std::cout);
    options.prepareRunner = [&](engine::AutomationRunner& r) { autoplay.install(r); };
    if (o.autoplayOn)
        options.afterScript = [&](engine::AutomationRunner& r) { autoplay.playOn(r); };
    int status = app::runWindowed(world, options, run.pause());
    if (run.recorder) run.recorder->finish();
    run.report();
    world.commitSettings();
    reportUnsaved(world);
    if (!run.outputsWritten() && status == 0) status = 1;
    return status;
}

int playHeadless(const Run& run) {
    const Options& o = run.o;
    engine::World& world = run.world;
    engine::InFile in;
    if (!o.script.empty()) in.open(o.script);
    engine::AutomationHost host;
    host.focusLost = run.pause();
    host.advanceFrame = [&] {
        world.frame(1.0 / 60.0);
        return true;
    };
    host.advanceFrameBy = [&](double realDelta) {
        world.frame(realDelta);
        return true;
    };
    // No window, but the UI lays out for the size asked for, so a layout can be checked.
    if (!o.window.empty()) engine::installUi(world).setScreenSize(o.width, o.height);
    engine::AutomationRunner runner(world, host, o.script);
    runner.setHooks(engine::engineAutomationHooks(world));
    if (run.recorder) runner.setLineObserver(run.recorder->lineObserver());
    app::AutoplaySession autoplay(world, std::cout);
    autoplay.install(runner);
    int status = o.script.empty() ? 0 : runner.run(in, std::cerr);
    if (status == 0 && o.autoplayOn && !runner.quitRequested()) {
        try {
            autoplay.playOn(runner);
        } catch (const engine::AutomationRunner::BadLine& e) {
            std::cerr << "autoplay: " << e.what() << '\n';
            status = 2;
        }
    }
    // A level the driver played and did not win fails the run (status 3).
    if (status == 0 && autoplay.notWon() > 0) status = 3;
    if (run.recorder) run.recorder->finish();
    run.report();
    world.commitSettings();
    // Progress the player made but the store could not keep is a failed run, not a quiet one.
    if (reportUnsaved(world) > 0 && status == 0) status = 1;
    if (!run.outputsWritten() && status == 0) status = 1;
    return status;
}

// Builds the world the options ask for, loads the starting scene and plays it, windowed or
// headless.
int play(const Options& o) {
    engine::WorldConfig cfg;
    cfg.contentDir = contentDir();
    std::filesystem::path saveDir =
        o.save.empty() ? defaultSaveDir() : std::filesystem::path(o.save);
    // A recording, whoever made it, writes nothing into a save folder: its store lives
    // in memory and it keeps no log.
    bool replay = !o.script.empty() && engine::isRecording(o.script);
    cfg.saveDir = replay ? std::filesystem::path() : saveDir;
    cfg.seed = o.seed;
    cfg.headless = o.headless;
    KeptFiles kept(saveDir, o.script);
    for (const auto& [output, what] :
         {std::pair{o.trace, "--trace"}, {o.record, "--record"}, {o.screenshot, "--screenshot"}})
        if (std::string why = kept.refusal(output, what); !why.empty()) {
            std::cerr << why << '\n';
            return 2;
        }
    // One game to a save folder, held until after the world's last save.
    std::string inUse;
    auto saveLock = engine::SaveFolderLock::acquire(cfg.saveDir, inUse);
    if (!saveLock) {
        std::cerr << inUse << '\n';
        return 1;
    }
    engine::World world(cfg);
    if (!o.trace.empty() && !world.trace().open(o.trace)) {
        std::cerr << "cannot write the trace to " << o.trace << ": " << world.trace().error()
                  << '\n';
        return 1;
    }
    game::registerAssets(world.assets());
    engine::installEngine(world, o.headless);
    game::registerAll(world.registry());
    game::applySoundSetting(world);
    if (o.profile) engine::enableFrameProfile(world);

    // The recording opens with the keys the starting scene loads with.
    engine::OutFile recording;
    Run run{o, world, kept, recording};
    if (!o.record.empty()) {
        if (!recording.open(o.record)) {
            std::cerr << "cannot write the recording to " << o.record << ": " << recording.error()
                      << '\n';
            return 1;
        }
        run.recorder = &engine::installRecorder(world, recording);
    }

    int startIndex = 0;
    if (!o.scene.empty()) {
        startIndex = sceneIndexOf(world, o.scene);
        if (startIndex < 0 || startIndex >= static_cast<int>(world.content().sceneNames().size())) {
            std::cerr << "no scene '" << o.scene << "' in the scene list\n";
            return 2;
        }
    }
    if (run.recorder) run.recorder->begin(o.seed, startIndex);
    if (!world.loadSceneNow(startIndex)) {
        std::cerr << "the starting scene could not be loaded; see game.log\n";
        return 1;
    }
    if (std::string why = o.script.empty() ? "" : scriptProblem(o.script); !why.empty()) {
        std::cerr << why << '\n';
        return 2;
    }
    return o.headless ? playHeadless(run) : playWindowed(run);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (auto status = parseOptions(argc, argv, options)) return *status;
    if (auto status = answerBeforePlay(options)) return *status;
    try {
        return play(options);
    } catch (const std::exception& e) {
        std::cerr << "internal failure: " << e.what() << '\n';
        return 1;
    }
}
