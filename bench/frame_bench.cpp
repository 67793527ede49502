// What a headless frame of the shipped City costs in the road-and-air mode at level 19, and
// whether that cost follows what plays rather than what exists:
// - BM_Level19Frame: one frame, the player's car driving.
// - BM_InactiveSkyTrafficGrowth: the same City with 16 inactive copies of the sky traffic
//   against the City as shipped, stepped in turn; "growth" is the extra share of frame time.
// - BM_LiveSkyTrafficGrowth: one City with four sets' aircraft in its sky traffic, played
//   with none, one or four sets switched on; "ratio" is what four sets add over what one adds.
// All three measure frames of play: a level that has ended is started afresh ("restarts").
// Both growth figures take turns, in rounds of batches of frames timed on the thread's own
// CPU clock (time spent descheduled by a busy machine does not count), and take the median
// over the rounds of each case's mean frame; what a case adds over another is the median of
// its extra in the same round.
// - BM_CityPhysicsStep: the engine's physics step in the loaded City against Bullet's own
//   stepSimulation on the very same Bullet world; "ratio" is ours over Bullet's.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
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
// traffic beside it, and `live` - 1 further copies of the sky traffic's aircraft inside the
// shipped set, so that they play exactly when the shipped set does (the level switches the
// set on and off); `live` 0 leaves the set empty (its id stays on an object with nothing
// under it).
class CityVariant {
  public:
    CityVariant(int inactive, int live) : dir_("pursuit_frame_bench") {
        fs::path src = PURSUIT_CONTENT_DIR;
        fs::path dst = dir_.path();
        fs::copy(src, dst, fs::copy_options::recursive);
        if (inactive == 0 && live == 1) return;
        std::ifstream in(src / "scenes" / "City.json");
        nlohmann::json scene = nlohmann::json::parse(in);
        auto& objects = scene["objects"];
        nlohmann::json* traffic = nullptr;
        for (auto& o : objects)
            if (o.value("name", "") == "AeroTraffic") traffic = &o;
        if (!traffic) throw std::runtime_error("the City has no sky traffic");
        const nlohmann::json set = *traffic;
        for (int i = 0; i < inactive; ++i) {
            nlohmann::json c = set;
            c.erase("id");
            c["name"] = "AeroTrafficCopy" + std::to_string(i);
            c["active"] = false;
            objects.push_back(c);
        }
        nlohmann::json& kids = (*traffic)["children"];
        kids = nlohmann::json::array();
        for (int i = 0; i < live; ++i)
            for (nlohmann::json k : set["children"]) {
                if (i > 0) k["name"] = k.value("name", "") + "Copy" + std::to_string(i);
                kids.push_back(k);
            }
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

// Level 19 ends when its clock runs out (337 s of game time, well inside a benchmark's run) or
// sooner if the car comes to grief, and an ended level stands paused: its frames are not the
// frames of play these figures are about. Rounds therefore start from a level in play, and an
// ended one is started afresh (outside the timed batches).
bool ended(const engine::World& world) {
    return world.time().timeScale == 0.0;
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
    int restarts = 0;
    for (auto _ : state) {
        world->frame(kFrame);
        if (ended(*world)) {
            state.PauseTiming();
            world = level19(PURSUIT_CONTENT_DIR);
            ++restarts;
            state.ResumeTiming();
        }
    }
    state.counters["restarts"] = restarts;
}
BENCHMARK(BM_Level19Frame)->Unit(benchmark::kMicrosecond);

double threadMicros() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) * 1e-3;
}

// Worlds stepped in turn, so that load on the machine hits them alike: each iteration is one
// round in which every world runs `batch` frames (which world goes first turns round by
// round); the median over the rounds of each world's mean frame.
constexpr int kBatch = 25;
constexpr int kRounds = 400;

std::vector<std::vector<double>> rounds(std::vector<std::unique_ptr<engine::World>>& worlds,
                                        const std::vector<fs::path>& contents,
                                        benchmark::State& state) {
    std::vector<std::vector<double>> times(worlds.size());
    size_t first = 0;
    int restarts = 0;
    for (auto _ : state) {
        for (size_t k = 0; k < worlds.size(); ++k) {
            size_t i = (first + k) % worlds.size();
            if (ended(*worlds[i])) {
                worlds[i] = level19(contents[i]);
                ++restarts;
            }
            double t0 = threadMicros();
            for (int f = 0; f < kBatch; ++f) worlds[i]->frame(kFrame);
            times[i].push_back((threadMicros() - t0) / kBatch);
        }
        first = (first + 1) % worlds.size();
    }
    state.counters["restarts"] = restarts;
    return times;
}

std::vector<double> medians(const std::vector<std::vector<double>>& times) {
    std::vector<double> out;
    for (auto& t : times) out.push_back(median(t));
    return out;
}

// The median over the rounds of what world `a` costs beyond world `base` in the same round.
double medianExtra(const std::vector<std::vector<double>>& times, size_t a, size_t base) {
    std::vector<double> d;
    for (size_t r = 0; r < times[a].size(); ++r) d.push_back(times[a][r] - times[base][r]);
    return median(d);
}

void BM_InactiveSkyTrafficGrowth(benchmark::State& state) {
    CityVariant shipped(0, 1), copies(16, 1);
    std::vector<std::unique_ptr<engine::World>> worlds;
    worlds.push_back(level19(shipped.content()));
    worlds.push_back(level19(copies.content()));
    if (!worlds[0] || !worlds[1]) {
        state.SkipWithError("the City did not load");
        return;
    }
    auto times = rounds(worlds, {shipped.content(), copies.content()}, state);
    auto m = medians(times);
    state.counters["shipped_us"] = m[0];
    state.counters["copies_us"] = m[1];
    state.counters["growth"] = medianExtra(times, 1, 0) / m[0];
}
BENCHMARK(BM_InactiveSkyTrafficGrowth)->Iterations(kRounds)->Unit(benchmark::kMicrosecond);

// One City holding four sets' aircraft inside the sky traffic set, played in rounds with
// none, one or all four sets switched on (in turns, a few frames to settle after each
// switch): the same objects exist throughout and the same memory serves every case, so only
// what is live differs.
void BM_LiveSkyTrafficGrowth(benchmark::State& state) {
    constexpr int kSets = 4, kSettle = 3;
    CityVariant four(0, kSets);
    auto world = level19(four.content());
    engine::Object traffic = world ? world->find("AeroTraffic") : engine::Object();
    if (!traffic.alive() || traffic.childCount() % kSets != 0) {
        state.SkipWithError("the City did not load with its sky traffic");
        return;
    }
    const int perSet = traffic.childCount() / kSets;
    int restarts = 0;
    auto liveSets = [&](int sets) {
        if (ended(*world)) {
            world = level19(four.content());
            traffic = world->find("AeroTraffic");
            ++restarts;
        }
        for (int i = 0; i < traffic.childCount(); ++i)
            traffic.child(i).setActive(i < sets * perSet);
        for (int f = 0; f < kSettle; ++f) world->frame(kFrame);
    };
    const int cases[3] = {0, 1, kSets};
    std::vector<std::vector<double>> times(3);
    size_t first = 0;
    for (auto _ : state) {
        for (size_t k = 0; k < 3; ++k) {
            size_t c = (first + k) % 3;
            liveSets(cases[c]);
            double t0 = threadMicros();
            for (int f = 0; f < kBatch; ++f) world->frame(kFrame);
            times[c].push_back((threadMicros() - t0) / kBatch);
        }
        first = (first + 1) % 3;
    }
    auto m = medians(times);
    state.counters["none_us"] = m[0];
    state.counters["one_us"] = m[1];
    state.counters["four_us"] = m[2];
    double oneExtra = medianExtra(times, 1, 0), fourExtra = medianExtra(times, 2, 0);
    state.counters["one_extra_us"] = oneExtra;
    state.counters["four_extra_us"] = fourExtra;
    state.counters["ratio"] = fourExtra / std::max(1e-3, oneExtra);
    state.counters["restarts"] = restarts;
}
BENCHMARK(BM_LiveSkyTrafficGrowth)->Iterations(kRounds)->Unit(benchmark::kMicrosecond);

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
