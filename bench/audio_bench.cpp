// How long the game spends making its sounds at start, and a busy frame of particles.
#include <benchmark/benchmark.h>

#include "assets/Clips.h"
#include "assets/GameAssets.h"
#include "platform/audio.h"
#include "platform/audio/clips.h"
#include "platform/particles.h"

// Times clip synthesis, first over the whole catalogue and then one clip per benchmark argument,
// followed by frames of a world full of particle effects. Setup stays outside the timed loops.
static void BM_SynthesiseAllClips(benchmark::State& state) {
    engine::AssetCatalog catalog;
    game::registerAssets(catalog);
    for (auto _ : state) {
        auto clips = engine::audio::synthesiseAll(catalog);
        // The result is otherwise unused, so this keeps the optimiser from dropping the work being
        // timed.
        benchmark::DoNotOptimize(clips.data());
    }
}
BENCHMARK(BM_SynthesiseAllClips)->Unit(benchmark::kMillisecond);

static void BM_SynthesiseClip(benchmark::State& state) {
    const auto& spec = game::assets::clips()[size_t(state.range(0))];
    state.SetLabel(spec.name);
    for (auto _ : state) {
        auto clip = engine::audio::synthesise(spec);
        benchmark::DoNotOptimize(clip.pcm.data());
    }
}
// DenseRange includes both ends, hence the minus one. Registration runs before main, so the clip
// table must be usable that early.
BENCHMARK(BM_SynthesiseClip)
    ->DenseRange(0, int(game::assets::clips().size()) - 1)
    ->Unit(benchmark::kMillisecond);

// Twenty looping smoke trails and explosions going at once, one frame each iteration.
static void BM_ParticleFrame(benchmark::State& state) {
    engine::World world(engine::WorldConfig{});
    engine::registerAudioComponents(world.registry());
    game::registerAssets(world.assets());
    for (int i = 0; i < 20; ++i) {
        auto fx = world.createObject("Fx").add<engine::ParticleEffect>();
        fx->effect = i % 2 ? "smoke" : "explosion";
        fx->loop = true;
        fx->play();
    }
    // Two simulated seconds (120 / 60) pass untimed, so timing starts with the effects already
    // running.
    for (int i = 0; i < 120; ++i) world.frame(1.0 / 60);
    for (auto _ : state) world.frame(1.0 / 60);
}
BENCHMARK(BM_ParticleFrame)->Unit(benchmark::kMicrosecond);
