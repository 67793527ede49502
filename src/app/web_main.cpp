// pursuit in a browser: the same world and windowed session as on a desktop, driven by the
// browser's frame callback (emscripten_set_main_loop) instead of a loop of our own.
//
// The page (web/page.js) mounts the save folder before this runs, and syncs it back to the
// browser's storage whenever a frame has saved settings (pageSaved). Automation scripts come
// from the page (a URL parameter or pursuit_run_script): their lines run between frames, and
// `wait` lets real browser frames pass, so what a script does is drawn as it happens.
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <cstdlib>
#include <deque>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/GameScripts.h"
#include "app/windowed.h"
#include "assets/GameAssets.h"
#include "platform/automation.h"
#include "platform/install.h"
#include "platform/store.h"
#include "platform/ui.h"
#include "platform/web.h"
#include "platform/world.h"

namespace {

constexpr const char* kContentDir = "/content";
constexpr const char* kSaveDir = "/save";

// 1 when the page could not open persistent storage and the save folder is memory only.
// clang-format off
EM_JS(int, pageStorageIsMemory, (), { return Module['pursuitStorage'] == 'memory' ? 1 : 0; });
// A frame committed settings: copy the save folder to the browser's storage.
EM_JS(void, pageSaved, (), {
    if (Module['pursuitSaved']) Module['pursuitSaved']();
});
EM_JS(void, pageFirstFrame, (), {
    if (Module['pursuitFirstFrame']) Module['pursuitFirstFrame']();
});
// The game cannot run here: the page says why in words.
EM_JS(void, pageRefuse, (const char* why), {
    if (Module['pursuitRefuse']) Module['pursuitRefuse'](UTF8ToString(why));
});
// A context given back has none of the extensions the first one was made with.
EM_JS(void, enableDefaultExtensions, (), {
    var context = GL.currentContext;
    if (!context) return;
    context.initExtensionsDone = false;
    GL.initExtensions(context);
});
// clang-format on

// The page's automation: lines queued by the page, run between frames.
class PageScript {
  public:
    enum class State { Idle = -1, Done = 0, BadLine = 2 };

    PageScript(engine::World& world, app::WindowedSession& session) : world_(world) {
        engine::AutomationHost host;
        host.advanceFrame = [&session] { return session.step(); };
        host.screenshot = [&session](const std::string& file, std::string& error) {
            return session.shoot(file, error);
        };
        runner_ = std::make_unique<engine::AutomationRunner>(world, host, "page");
        runner_->setHooks(engine::engineAutomationHooks(world));
    }

    // False while an earlier script still runs.
    bool start(const std::string& text) {
        if (running()) return false;
        lines_.clear();
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines_.push_back(line);
        number_ = 0;
        waitFrames_ = 0;
        waitUntil_.reset();
        state_ = State::Idle;
        running_ = true;
        return true;
    }

    bool running() const { return running_; }
    int status() const { return running_ ? -1 : static_cast<int>(state_); }
    engine::AutomationRunner& runner() { return *runner_; }

    // Runs lines up to the next wait; true when this frame is one the script waits through.
    void beforeFrame() {
        if (!running_) return;
        if (waitFrames_ > 0) {
            --waitFrames_;
            return;
        }
        if (waitUntil_ && world_.time().realtime + 1e-9 < *waitUntil_) return;
        waitUntil_.reset();
        while (!lines_.empty()) {
            std::string line = std::move(lines_.front());
            lines_.pop_front();
            ++number_;
            try {
                if (startWait(line)) {
                    if (waitFrames_ > 0) --waitFrames_;  // this frame is the first one waited
                    if (waitFrames_ > 0 || waitUntil_) return;
                    continue;
                }
                runner_->runLine(line);
            } catch (const engine::AutomationRunner::BadLine& e) {
                std::cerr << "page:" << number_ << ": " << e.what() << std::endl;
                finish(State::BadLine);
                return;
            }
            if (runner_->quitRequested() || world_.quitRequested()) break;
        }
        finish(State::Done);
    }

  private:
    // A `wait` line starts a wait over real browser frames; false for any other line.
    bool startWait(const std::string& line) {
        std::istringstream in(line.substr(0, line.find('#')));
        std::vector<std::string> words;
        for (std::string w; in >> w;) words.push_back(w);
        if (words.empty() || words[0] != "wait") return false;
        if (words.size() != 2) throw engine::AutomationRunner::BadLine("usage: wait N | wait Ss");
        const std::string& a = words[1];
        char* end = nullptr;
        if (!a.empty() && a.back() == 's') {
            double s = std::strtod(a.c_str(), &end);
            if (end != a.c_str() + a.size() - 1 || !(s >= 0))
                throw engine::AutomationRunner::BadLine(
                    "wait takes a number of seconds such as 2.5s");
            waitUntil_ = world_.time().realtime + s;
        } else {
            long n = std::strtol(a.c_str(), &end, 10);
            if (a.empty() || end != a.c_str() + a.size() || n < 0)
                throw engine::AutomationRunner::BadLine(
                    "wait takes a number of frames or seconds (2.5s)");
            waitFrames_ = n;
        }
        return true;
    }

    void finish(State state) {
        state_ = state;
        running_ = false;
        lines_.clear();
        world_.trace().flush();
    }

    engine::World& world_;
    std::unique_ptr<engine::AutomationRunner> runner_;
    std::deque<std::string> lines_;
    int number_ = 0;
    long waitFrames_ = 0;
    std::optional<double> waitUntil_;
    State state_ = State::Idle;
    bool running_ = false;
};

// Everything the browser's frame callback needs; it outlives main(), which returns to the
// browser after setting the loop up.
struct WebGame {
    std::unique_ptr<engine::World> world;
    std::unique_ptr<app::WindowedSession> session;
    std::unique_ptr<PageScript> script;
    uint64_t savedCommits = 0;
    // The store as this tab last read or wrote the shared save: what differs from it is this
    // tab's own progress, laid over whatever another tab saved meanwhile.
    engine::SettingsStore::Values syncedValues;
    bool firstFrameShown = false;
    bool contextLost = false;
    // Frame cost while playing, for the page's figures.
    double frameMsTotal = 0;
    long framesTimed = 0;
    std::string reply;  // the last string handed to the page

    void frame() {
        // No GPU until the browser gives the context back; the game waits, as when hidden.
        if (contextLost) return;
        script->beforeFrame();
        double start = emscripten_get_now();
        session->step();
        frameMsTotal += emscripten_get_now() - start;
        ++framesTimed;
        uint64_t saved = world->prefs().store().savedCommits();
        if (saved != savedCommits) {
            savedCommits = saved;
            pageSaved();
        }
        if (!firstFrameShown) {
            firstFrameShown = true;
            pageFirstFrame();
        }
    }
};

std::unique_ptr<WebGame> webGame;

void registerContextLoss() {
    emscripten_set_webglcontextlost_callback(
        "#canvas", nullptr, true, [](int, const void*, void*) -> EM_BOOL {
            webGame->contextLost = true;
            webGame->world->log().line("the graphics context was lost; waiting for it back");
            return EM_TRUE;  // asks the browser to give it back
        });
    emscripten_set_webglcontextrestored_callback(
        "#canvas", nullptr, true, [](int, const void*, void*) -> EM_BOOL {
            enableDefaultExtensions();
            std::string message;
            if (!webGame->session->recreateRenderer(message)) {
                std::cerr << "the graphics could not be restored: " << message << '\n';
                pageRefuse(("The graphics could not be restored: " + message).c_str());
                emscripten_cancel_main_loop();
                return EM_TRUE;
            }
            webGame->contextLost = false;
            webGame->world->log().line("the graphics context is back; the game goes on");
            return EM_TRUE;
        });
}

struct Arguments {
    bool trace = false;
    bool fixedFrames = false;
    uint64_t seed = 1;
    std::string scene;
};

// The page passes its URL parameters as arguments: --trace, --fixed-frames, --seed N,
// --scene INDEX|NAME.
Arguments parseArguments(int argc, char** argv) {
    Arguments a;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        bool hasValue = i + 1 < argc;
        if (arg == "--trace")
            a.trace = true;
        else if (arg == "--fixed-frames")
            a.fixedFrames = true;
        else if (arg == "--seed" && hasValue)
            a.seed = std::strtoull(argv[++i], nullptr, 10);
        else if (arg == "--scene" && hasValue)
            a.scene = argv[++i];
        else
            std::cerr << "ignoring the argument " << arg << '\n';
    }
    return a;
}

}  // namespace

extern "C" {

// Starts an automation script (its lines separated by newlines): 0 when started, 1 while
// another still runs.
EMSCRIPTEN_KEEPALIVE int pursuit_run_script(const char* text) {
    if (!webGame) return 1;
    return webGame->script->start(text) ? 0 : 1;
}

// -1 while a script runs, 0 when it ended, 2 when it stopped at a bad line (the line and
// the reason are on the console).
EMSCRIPTEN_KEEPALIVE int pursuit_script_status() {
    return webGame ? webGame->script->status() : -1;
}

// The screen rect of the widget a REF names, in canvas pixels, as JSON
// {"x","y","w","h","canvas":[w,h]}; null when it names nothing on screen.
EMSCRIPTEN_KEEPALIVE const char* pursuit_widget_rect(const char* ref) {
    if (!webGame) return "null";
    webGame->reply = "null";
    try {
        engine::RefTarget target = webGame->script->runner().resolve(ref);
        auto* ui = webGame->world->subsystem<engine::UiSystem>();
        if (ui) {
            if (auto r = ui->rectOf(target.object)) {
                glm::ivec2 screen = ui->screenSize();
                webGame->reply = nlohmann::json{{"x", r->x},
                                                {"y", r->y},
                                                {"w", r->w},
                                                {"h", r->h},
                                                {"canvas", {screen.x, screen.y}}}
                                     .dump();
            }
        }
    } catch (const std::exception&) {
    }
    return webGame->reply.c_str();
}

// Lets go of the save file so the page can bring in the newest save another tab made; the
// frames stop until pursuit_saves_reload.
EMSCRIPTEN_KEEPALIVE void pursuit_saves_release() {
    if (!webGame) return;
    emscripten_pause_main_loop();
    webGame->world->prefs().store().release();
}

// Opens the save file the page brought in, lays this tab's own progress over it and saves
// the result (the page then writes it back for every tab); the frames go on. Gives how many
// keys of this tab's own went in: none, and there is nothing new to tell the other tabs.
EMSCRIPTEN_KEEPALIVE int pursuit_saves_reload() {
    if (!webGame) return 0;
    engine::SettingsStore& store = webGame->world->prefs().store();
    engine::SettingsStore::Values mine;
    for (const auto& [key, value] : store.all()) {
        auto it = webGame->syncedValues.find(key);
        if (it == webGame->syncedValues.end() || it->second != value) mine.emplace(key, value);
    }
    store.reload(mine);
    webGame->syncedValues = store.all();
    webGame->savedCommits = store.savedCommits();
    emscripten_resume_main_loop();
    return static_cast<int>(mine.size());
}

// Runs `frames` world frames of 1/60 s with no drawing, as a headless run does, and gives
// the mean milliseconds per frame.
EMSCRIPTEN_KEEPALIVE double pursuit_bench_frames(int frames) {
    if (!webGame || frames <= 0) return 0;
    double start = emscripten_get_now();
    for (int i = 0; i < frames; ++i) webGame->world->frame(1.0 / 60.0);
    return (emscripten_get_now() - start) / frames;
}

// The mean milliseconds of a drawn frame (world, drawing and GL calls) since the last call.
EMSCRIPTEN_KEEPALIVE double pursuit_frame_ms() {
    if (!webGame || webGame->framesTimed == 0) return 0;
    double mean = webGame->frameMsTotal / static_cast<double>(webGame->framesTimed);
    webGame->frameMsTotal = 0;
    webGame->framesTimed = 0;
    return mean;
}

}  // extern "C"

int main(int argc, char** argv) {
    Arguments args = parseArguments(argc, argv);
    try {
        webGame = std::make_unique<WebGame>();
        engine::WorldConfig cfg;
        cfg.contentDir = kContentDir;
        cfg.saveDir = kSaveDir;
        cfg.seed = args.seed;
        cfg.headless = false;
        webGame->world = std::make_unique<engine::World>(cfg);
        engine::World& world = *webGame->world;
        // As loaded from the browser's storage: the first frame's save writes back what the
        // start scene wrote.
        webGame->syncedValues = world.prefs().store().all();
        if (args.trace) world.trace().open("-");
        game::registerAssets(world.assets());
        engine::installEngine(world, false);
        game::registerAll(world.registry());
        game::applySoundSetting(world);
        if (pageStorageIsMemory())
            world.log().line(
                "this browser keeps no saved progress: settings last until the page closes");

        int startIndex = 0;
        if (!args.scene.empty()) {
            char* end = nullptr;
            long n = std::strtol(args.scene.c_str(), &end, 10);
            startIndex = *end == '\0' ? static_cast<int>(n) : world.content().indexOf(args.scene);
        }
        if (!world.loadSceneNow(startIndex) && !world.loadSceneNow(0)) {
            std::cerr << "the starting scene could not be loaded; see the console\n";
            return 1;
        }
        engine::installDeviceTilt(world);

        app::WindowedOptions options;
        options.pauseOnFocusLoss = true;
        options.samples = 4;
        if (args.fixedFrames) options.fixedFrameTime = 1.0 / 60.0;
        webGame->session = std::make_unique<app::WindowedSession>(
            world, options, [&world] { game::pauseForLostFocus(world); });
        std::string message;
        if (!webGame->session->open(message)) {
            std::cerr << message << '\n';
            pageRefuse(message.c_str());
            return 1;
        }
        registerContextLoss();
        webGame->script = std::make_unique<PageScript>(world, *webGame->session);
    } catch (const std::exception& e) {
        std::cerr << "internal failure: " << e.what() << '\n';
        return 1;
    }
    // The browser calls the frame at its display rate; main returns to it now, and the
    // game lives on in `webGame`.
    emscripten_set_main_loop(
        [] {
            try {
                webGame->frame();
            } catch (const std::exception& e) {
                std::cerr << "internal failure: " << e.what() << '\n';
                emscripten_cancel_main_loop();
            }
        },
        0, false);
    return 0;
}
