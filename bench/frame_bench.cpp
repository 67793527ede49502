// What a headless frame of the shipped City costs in the road-and-air mode at level 19, and
// whether that cost follows what plays rather than what exists:
// - BM_Level19Frame: one frame, the player's car driving.
// - BM_InactiveSkyTrafficGrowth: the same City with 16 inactive copies of the sky traffic
//   against the City as shipped, stepped in turn; "growth" is the extra share of frame time.
// - BM_LiveSkyTrafficGrowth: the City with no sky traffic, with one set (as shipped) and with
//   four; "ratio" is what four sets add over what one set adds.
// - BM_CityPhysicsStep: the engine's physics step in the loaded City against Bullet's own
//   stepSimulation on the very same Bullet world; "ratio" is ours over Bullet's.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <vector>

#include "app/GameScripts.h"
#include "assets/GameAssets.h"
#include "bench_dir.h"
#include "platform/install.h"
#include "platform/physics/simulation.h"
#include "platform/world.h"
#include "state/Scenes.h"

namespace {

namespace fs = std::filesystem;
constexpr double kFrame = 1.0 / 60.0;

// A copy of the shipped content whose City holds `inactive` switched-off copies of the sky
// traffic and `live` copies that play alongside it; `keep` false drops the shipped set's
// activation by leaving it out (its id stays on an empty, inactive object).
class CityVariant {
  public:
    CityVariant(int inactive, int live, bool keep = true) : dir_("pursuit_frame_bench") {
        fs::path src = PURSUIT_CONTENT_DIR;
        fs::path dst = dir_.path();
        fs::copy(src, dst, fs::copy_options::recursive);
        if (inactive == 0 && live == 0 && keep) return;
        std::ifstream in(src / "scenes" / "City.json");
        nlohmann::json scene = nlohmann::json::parse(in);
        auto& objects = scene["objects"];
        nlohmann::json traffic;
        for (auto& o : objects)
            if (o.value("name", "") == "AeroTraffic") traffic = o;
        auto copy = [&](bool active, int n) {
            nlohmann::json c = traffic;
            c.erase("id");
            c["name"] = "AeroTrafficCopy" + std::to_string(n);
            c["active"] = active;
            objects.push_back(c);
        };
        for (int i = 0; i < inactive; ++i) copy(false, i);
        for (int i = 0; i < live; ++i) copy(true, 100 + i);
        if (!keep)
            for (auto& o : objects)
                if (o.value("name", "") == "AeroTraffic") o.erase("children");
        std::ofstream out(dst / "scenes" / "City.json");
        out << scene.dump();
    }
    fs::path content() const { return dir_.path(); }

  private:
    bench::BenchDir dir_;
};

// The City at level 19 of the road-and-air mode, past its opening and with the car driving.
std::unique_ptr<engine::World> level19(const fs::path& content) {
    engine::WorldConfig cfg;
    cfg.contentDir = content;
    auto world = std::make_unique<engine::World>(cfg);
    game::registerAssets(world->assets());
    engine::installEngine(*world, true);
    game::registerAll(world->registry());
    world->prefs().setInt("Mode", 1);
    world->prefs().setInt("Levels", 19);
    if (!world->loadSceneNow(state::scenes::City)) return nullptr;
    for (int i = 0; i < 200; ++i) world->frame(kFrame);
    world->input().holdAxis("Vertical", 0.8f);
    world->input().holdAxis("Horizontal", 0.1f);
    for (int i = 0; i < 120; ++i) world->frame(kFrame);
    return world;
}

double frameMicros(engine::World& world) {
    auto start = std::chrono::steady_clock::now();
    world.frame(kFrame);
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
        .count();
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

void BM_Level19Frame(benchmark::State& state) {
    auto world = level19(PURSUIT_CONTENT_DIR);
    if (!world) {
        state.SkipWithError("the City did not load");
        return;
    }
    for (auto _ : state) world->frame(kFrame);
}
BENCHMARK(BM_Level19Frame)->Unit(benchmark::kMicrosecond);

// Worlds stepped in turn, so that load on the machine hits them alike; the median frame of
// each.
std::vector<double> medians(std::vector<std::unique_ptr<engine::World>>& worlds,
                            benchmark::State& state) {
    std::vector<std::vector<double>> times(worlds.size());
    for (auto _ : state)
        for (size_t i = 0; i < worlds.size(); ++i) times[i].push_back(frameMicros(*worlds[i]));
    std::vector<double> out;
    for (auto& t : times) out.push_back(median(t));
    return out;
}

void BM_InactiveSkyTrafficGrowth(benchmark::State& state) {
    CityVariant shipped(0, 0), copies(16, 0);
    std::vector<std::unique_ptr<engine::World>> worlds;
    worlds.push_back(level19(shipped.content()));
    worlds.push_back(level19(copies.content()));
    if (!worlds[0] || !worlds[1]) {
        state.SkipWithError("the City did not load");
        return;
    }
    auto m = medians(worlds, state);
    state.counters["shipped_us"] = m[0];
    state.counters["copies_us"] = m[1];
    state.counters["growth"] = m[1] / m[0] - 1.0;
}
BENCHMARK(BM_InactiveSkyTrafficGrowth)->Iterations(3000)->Unit(benchmark::kMicrosecond);

void BM_LiveSkyTrafficGrowth(benchmark::State& state) {
    CityVariant none(0, 0, false), one(0, 0), four(0, 3);
    std::vector<std::unique_ptr<engine::World>> worlds;
    worlds.push_back(level19(none.content()));
    worlds.push_back(level19(one.content()));
    worlds.push_back(level19(four.content()));
    for (auto& w : worlds)
        if (!w) {
            state.SkipWithError("the City did not load");
            return;
        }
    auto m = medians(worlds, state);
    state.counters["none_us"] = m[0];
    state.counters["one_us"] = m[1];
    state.counters["four_us"] = m[2];
    state.counters["ratio"] = (m[2] - m[0]) / std::max(1e-3, m[1] - m[0]);
}
BENCHMARK(BM_LiveSkyTrafficGrowth)->Iterations(3000)->Unit(benchmark::kMicrosecond);

void BM_CityPhysicsStep(benchmark::State& state) {
    auto world = level19(PURSUIT_CONTENT_DIR);
    auto* sim = world ? engine::physics::simulationOf(*world) : nullptr;
    if (!sim) {
        state.SkipWithError("the City did not load");
        return;
    }
    const double dt = world->time().fixedDeltaTime;
    std::vector<double> ours, bullet;
    auto time = [](auto&& step) {
        auto t0 = std::chrono::steady_clock::now();
        step();
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0)
            .count();
    };
    auto engineStep = [&] { sim->step(dt); };
    auto bareStep = [&] { sim->bulletWorld().stepSimulation(btScalar(dt), 0, btScalar(dt)); };
    bool oursFirst = true;
    for (auto _ : state) {
        // A frame moves what the scripts move; then one step of each, timed on its own, in
        // turns first after the frame so that neither always finds the caches warm.
        world->frame(kFrame);
        if (oursFirst) {
            ours.push_back(time(engineStep));
            bullet.push_back(time(bareStep));
        } else {
            bullet.push_back(time(bareStep));
            ours.push_back(time(engineStep));
        }
        oursFirst = !oursFirst;
    }
    state.counters["ours_us"] = median(ours);
    state.counters["bullet_us"] = median(bullet);
    state.counters["ratio"] = median(ours) / median(bullet);
}
BENCHMARK(BM_CityPhysicsStep)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
