// One headless frame of the shipped City in the helicopter mode, level 19 (eleven flying
// opponents), with the helicopter flying forward through the towers and its front checker
// sweeping the buildings.
#include <benchmark/benchmark.h>

#include "app/GameScripts.h"
#include "platform/install.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "state/Scenes.h"

namespace {

void BM_HelicopterLevelFrame(benchmark::State& state) {
    engine::WorldConfig cfg;
    cfg.contentDir = PURSUIT_CONTENT_DIR;
    engine::World world(cfg);
    engine::installEngine(world, true);
    game::registerAll(world.registry());
    world.prefs().setInt("Mode", 2);
    world.prefs().setInt("Levels", 19);
    world.prefs().setInt("heli_cars", 3);
    if (!world.loadSceneNow(state::scenes::City)) {
        state.SkipWithError("the City did not load");
        return;
    }
    for (int i = 0; i < 200; ++i) world.frame(1.0 / 60.0);
    world.find("UpDwon").get<engine::Slider>()->value = 760.0f;
    world.input().holdAxis("Vertical", 0.6f);
    world.input().holdAxis("Horizontal", 0.15f);
    for (int i = 0; i < 120; ++i) world.frame(1.0 / 60.0);
    for (auto _ : state) world.frame(1.0 / 60.0);
}
BENCHMARK(BM_HelicopterLevelFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
