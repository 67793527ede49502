// pursuit: the game's executable. Windowed play, headless automation and content checks.
#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <cstdlib>
#include <fstream>
#include <iostream>

#include "app/GameScripts.h"
#include "platform/automation.h"
#include "platform/engine.h"
#include "platform/world.h"

namespace {

std::filesystem::path defaultSaveDir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::filesystem::path(xdg) / "skyline-pursuit";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local/share/skyline-pursuit";
    return std::filesystem::current_path() / "skyline-pursuit-save";
}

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
    game::registerAll(world.registry());
    for (size_t i = 0; i < world.content().sceneNames().size(); ++i)
        for (auto& p : world.validateScene(static_cast<int>(i))) problems.push_back(p);
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(content / "templates", ec)) {
        if (entry.path().extension() != ".json") continue;
        for (auto& p : world.validateTemplate(entry.path().stem().string())) problems.push_back(p);
    }
    engine::Trace trace;
    engine::Log log(trace);
    engine::Links links(log, trace);
    for (const auto& line : links.load(content / "links.json"))
        problems.push_back({"", "", line});
    for (const auto& p : problems) std::cout << (p.file.empty() ? p.message : p.text()) << '\n';
    if (!problems.empty()) return 2;
    std::cout << fmt::format("content is valid: {} scenes\n", world.content().sceneNames().size());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Skyline Pursuit: hunt criminals' vehicles across the city by road, air and rotor."};
    bool headless = false, doValidate = false, fullscreen = false, showVersion = false;
    std::string script, scene, trace, save, window;
    uint64_t seed = 1;
    app.add_flag("--headless", headless, "no window and no sound (needs --script)");
    app.add_option("--script", script, "run this automation script");
    app.add_option("--scene", scene, "start in this scene (index or name) instead of scene 0");
    app.add_option("--trace", trace, "write the trace as JSON lines to FILE, or - for standard output");
    app.add_option("--save", save, "folder of the settings store and game.log");
    app.add_option("--seed", seed, "random seed (same seed and script give the same trace)");
    app.add_option("--window", window, "window size WxH");
    app.add_flag("--fullscreen", fullscreen, "start full screen");
    app.add_flag("--validate", doValidate, "check every scene and table, then exit");
    app.add_flag("--version", showVersion, "print the version and exit");
    CLI11_PARSE(app, argc, argv);

    if (showVersion) {
        std::cout << "pursuit " << PURSUIT_VERSION << '\n';
        return 0;
    }
    if (doValidate) return validate(contentDir());
    if (headless && script.empty()) {
        std::cerr << "--headless needs --script FILE\n";
        return 2;
    }
    if (!headless) {
        std::cerr << "windowed play is not available in this build yet; run with --headless --script FILE\n";
        return 1;
    }

    try {
        engine::WorldConfig cfg;
        cfg.contentDir = contentDir();
        cfg.saveDir = save.empty() ? defaultSaveDir() : std::filesystem::path(save);
        cfg.seed = seed;
        cfg.headless = headless;
        engine::World world(cfg);
        if (!trace.empty() && !world.trace().open(trace)) {
            std::cerr << "cannot write the trace to " << trace << '\n';
            return 1;
        }
        engine::installEngine(world, headless);
        game::registerAll(world.registry());

        int startIndex = 0;
        if (!scene.empty()) {
            try {
                startIndex = std::stoi(scene);
            } catch (const std::exception&) {
                startIndex = world.content().indexOf(scene);
            }
            if (startIndex < 0 || startIndex >= static_cast<int>(world.content().sceneNames().size())) {
                std::cerr << "no scene '" << scene << "' in the scene list\n";
                return 2;
            }
        }
        if (!world.loadSceneNow(startIndex)) {
            std::cerr << "the starting scene could not be loaded; see game.log\n";
            return 1;
        }

        std::ifstream in(script);
        if (!in) {
            std::cerr << "cannot read the script " << script << '\n';
            return 2;
        }
        engine::AutomationHost host;
        host.advanceFrame = [&] {
            world.frame(1.0 / 60.0);
            return true;
        };
        engine::AutomationRunner runner(world, host, script);
        runner.setHooks(engine::engineAutomationHooks(world));
        int status = runner.run(in, std::cerr);
        world.commitSettings();
        world.trace().flush();
        return status;
    } catch (const std::exception& e) {
        std::cerr << "internal failure: " << e.what() << '\n';
        return 1;
    }
}
