// What the game's own driver costs beside the game, and what playing every level costs:
// - BM_DrivenFrame/MODE/LEVEL: the level played to its end panel by the driver; "frame_us" is
//   the mean CPU time of the world's frame, "driver_us" the driver's own CPU time a frame
//   (deciding and writing its input lines), "driver_share" the driver's part of the whole.
// - BM_HeldFrame/MODE/LEVEL: the same level for as many frames with the controls held still
//   (the car rolling on at a steady throttle): the frame without any driver.
// - BM_EveryLevel: CPU seconds of playing every level the driver can (one pass); counters
//   "levels" and "won".
// Times are on the thread's own CPU clock, so a busy machine moves them little.
#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <string>

#include "app/GameScripts.h"
#include "assets/GameAssets.h"
#include "autoplay/Autoplay.h"
#include "hud/Uicontrol.h"
#include "level/GameControl.h"
#include "platform/automation.h"
#include "platform/install.h"
#include "platform/kits/flight.h"
#include "platform/kits/heli.h"
#include "platform/world.h"
#include "state/Scenes.h"
#include "support/GameStatics.h"

namespace {

constexpr double kFrame = 1.0 / 60.0;

double threadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// A level of the shipped City from a fresh save, mid-range vehicle, with a runner whose
// frames are timed.
class Level {
  public:
    Level(int mode, int level, uint64_t seed = 1) {
        engine::WorldConfig cfg;
        cfg.contentDir = PURSUIT_CONTENT_DIR;
        cfg.seed = seed;
        cfg.headless = true;
        world_ = std::make_unique<engine::World>(cfg);
        game::registerAssets(world_->assets());
        engine::installEngine(*world_, true);
        game::registerAll(world_->registry());
        const char* vehicle = mode == 1 ? "aero_cars" : mode == 2 ? "heli_cars" : "chase_cars";
        world_->prefs().setInt("Mode", mode);
        world_->prefs().setInt("Levels", level);
        world_->prefs().setInt(vehicle, 3);
        world_->loadSceneNow(state::scenes::City);
        engine::AutomationHost host;
        host.advanceFrame = [this] {
            double t0 = threadSeconds();
            world_->frame(kFrame);
            frameSeconds += threadSeconds() - t0;
            ++frames;
            return true;
        };
        runner_ = std::make_unique<engine::AutomationRunner>(*world_, host, "autoplay-bench");
        runner_->setHooks(engine::engineAutomationHooks(*world_));
    }
    ~Level() {
        runner_.reset();
        world_.reset();
        testsupport::forgetGameStatics();
    }
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;

    autoplay::LevelReport play() {
        autoplay::Autoplay driver(*world_, [this](const std::string& l) { runner_->runLine(l); });
        return driver.play();
    }
    void run(const std::string& line) { runner_->runLine(line); }

    long frames = 0;
    double frameSeconds = 0.0;

  private:
    std::unique_ptr<engine::World> world_;
    std::unique_ptr<engine::AutomationRunner> runner_;
};

void BM_DrivenFrame(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0)), level = static_cast<int>(state.range(1));
    long frames = 0;
    double all = 0.0, inFrames = 0.0;
    bool won = true;
    for (auto _ : state) {
        Level l(mode, level);
        double t0 = threadSeconds();
        won = l.play().won && won;
        all += threadSeconds() - t0;
        frames += l.frames;
        inFrames += l.frameSeconds;
    }
    const double n = static_cast<double>(std::max(1L, frames));
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["frame_us"] = inFrames / n * 1e6;
    state.counters["driver_us"] = (all - inFrames) / n * 1e6;
    state.counters["driver_share"] = all > 0.0 ? (all - inFrames) / all : 0.0;
    state.counters["won"] = won ? 1 : 0;
}
BENCHMARK(BM_DrivenFrame)->Args({1, 10})->Args({3, 10})->Iterations(1)->Unit(benchmark::kSecond);

void BM_HeldFrame(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0)), level = static_cast<int>(state.range(1));
    constexpr long kFrames = 6000;
    long frames = 0;
    double inFrames = 0.0;
    for (auto _ : state) {
        Level l(mode, level);
        if (mode == 3) {
            l.run("wait 4.5s");
            l.run("tap typingTxt.okBtn_mode3");
        }
        l.run("axis Vertical 0.4");
        l.frames = 0;
        l.frameSeconds = 0.0;
        l.run("wait " + std::to_string(kFrames));
        frames += l.frames;
        inFrames += l.frameSeconds;
    }
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["frame_us"] = inFrames / static_cast<double>(std::max(1L, frames)) * 1e6;
}
BENCHMARK(BM_HeldFrame)->Args({1, 10})->Args({3, 10})->Iterations(1)->Unit(benchmark::kSecond);

void BM_EveryLevel(benchmark::State& state) {
    int levels = 0, won = 0;
    for (auto _ : state) {
        for (int mode = 1; mode <= 3; ++mode) {
            if (!autoplay::Autoplay::canPlay(mode)) continue;
            for (int level = 0; level < 20; ++level) {
                Level l(mode, level);
                won += l.play().won;
                ++levels;
            }
        }
    }
    state.counters["levels"] = levels;
    state.counters["won"] = won;
}
BENCHMARK(BM_EveryLevel)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
