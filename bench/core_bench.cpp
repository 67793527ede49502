// Per-frame cost of the engine core: script frame steps, idle timed calls and routines, and a
// settings write with its end-of-frame commit.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <filesystem>
#include <string>

#include "bench_dir.h"
#include "platform/store.h"
#include "platform/world.h"

namespace {

namespace fs = std::filesystem;
constexpr int kScripts = 10000;
constexpr double kFrame = 1.0 / 60.0;

using bench::BenchDir;

// The least a frame step can do, so the figure is the runtime's own cost.
class Ticker : public engine::Script {
  public:
    static void describe(engine::ClassBuilder<Ticker>&) {}
    void update() override { ++ticks; }
    int64_t ticks = 0;
};

// Has no frame step; keeps work scheduled far ahead.
class Sleeper : public engine::Script {
  public:
    static void describe(engine::ClassBuilder<Sleeper>& c) { c.op("Wake", &Sleeper::Wake); }
    void Wake() { ++woken; }
    engine::Routine Doze(bool realTime) {
        for (;;) {
            co_await (realTime ? engine::waitRealSeconds(1e6) : engine::waitSeconds(1e6));
            ++woken;
        }
    }
    int64_t woken = 0;
};

std::unique_ptr<engine::World> makeWorld(const fs::path& saveDir = {}) {
    engine::WorldConfig cfg;
    cfg.saveDir = saveDir;
    auto world = std::make_unique<engine::World>(cfg);
    world->registry().declare<Ticker>("Ticker");
    world->registry().declare<Sleeper>("Sleeper");
    return world;
}

// 10,000 live scripts on 10,000 objects, each with a frame step.
void BM_FrameWithLiveScripts(benchmark::State& state) {
    auto world = makeWorld();
    std::vector<engine::Ref<Ticker>> tickers;
    for (int i = 0; i < kScripts; ++i)
        tickers.push_back(world->createObject(fmt::format("T{}", i)).add<Ticker>());
    world->frame(kFrame);  // start-ups
    for (auto _ : state) world->frame(kFrame);
    if (tickers.back()->ticks != static_cast<int64_t>(state.iterations()) + 1)
        state.SkipWithError("not every script stepped every frame");
    // Seconds per script per frame (shown as ns).
    state.counters["per_script"] = benchmark::Counter(
        kScripts, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrameWithLiveScripts)->Unit(benchmark::kMicrosecond);

// 10,000 timed calls and 10,000 routines, none due: what waiting work costs a frame.
void BM_FrameWithIdleTimedCallsAndRoutines(benchmark::State& state) {
    auto world = makeWorld();
    std::vector<engine::Ref<Sleeper>> sleepers;
    for (int i = 0; i < 100; ++i) {
        auto s = world->createObject(fmt::format("S{}", i)).add<Sleeper>();
        for (int k = 0; k < kScripts / 100; ++k) {
            s->invoke("Wake", 1e6 + k);
            s->startRoutine(s->Doze(k % 2 == 0));
        }
        sleepers.push_back(s);
    }
    world->frame(kFrame);
    if (world->pendingTimedCalls() != kScripts || world->pendingRoutines() != kScripts)
        state.SkipWithError("the work was not all scheduled");
    for (auto _ : state) world->frame(kFrame);
    for (auto& s : sleepers)
        if (s->woken) state.SkipWithError("something woke early");
}
BENCHMARK(BM_FrameWithIdleTimedCallsAndRoutines)->Unit(benchmark::kMicrosecond);

// One settings write in the frame, committed to prefs.sqlite at its end.
void BM_FrameWithOneSettingsWrite(benchmark::State& state) {
    BenchDir dir;
    auto world = makeWorld(dir.path());
    if (world->prefs().store().file().empty()) state.SkipWithError("no file-backed store");
    int32_t coins = 0;
    for (auto _ : state) {
        world->prefs().setInt("coins", ++coins);
        world->frame(kFrame);
    }
    if (world->prefs().store().hasPending()) state.SkipWithError("the write was not committed");
}
BENCHMARK(BM_FrameWithOneSettingsWrite)->Unit(benchmark::kMicrosecond);

// The same frame with no write: the part of the figure above that is the commit.
void BM_FrameWithNoSettingsWrite(benchmark::State& state) {
    BenchDir dir;
    auto world = makeWorld(dir.path());
    for (auto _ : state) world->frame(kFrame);
}
BENCHMARK(BM_FrameWithNoSettingsWrite)->Unit(benchmark::kMicrosecond);

}  // namespace
