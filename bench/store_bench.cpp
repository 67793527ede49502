// Per-frame cost of the settings store on a real file (WAL, synchronous FULL).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench_dir.h"
#include "platform/store.h"

namespace {

namespace fs = std::filesystem;
using engine::SettingsStore;

using bench::BenchDir;

// A store holding a typical save: a few dozen keys.
std::unique_ptr<SettingsStore> typicalSave(const fs::path& dir) {
    auto store = SettingsStore::open(dir, {});
    for (int i = 0; i < 40; ++i) store->set("unlock.item." + std::to_string(i), i);
    store->set("coins", 1250);
    store->commit();
    return store;
}

// One write in the frame: what collecting a coin costs.
void BM_WriteAndCommit(benchmark::State& state) {
    BenchDir dir;
    auto store = typicalSave(dir.path());
    if (store->file().empty()) state.SkipWithError("no file-backed store");
    int32_t coins = 0;
    for (auto _ : state) {
        store->set("coins", ++coins);
        store->commit();
    }
    if (store->hasPending()) state.SkipWithError("commit failed");
}
BENCHMARK(BM_WriteAndCommit)->UseRealTime();

// Most frames write nothing, and commit() runs at the end of every one.
void BM_CommitNothing(benchmark::State& state) {
    BenchDir dir;
    auto store = typicalSave(dir.path());
    for (auto _ : state) {
        store->commit();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CommitNothing);

void BM_Get(benchmark::State& state) {
    BenchDir dir;
    auto store = typicalSave(dir.path());
    for (auto _ : state) benchmark::DoNotOptimize(store->get("unlock.item.27"));
}
BENCHMARK(BM_Get);

}  // namespace
