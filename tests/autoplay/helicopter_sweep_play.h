// One helicopter level of the shipped City played by the game's own pilot, on a world of its
// own (support/PlayWorld.h): headless, or in a window (drawing every `drawEvery`-th frame)
// with screenshots every `shotEvery` game seconds. The pilot's sweep plays it.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "autoplay/HelicopterPilot.h"
#include "combat/bodymesh.h"
#include "combat/movetowardEnemy.h"
#include "level/GameControl.h"
#include "pickups/Pickup.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/world.h"
#include "support/PlayWorld.h"
#include "vehicles/HelicopterController.h"

namespace helitest {

struct HeliPlay {
    int level = 0;
    int vehicle = 3;    // a mid-range helicopter of the garage
    uint64_t seed = 1;  // the world's random seed
    int drawEvery = 0;  // 0: headless
    std::string shots;  // a folder for screenshots (windowed only)
    double shotEvery = 15.0;
    // Real seconds the player reads the briefing before OK, on top of the pilot's own
    // wait: the opponents are elsewhere on their loops when the helicopter gets going.
    double readSeconds = 0.0;
};

struct HeliOutcome {
    autoplay::LevelReport report;
    bool padLanded = false;  // every pick-up pad of the level was left used
    int pads = 0;            // pick-up pads the level has
    double cpuSeconds = 0.0;
    std::string error;  // why the level could not be played at all
};

inline HeliOutcome playHelicopterLevel(const HeliPlay& p) {
    HeliOutcome out;
    const char* content = std::getenv("HELI_CONTENT");
    testsupport::PlayWorld play({content ? content : PURSUIT_CONTENT_DIR,
                                 p.seed,
                                 p.drawEvery,
                                 {{"Mode", 2}, {"Levels", p.level}, {"heli_cars", p.vehicle}},
                                 "heli-play"});
    if (!play.ready()) {
        out.error = play.error();
        return out;
    }
    engine::World& world = play.world();
    engine::AutomationRunner& runner = play.runner();
    double nextShot = p.shotEvery;
    int shotCount = 0;
    const bool narrate = std::getenv("HELI_NARRATE") != nullptr;
    double nextSay = 0.0;
    auto run = [&](const std::string& line) {
        if (line == "tap OK" && p.readSeconds > 0.0)
            runner.runLine("wait " + std::to_string(p.readSeconds) + "s");
        runner.runLine(line);
        if (narrate && world.time().time >= nextSay) {
            nextSay = world.time().time + 1.0;
            game::GameControl& gc = *game::GameControl::inst;
            engine::Object h = gc.helicontroller[gc.vec];
            auto b = h.get<engine::RigidBody>();
            glm::vec3 q = h.position(), v = b->velocity(), f = h.forward();
            std::fprintf(stderr,
                         "t %5.1f heli (%6.1f %5.1f %6.1f) v (%5.1f %5.1f %5.1f) hdg %4.0f "
                         "kin %d ground %d in %.2f %.2f kills %d\n",
                         world.time().time, q.x, q.y, q.z, v.x, v.y, v.z,
                         glm::degrees(std::atan2(f.x, f.z)), b->isKinematic(),
                         h.get<game::HelicopterController>()->IsOnGround,
                         world.input().axis("Horizontal"), world.input().axis("Vertical"),
                         game::Pickup::destroyCars.in(world));
            if (std::getenv("HELI_NARRATE")[0] == '2')
                world.forEachObject([&](engine::Object o) {
                    if (!o.activeInScene()) return;
                    if (o.get<game::bodymesh>() || o.get<game::movetowardEnemy>()) {
                        glm::vec3 w = o.position();
                        std::fprintf(
                            stderr, "   %s (%.1f %.1f %.1f)%s\n", o.name().c_str(), w.x, w.y, w.z,
                            o.get<game::bodymesh>() && o.get<game::bodymesh>()->destroy ? " wreck"
                                                                                        : "");
                    }
                });
        }
        if (play.windowed() && !p.shots.empty() && world.time().time >= nextShot) {
            nextShot += p.shotEvery;
            play.shot(p.shots,
                      "heli" + std::to_string(p.level) + "-" + std::to_string(shotCount++));
        }
    };
    std::vector<engine::Object> pads;
    // Level content switches on with the first frame.
    run("wait 1");
    world.forEachObject([&](engine::Object o) {
        if (o.name() == "Picking" && o.activeInScene()) pads.push_back(o);
    });
    out.pads = static_cast<int>(pads.size());
    std::clock_t cpu = std::clock();
    autoplay::HelicopterPilot pilot(world, run);
    out.report = pilot.play(p.level);
    out.cpuSeconds = static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC;
    out.padLanded = true;
    for (engine::Object pad : pads) out.padLanded = out.padLanded && !pad.activeSelf();
    play.shot(p.shots, "heli" + std::to_string(p.level) + "-end");
    return out;
}

}  // namespace helitest
