// Frame cost of the renderer under whatever OpenGL the display offers (run it under
// xvfb-run with LIBGL_ALWAYS_SOFTWARE=1 for Mesa's software renderer): a city view of 300
// buildings and 40 cars with the driving HUD, against the same HUD over an empty sky.
// Reports the median frame (update, draw and finish) and the draw calls per frame; the
// city view is also drawn with the camera moving, without shadows, and with the low
// graphics setting (no shadow map, half resolution). RB_SHOT=PREFIX saves the last frame of
// each view as PREFIX_city.png / PREFIX_empty.png, to compare looks between builds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "../tests/windowed/city.h"
#include "assets/GameAssets.h"
#include "platform/install.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "platform/window.h"
#include "platform/world.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;

std::unique_ptr<engine::World> benchWorld() {
    engine::WorldConfig cfg;
    cfg.contentDir =
        std::filesystem::path(PURSUIT_CONTENT_DIR) / ".." / "tests" / "fixtures" / "render";
    cfg.headless = false;
    auto world = std::make_unique<engine::World>(cfg);
    engine::registerRenderComponents(world->registry());
    engine::registerUiComponents(world->registry());
    engine::registerEngineAssets(world->assets());
    game::registerAssets(world->assets());
    engine::installUi(*world);
    world->loadSceneNow(world->content().indexOf("Empty"));
    return world;
}

// `moving`: the camera rolls forward along the street at 30 m/s, as while driving, so the
// shadow map is drawn again every frame.
void runFrames(benchmark::State& state, bool city, engine::RenderQuality quality = {},
               bool moving = false) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        state.SkipWithError("no display: run under xvfb-run -a -s \"-screen 0 1280x720x24\"");
        return;
    }
    auto world = benchWorld();
    if (city) {
        cityfixture::buildCity(*world, 300, 40);
    } else {
        engine::Object eye = world->createObject("MainCamera");
        eye.setPosition({0, 3, 0});
        eye.add<engine::Camera>();
    }
    cityfixture::buildHud(*world);

    engine::Window::Failure failure{};
    std::string message;
    auto window =
        engine::Window::open({kWidth, kHeight, false, "render bench", true}, failure, message);
    if (!window) {
        state.SkipWithError(message.c_str());
        return;
    }
    auto renderer = engine::Renderer::create(*world, &engine::Window::getProcAddress, message);
    if (!renderer) {
        state.SkipWithError(message.c_str());
        return;
    }
    renderer->setQuality(quality);
    auto* ui = world->subsystem<engine::UiSystem>();
    engine::Object eye = world->find("MainCamera");
    auto frame = [&] {
        if (moving) {
            // Along the road: the camera looks a little down, and would otherwise sink
            // under the street within half a second.
            glm::vec3 ahead = eye.forward();
            ahead.y = 0.0f;
            eye.setPosition(eye.position() + glm::normalize(ahead) * 0.5f);
        }
        glm::ivec2 size = window->framebufferSize();
        ui->setScreenSize(size.x, size.y);
        world->frame(1.0 / 60.0);
        renderer->drawFrame(size.x, size.y);
        renderer->finish();
        window->swapBuffers();
        window->pollEvents();
    };
    for (int i = 0; i < 5; ++i) frame();  // warm-up: buffers grow, shaders settle

    // Wall time per frame, and the work of all threads (the software renderer's included),
    // which a busy machine disturbs less.
    auto cpuNow = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
    };
    std::vector<double> ms, cpu;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        double cpuStart = cpuNow();
        frame();
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
        cpu.push_back(cpuNow() - cpuStart);
    }
    if (const char* shot = std::getenv("RB_SHOT")) {
        std::string err;
        renderer->savePng(std::string(shot) + (city ? "_city.png" : "_empty.png"), err);
    }
    std::sort(ms.begin(), ms.end());
    std::sort(cpu.begin(), cpu.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["cpu_ms"] = cpu[cpu.size() / 2];
    // The cheapest frame: what the work itself costs when nothing else competes for the
    // machine (steadier than the median on a shared one).
    state.counters["cpu_ms_min"] = cpu.front();
    state.counters["draw_calls"] = renderer->stats().drawCalls;
    state.counters["instances"] = renderer->stats().instances;
    state.counters["triangles"] = renderer->stats().triangles;
    state.counters["shadow_triangles"] = renderer->stats().shadowTriangles;
    state.counters["shadow_passes"] = renderer->stats().shadowPasses;
    // Ground shaded from its shadow mask (0 while the map is drawn again every frame).
    state.counters["ground_from_mask"] = renderer->stats().groundInstances;
    // Sunlit faces shaded from the map's depth range first (0 while the map is drawn again).
    state.counters["from_range"] = renderer->stats().rangeInstances;
    state.counters["ui_quads"] = renderer->stats().uiQuads;
    state.SetLabel(renderer->driverDescription());
}

void BM_CityViewWithHud(benchmark::State& state) {
    runFrames(state, true);
}
void BM_EmptySkyWithHud(benchmark::State& state) {
    runFrames(state, false);
}
// Without the shadow map: what the shadow pass and its lookups cost.
void BM_CityViewWithHudNoShadows(benchmark::State& state) {
    runFrames(state, true, {false, 1.0f});
}
// Driving: the shadow map cannot be kept from one frame to the next.
void BM_CityViewWithHudMoving(benchmark::State& state) {
    runFrames(state, true, {}, true);
}
// The "graphics" setting at low.
void BM_CityViewWithHudLowGraphics(benchmark::State& state) {
    runFrames(state, true, {false, 0.5f});
}

// RB_FRAMES=N measures N frames a view instead of 120 (fewer, for a run under a profiler).
int frames() {
    const char* text = std::getenv("RB_FRAMES");
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : 120;
}

BENCHMARK(BM_CityViewWithHud)->Iterations(frames())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmptySkyWithHud)->Iterations(frames())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CityViewWithHudMoving)->Iterations(frames())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CityViewWithHudNoShadows)->Iterations(frames())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CityViewWithHudLowGraphics)->Iterations(frames())->Unit(benchmark::kMillisecond);

}  // namespace
