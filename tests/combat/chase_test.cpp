// The chase levels of the shipped City through the automation script: the paused cut scene
// bringing the thief cars in, the switch to play, rams, busts, the win and the stop sensor.
#include <gtest/gtest.h>

#include "combat/FlyingAi.h"
#include "combat/enemyHit.h"
#include "combat/hitdestroy.h"
#include "content/RealCity.h"
#include "hud/TimeManager.h"
#include "platform/audio/audio_system.h"
#include "platform/audio/backend.h"
#include "platform/physics.h"
#include "platform/ui.h"
#include "traffic/KeepDistance.h"
#include "traffic/TrafficCar.h"

namespace {

using contenttest::RealCity;

contenttest::Keys chaseLevel(int level) {
    return {{"Mode", 3}, {"Levels", level}, {"chase_cars", 0}};
}

int thievesIn(RealCity& city) {
    int n = 0;
    for (engine::Object car : city.gc().theif_cars) n += car.activeInScene();
    return n;
}

std::string clock(RealCity& city) {
    return city.object("ClockPanel").get<game::TimeManager>()->timetext->text;
}

engine::Object thiefInCity(RealCity& city) {
    for (engine::Object car : city.gc().theif_cars)
        if (car.activeInScene()) return car;
    return {};
}

TEST(ChaseCutScene, PausedWithTheClockAt0548WhileThiefCarsComeInEveryFiveRealSeconds) {
    RealCity city(chaseLevel(3));
    const int goal = city.gc().chasedestroy[3];
    ASSERT_EQ(goal, 3);
    city.frames(1);
    EXPECT_EQ(city.world().time().timeScale, 0.0);
    EXPECT_EQ(clock(city), "05:48");
    EXPECT_EQ(thievesIn(city), 1);
    int slot = city.gc().TheifCar_Index;
    EXPECT_FALSE(city.gc().traffic_cars[slot].activeSelf());
    EXPECT_TRUE(city.gc().cutscene_cars[slot].activeInScene());
    city.run("wait 4.9s");
    EXPECT_EQ(thievesIn(city), 1);
    EXPECT_EQ(clock(city), "05:48");
    city.run("wait 11s");
    // Every pass brings a car of its own: a slot drawn twice is seen as taken and redrawn.
    EXPECT_EQ(thievesIn(city), goal);
    EXPECT_EQ(city.world().time().timeScale, 0.0);
    EXPECT_TRUE(city.errors().empty()) << city.logText();
}

// A pause and a resume in the cut scene leave it frozen: nothing drives and the clock stands
// until CHASE.
TEST(ChaseCutScene, PauseAndResumeBeforeChaseKeepTheGameFrozen) {
    RealCity city(chaseLevel(3));
    city.frames(2);
    ASSERT_EQ(city.world().time().timeScale, 0.0);
    engine::Object thief = thiefInCity(city);
    ASSERT_TRUE(thief);
    glm::vec3 parked = thief.position();
    city.run("tap PauseButton");
    city.frames(1);
    ASSERT_TRUE(city.active("PausePanel"));
    city.run("tap Resume");
    city.frames(1);
    EXPECT_FALSE(city.active("PausePanel"));
    EXPECT_EQ(city.world().time().timeScale, 0.0);
    city.run("wait 2s");
    EXPECT_EQ(clock(city), "05:48");
    EXPECT_EQ(thief.position(), parked);
    EXPECT_TRUE(city.active("objectivePanel_Mode3"));
    city.run("wait 2.5s");
    city.run("tap typingTxt.okBtn_mode3");
    city.frames(1);
    EXPECT_EQ(city.world().time().timeScale, 1.0);
}

TEST(ChaseCutScene, ConfirmingAfterFourSecondsStartsPlayWithOneThiefAndTheRestArriveInPlay) {
    RealCity city(chaseLevel(3));
    city.startChase();
    city.frames(1);
    EXPECT_EQ(city.world().time().timeScale, 1.0);
    EXPECT_EQ(thievesIn(city), 1);
    EXPECT_TRUE(city.gc().chasecarController[0].activeInScene());
    EXPECT_TRUE(city.active("TrafficCars"));
    EXPECT_FALSE(city.active("CutsceneCam"));
    EXPECT_FALSE(city.active("objectivePanel_Mode3"));
    // No conversion in the chase: neither the flying button nor its ring shows.
    EXPECT_FALSE(city.active("FlyingButtonFrame"));
    EXPECT_TRUE(city.active("Accelerate"));
    city.run("wait 11s");
    EXPECT_GE(thievesIn(city), 2);
    EXPECT_TRUE(city.errors().empty()) << city.logText();
}

// Rams through real physics: the chase car is put onto the thief car once a second and a
// little more, so the cooldown has passed each time.
struct RamCase {
    int level;
    int rams;
};

class ChaseRams : public testing::TestWithParam<RamCase> {};

// The gain the newest ram voice plays at (the headless sound keeps the bookkeeping), or -1.
float lastRamGain(RealCity& city) {
    auto* sys = city.world().subsystem<engine::AudioSystem>();
    auto& silent = dynamic_cast<engine::audio::SilentBackend&>(sys->backend());
    const int ram = city.world().assets().clipIndex("ram");
    float gain = -1;
    for (const auto& [voice, v] : silent.voices())
        if (v.clip == ram) gain = v.params.gain;
    return gain;
}

TEST_P(ChaseRams, ThiefCarIsBustedByTheRamOfItsLevel) {
    RamCase c = GetParam();
    RealCity city(chaseLevel(c.level));
    city.startChase();
    city.frames(2);
    engine::Object thief = thiefInCity(city);
    ASSERT_TRUE(thief);
    auto health = thief.get<game::enemyHit>();
    int rams = 0;
    while (thief.compareTag("theif_car") && rams < 8) {
        city.run("place tag:Roadcar at @enemyHit");
        city.frames(3);
        ++rams;
        // The busting ram plays under the wreck's explosion.
        const bool busted = !thief.compareTag("theif_car");
        EXPECT_FLOAT_EQ(lastRamGain(city), busted ? game::hitdestroy::kBustingRamVolume : 1.0f)
            << "ram " << rams;
        if (!busted) {
            EXPECT_NEAR(health->health_bar->fillAmount, static_cast<float>(health->health / 100.0),
                        1e-5f);
            city.run("place tag:Roadcar at strpos");
            city.run("wait 1.1s");
        }
    }
    EXPECT_EQ(rams, c.rams);
    EXPECT_EQ(game::hitdestroy::destroyCars.in(city.world()), 1);
    EXPECT_TRUE(city.active("BustedBanner"));
    city.run("wait 2.1s");
    EXPECT_FALSE(city.active("BustedBanner"));
    EXPECT_FALSE(thief.activeSelf());
}

INSTANTIATE_TEST_SUITE_P(ByLevel, ChaseRams,
                         testing::Values(RamCase{0, 1}, RamCase{12, 3}, RamCase{16, 4},
                                         RamCase{17, 5}));

TEST(ChaseLevel, LevelZeroDrivenIntoTheThiefIsWonFourSecondsAfterTheBust) {
    RealCity city(chaseLevel(0));
    city.startChase();
    city.run("wait 60");
    // Head-on, 14 m ahead of the thief car and facing it: the thief halts at its stop sensor
    // and the chase car drives into it.
    engine::Object thief = thiefInCity(city);
    ASSERT_TRUE(thief);
    engine::Object chase = city.gc().chasecarController[0];
    chase.setPosition(thief.position() + thief.forward() * 14.0f + glm::vec3(0, 0.3f, 0));
    chase.setRotation(thief.rotation() * glm::angleAxis(glm::pi<float>(), glm::vec3(0, 1, 0)));
    chase.get<engine::RigidBody>()->setVelocity(glm::vec3(0.0f));
    city.run("axis Vertical 1");
    for (int i = 0; i < 60 * 6 && thief.compareTag("theif_car"); ++i) city.frames(1);
    ASSERT_TRUE(thief.compareTag("donot_destroy"));
    city.run("axis Vertical 0");
    EXPECT_FALSE(chase.child(0).activeSelf());  // the near-thief indicator goes off
    EXPECT_EQ(city.gc().totalchasecarcdestroy->text, "1");
    EXPECT_EQ(game::hitdestroy::destroyCars.in(city.world()), 1);
    EXPECT_EQ(city.gc().chasecarController[0].get<game::hitdestroy>()->destroyTxt->text, "1");
    city.run("wait 2.9s");
    EXPECT_TRUE(thief.alive());
    city.run("wait 0.2s");
    EXPECT_FALSE(thief.alive());  // removed 3 s of game time after the bust
    city.run("wait 0.8s");
    EXPECT_FALSE(city.active("LevelComplete"));
    city.run("wait 0.2s");
    EXPECT_TRUE(city.active("LevelComplete"));
    EXPECT_EQ(city.key("Levels"), 1);
    EXPECT_EQ(city.key("unlocklevelnochase"), 1);
    EXPECT_TRUE(city.errors().empty()) << city.logText();
}

TEST(ChaseLevel, StopSensorHaltsTheThiefWhileThePlayerIsInFrontAndATouchMakesItHopOnce) {
    RealCity city(chaseLevel(3));
    city.startChase();
    city.frames(2);
    engine::Object thief = thiefInCity(city);
    ASSERT_TRUE(thief);
    auto driver = thief.get<game::FlyingAi>();
    city.run("place tag:Roadcar at StopSensor");
    city.frames(3);
    EXPECT_FALSE(driver->enabled());
    // The sensor ahead is not a touch: the thief stands where it halted, without a hop.
    glm::vec3 halted = thief.position();
    city.frames(40);
    EXPECT_LT(glm::distance(thief.position(), halted), 0.05f);
    city.run("place tag:Roadcar at strpos");
    city.frames(3);
    EXPECT_TRUE(driver->enabled());
    city.frames(30);
    EXPECT_GT(glm::distance(thief.position(), halted), 1.0f);

    // Halted again, and held there with its sensor out of play, the chase car touches its
    // nose: the ram lands and the thief hops 4 units along world z, once.
    city.run("place tag:Roadcar at StopSensor");
    city.frames(3);
    ASSERT_FALSE(driver->enabled());
    thief.child(5).setActive(false);
    const int health = thief.get<game::enemyHit>()->health;
    engine::Object chase = city.gc().chasecarController[0];
    const glm::vec3 before = thief.position();
    chase.setRotation(thief.rotation() * glm::angleAxis(glm::pi<float>(), glm::vec3(0, 1, 0)));
    chase.setPosition(before + thief.forward() * (2.2f + 2.4f - 0.02f));
    chase.get<engine::RigidBody>()->setVelocity(glm::vec3(0.0f));
    city.frames(10);
    EXPECT_EQ(thief.get<game::enemyHit>()->health, health - 10) << "the touch is a ram";
    glm::vec3 hop = thief.position() - before;
    EXPECT_NEAR(hop.x, 0.0f, 1e-3f);
    EXPECT_NEAR(hop.y, 0.0f, 1e-3f);
    EXPECT_NEAR(hop.z, 4.0f, 1e-3f);
    chase.setPosition(before - thief.forward() * 30.0f);
    chase.get<engine::RigidBody>()->setVelocity(glm::vec3(0.0f));
    city.frames(60);
    EXPECT_LT(glm::distance(thief.position(), before + glm::vec3(0, 0, 4)), 1e-3f)
        << "one touch, one hop";
    EXPECT_TRUE(city.errors().empty()) << city.logText();
}

}  // namespace

namespace {

using contenttest::RealCity;

std::string portraitsShown(RealCity& city) {
    std::string out;
    engine::Object faces[] = {city.gc().charac1, city.gc().charac2, city.gc().charac3,
                              city.gc().charac4, city.gc().charac5};
    for (int i = 0; i < 5; ++i)
        if (faces[i].activeSelf()) out += std::to_string(i + 1);
    return out;
}

TEST(ChaseCutScene, PortraitsStepOnOverSixPasses) {
    RealCity city({{"Mode", 3}, {"Levels", 8}, {"chase_cars", 0}});
    ASSERT_EQ(city.gc().chasedestroy[8], 6);
    const char* expected[] = {"1", "2", "3", "14", "25", "35"};
    city.frames(2);
    for (int pass = 0; pass < 6; ++pass) {
        EXPECT_EQ(portraitsShown(city), expected[pass]) << "after pass " << pass;
        city.run("wait 5s");
    }
}

struct WaterCase {
    int modeAtContact;
    bool fails;
};

class ChaseWater : public testing::TestWithParam<WaterCase> {};

// The chase car in the river ends the level only while the saved mode is the chase.
TEST_P(ChaseWater, FailsTheLevelOnlyInTheChase) {
    WaterCase c = GetParam();
    RealCity city({{"Mode", 3}, {"Levels", 0}, {"chase_cars", 0}});
    city.startChase();
    city.frames(2);
    city.run("key Mode " + std::to_string(c.modeAtContact));
    city.run("place tag:Roadcar at 56 1 280");
    city.run("wait 3s");
    EXPECT_EQ(city.active("LevelFailed"), c.fails);
}

INSTANTIATE_TEST_SUITE_P(Modes, ChaseWater,
                         testing::Values(WaterCase{3, true}, WaterCase{1, false},
                                         WaterCase{2, false}));

}  // namespace

namespace {

using contenttest::RealCity;

int activeThieves(RealCity& city) {
    int n = 0;
    for (engine::Object car : city.gc().theif_cars) n += car.activeInScene();
    return n;
}

// With half the slots already taken, draws often land on a taken slot: such a pass brings
// no car, and the next car comes 5 s later; the routine still makes `goal` counted passes.
TEST(ChaseCutScene, ARepeatedDrawBringsNoCarAndDelaysTheNextByFiveSeconds) {
    RealCity city({{"Mode", 3}, {"Levels", 8}, {"chase_cars", 0}});
    const int goal = city.gc().chasedestroy[8];
    city.frames(1);
    const int first = city.gc().TheifCar_Index;
    int taken = 1;
    for (int slot = 0; slot < 13 && taken < 6; ++slot) {
        if (slot == first) continue;
        city.gc().theif_cars[slot].setActive(true);
        ++taken;
    }
    int counted = 1, repeats = 0;
    city.run("wait 4.9s");
    while (counted < goal && repeats < 40) {
        int before = activeThieves(city);
        city.run("wait 0.2s");  // the next pass, 5 s after the last
        int slot = city.gc().TheifCar_Index;
        bool wasTaken = activeThieves(city) == before;
        if (wasTaken) {
            ++repeats;
        } else {
            EXPECT_EQ(activeThieves(city), before + 1);
            EXPECT_TRUE(city.gc().theif_cars[slot].activeSelf());
            ++counted;
        }
        city.run("wait 4.8s");
    }
    EXPECT_EQ(counted, goal);
    EXPECT_GT(repeats, 0) << "no draw landed on a taken slot";
    EXPECT_EQ(activeThieves(city), taken + goal - 1);
    // The passes are done: 5 s later still no new car.
    city.run("wait 5.2s");
    EXPECT_EQ(activeThieves(city), taken + goal - 1);
}

// The cooldown belongs to the chase car: a second car rammed within the second is not hurt.
TEST(ChaseLevel, TheRamCooldownIsSharedAcrossThiefCars) {
    RealCity city({{"Mode", 3}, {"Levels", 12}, {"chase_cars", 0}});
    city.startChase();
    city.run("wait 6s");
    ASSERT_GE(activeThieves(city), 2);
    std::vector<engine::Ref<game::enemyHit>> cars;
    for (engine::Object car : city.gc().theif_cars)
        if (car.activeInScene()) cars.push_back(car.get<game::enemyHit>());
    city.run("place tag:Roadcar at @enemyHit#0");
    city.frames(3);
    city.run("place tag:Roadcar at @enemyHit#1");
    city.frames(3);
    EXPECT_EQ(cars[0]->health, 20);
    EXPECT_EQ(cars[1]->health, 30);
    city.run("place tag:Roadcar at strpos");
    city.run("wait 1.1s");
    city.run("place tag:Roadcar at @enemyHit#1");
    city.frames(3);
    EXPECT_EQ(cars[1]->health, 20);
    EXPECT_NEAR(cars[1]->health_bar->fillAmount, 0.2f, 1e-5f);
}

}  // namespace

namespace {

using contenttest::RealCity;

// A whole chase level through real physics: the chase car is put onto each thief car in
// turn, a ram every 1.1 s, until the last bust wins the level.
class ChaseWholeLevel : public testing::TestWithParam<int> {};

TEST_P(ChaseWholeLevel, IsWonFromTheBriefingToTheLastBust) {
    const int level = GetParam();
    RealCity city({{"Mode", 3}, {"Levels", level}, {"chase_cars", 5}});
    const int goal = city.gc().chasedestroy[level];
    city.startChase();
    for (int step = 0; step < 400 && !city.active("LevelComplete"); ++step) {
        engine::Object target;
        for (engine::Object car : city.gc().theif_cars)
            if (car && car.activeInScene() && car.compareTag("theif_car")) target = car;
        if (target) {
            city.gc().chasecarController[5].setPosition(target.position());
            city.frames(3);
        }
        city.run("place tag:Roadcar at strpos");
        city.run("wait 1.1s");
    }
    EXPECT_TRUE(city.active("LevelComplete"));
    EXPECT_EQ(game::hitdestroy::destroyCars.in(city.world()), goal);
    EXPECT_TRUE(city.errors().empty()) << city.logText();
}

INSTANTIATE_TEST_SUITE_P(Levels, ChaseWholeLevel, testing::Values(10));

}  // namespace

namespace {

using contenttest::RealCity;

// A busted car's slot stays taken: the cut scene never brings the wreck back, not while it
// is hidden and not once it is removed.
TEST(ChaseCutScene, ABustedCarsSlotIsNeverDrawnAgain) {
    RealCity city({{"Mode", 3}, {"Levels", 2}, {"chase_cars", 0}});
    city.frames(1);
    const int first = city.gc().TheifCar_Index;
    engine::Object wreck = city.gc().theif_cars[first];
    city.run("call GameControl.Objective_okBtn");
    city.frames(1);
    city.run("place tag:Roadcar at @enemyHit");
    city.frames(3);
    ASSERT_TRUE(wreck.compareTag("donot_destroy"));
    city.run("place tag:Roadcar at strpos");
    // Every other slot taken: each later draw repeats, whichever slot it lands on.
    for (int slot = 0; slot < 13; ++slot)
        if (slot != first) city.gc().theif_cars[slot].setActive(true);
    bool revived = false;
    for (int i = 0; i < 60 * 60; ++i) {
        city.frames(1);
        revived = revived || (wreck && wreck.activeSelf() && i > 60 * 3);
    }
    EXPECT_FALSE(revived);
    EXPECT_FALSE(wreck.alive());
    EXPECT_TRUE(city.errors().empty()) << city.logText();
}

}  // namespace

namespace {

using contenttest::RealCity;

// Same lane, same way, overlapping: what keeping distance rules out.
int sameLaneOverlaps(const std::vector<engine::Object>& cars) {
    int n = 0;
    for (size_t i = 0; i < cars.size(); ++i) {
        for (size_t j = i + 1; j < cars.size(); ++j) {
            engine::Object a = cars[i], b = cars[j];
            if (!a.activeInScene() || !b.activeInScene()) continue;
            if (glm::dot(a.forward(), b.forward()) < 0.9f) continue;
            glm::vec3 d = b.position() - a.position();
            float along = std::abs(glm::dot(d, a.forward()));
            float across = std::abs(glm::dot(d, a.right()));
            if (along < 4.0f && across < 1.2f) ++n;
        }
    }
    return n;
}

// The thief cars drive through the traffic of the chase for a minute and never drive into a
// car ahead of them; the traffic does not drive into the thief cars either.
TEST(ChaseTraffic, ThiefCarsAndTrafficNeverDriveIntoTheCarAhead) {
    RealCity city({{"Mode", 3}, {"Levels", 19}, {"chase_cars", 0}});
    city.startChase();
    city.frames(2);
    // The chase car waits at the start, out of the thieves' way.
    std::vector<engine::Object> cars;
    for (engine::Object car : city.gc().theif_cars) cars.push_back(car);
    engine::Object traffic = city.object("TrafficCars");
    for (int i = 0; i < traffic.childCount(); ++i)
        if (traffic.child(i).get<game::TrafficCar>()) cars.push_back(traffic.child(i));
    ASSERT_GT(cars.size(), 30u);
    int overlaps = 0, followed = 0;
    for (int i = 0; i < 60 * 60; ++i) {
        city.frames(1);
        overlaps += sameLaneOverlaps(cars);
        for (engine::Object car : cars)
            if (car.activeInScene() && car.get<game::KeepDistance>()->gap < 17.0f) ++followed;
    }
    EXPECT_EQ(overlaps, 0);
    EXPECT_GT(followed, 0) << "no car ever met another ahead of it";
    EXPECT_TRUE(city.errors().empty()) << city.logText();
}

}  // namespace
