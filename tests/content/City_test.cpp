// The shipped City scene, loaded headless: the level switchboard's wiring, the eight vehicles
// and their conversions, the road-and-air routes, the hazards and the HUD's touch layout.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "content/RealCity.h"
#include "platform/animation.h"
#include "platform/particles.h"

namespace {

using contenttest::Keys;
using contenttest::RealCity;
using ::testing::IsEmpty;

constexpr int kVehicles = 8;
constexpr int kLevels = 20;

// Saved keys for a mode 1 game: `level` counts from 0 to 19 and `vehicle` from 0 to 7, the index
// used in Roadcars, flying and the other lists that hold one entry a vehicle.
Keys modeOne(int level, int vehicle) {
    return {{"Mode", 1}, {"Levels", level}, {"aero_cars", vehicle}};
}

// Fields of a loaded component that name nothing: references and assets that print as null,
// and null entries of arrays ("field[3]").
std::vector<std::string> unwired(const engine::Component& c,
                                 const std::set<std::string>& runtime = {}) {
    // Goes by each field's printed JSON, so one loop serves every component class. Names in
    // `runtime` are exempt, as are statics, which belong to no single component.
    std::vector<std::string> out;
    for (const auto& f : c.classInfo().fields) {
        if (f.isStatic || runtime.count(f.name)) continue;
        nlohmann::json v = f.print(&c);
        if (v.is_null()) out.push_back(f.name);
        // A null entry is reported with its index, such as "Levels[3]". An empty array reports
        // nothing, so list lengths have to be checked separately, as the list test below does.
        if (v.is_array())
            for (size_t i = 0; i < v.size(); ++i)
                if (v[i].is_null()) out.push_back(f.name + "[" + std::to_string(i) + "]");
    }
    return out;
}

std::vector<engine::Object> liveWithTag(engine::World& w, std::string_view tag) {
    return w.findAllWithTag(tag);
}

// Drops the height, so that distances between flattened points are measured along the ground and a
// car settling on its wheels does not count.
glm::vec3 flat(glm::vec3 v) {
    return {v.x, 0, v.z};
}

TEST(CityContentTest, EverySwitchboardAndHudFieldIsWired) {
    RealCity city({});
    ASSERT_TRUE(city.loaded());
    auto& gc = city.gc();
    // Only these two fields may be null in the loaded scene; the name of any other null field
    // appears in the failure.
    EXPECT_THAT(unwired(gc, {"player_position", "player_pos_obj"}), IsEmpty());
    EXPECT_THAT(unwired(city.hud()), IsEmpty());
    // These objects are checked whole, every component on them, rather than one known class.
    for (const char* name : {"ClockPanel", "RoadControl", "JoyBase"}) {
        engine::Object o = city.object(name);
        for (engine::ComponentId id : o.componentIds())
            EXPECT_THAT(unwired(*city.world().componentAt(id)), IsEmpty()) << name;
    }
    // Sixteen pickups in all: the road car and the flying car of each of the eight vehicles.
    for (int v = 0; v < kVehicles; ++v)
        for (engine::Object car : {gc.Roadcars[v], gc.flying[v]})
            EXPECT_THAT(unwired(*car.get<game::Pickup>()), IsEmpty()) << car.name();
}

TEST(CityContentTest, PerVehicleAndPerLevelListsAreFullAndDistinct) {
    RealCity city({});
    ASSERT_TRUE(city.loaded());
    auto& gc = city.gc();
    const std::vector<std::pair<const char*, const engine::Array<engine::Object>*>> byVehicle = {
        {"Roadcars", &gc.Roadcars},
        {"animationplayer", &gc.animationplayer},
        {"flying", &gc.flying},
        {"roadcarpos", &gc.roadcarpos},
        {"roadcarpos1", &gc.roadcarpos1},
        {"roadcarpos2", &gc.roadcarpos2},
        {"roadanimation", &gc.roadanimation},
        {"flycarpos", &gc.flycarpos},
        {"helianimations", &gc.helianimations},
        {"helicontroller", &gc.helicontroller},
        {"heliTocar", &gc.heliTocar},
        {"flyheliPos", &gc.flyheliPos},
        {"chasecarController", &gc.chasecarController},
        {"chasepos", &gc.chasepos},
        {"camTargetheli", &gc.camTargetheli}};
    // The lists are read with one shared vehicle index, so each needs exactly eight entries. The
    // set drops repeats: eight entries with one object used twice leave seven ids and fail.
    for (const auto& [name, list] : byVehicle) {
        ASSERT_EQ(list->size(), kVehicles) << name;
        std::set<uint32_t> ids;
        for (const auto& o : *list) ids.insert(o.id().index);
        EXPECT_EQ(ids.size(), size_t(kVehicles)) << name << " repeats an object";
    }
    // A level group that starts active would show its rings and coins in every level, so all sixty
    // must start switched off.
    for (const auto* list : {&gc.Levels, &gc.Levels1, &gc.Levels2}) {
        ASSERT_EQ(list->size(), kLevels);
        for (const auto& o : *list) EXPECT_FALSE(o.activeSelf()) << o.name() << " starts shown";
    }
    for (const auto* list : {&gc.theif_cars, &gc.traffic_cars, &gc.cutscene_cars})
        EXPECT_EQ(list->size(), 13);
    EXPECT_EQ(gc.characSpr.size(), 5);

    // Goal tables: one entry a level, never falling, from the first level's to the last's.
    const std::vector<std::tuple<const char*, const engine::Array<int32_t>*, int, int>> goals = {
        {"total_point", &gc.total_point, 3, 12},
        {"cardestroy", &gc.cardestroy, 2, 10},
        {"chasedestroy", &gc.chasedestroy, 1, 13}};
    // The length is asserted first because the last entry is read by index. The sort check allows
    // equal neighbours: 3, 3, 4 passes, while 3, 5, 4 fails.
    for (const auto& [name, table, first, last] : goals) {
        ASSERT_EQ(table->size(), kLevels) << name;
        EXPECT_EQ((*table)[0], first) << name;
        EXPECT_EQ((*table)[kLevels - 1], last) << name;
        EXPECT_TRUE(std::is_sorted(table->begin(), table->end())) << name << " falls somewhere";
    }
}

// The parameter is the vehicle's index, 0 to 7.
class VehicleTest : public ::testing::TestWithParam<int> {};

TEST_P(VehicleTest, StartsAloneAtTheStartMarker) {
    const int v = GetParam();
    RealCity city(modeOne(0, v));
    ASSERT_TRUE(city.loaded());
    city.frames(2);
    EXPECT_THAT(city.errors(), IsEmpty());
    auto& gc = city.gc();
    auto cars = liveWithTag(city.world(), "Roadcar");
    // Exactly one road car may be in play. The assertion also protects the uses of cars[0] below.
    ASSERT_EQ(cars.size(), 1u);
    EXPECT_EQ(cars[0], gc.Roadcars[v]);
    // Compared on the ground only, within 5 cm, whatever height the car rests at.
    EXPECT_LT(glm::distance(flat(cars[0].position()), flat(city.object("strpos").position())),
              0.05f);
    EXPECT_THAT(liveWithTag(city.world(), "flyingcar"), IsEmpty());
    // Child 0 is the thief-nearby indicator, off until a chase needs it.
    EXPECT_FALSE(cars[0].child(0).activeSelf());
    EXPECT_TRUE(cars[0].get<engine::CarController>().alive());
    EXPECT_TRUE(cars[0].get<game::Pickup>().alive());
    EXPECT_EQ(city.object("RoadCamera").get<engine::CarCamera>()->target, cars[0]);
    // Reached through the vehicle list, because the tag search above must not find it yet. Its
    // tag, controls and pickup still have to be in place for the conversion to work.
    engine::Object fly = gc.flying[v];
    EXPECT_EQ(fly.tag(), "flyingcar");
    EXPECT_EQ(fly.get<engine::AeroplaneUserControl>()->schemeKey, "control");
    EXPECT_TRUE(fly.get<game::Pickup>().alive());
}

TEST_P(VehicleTest, ConvertsToTheAirAndBackInTheAnimationsTime) {
    const int v = GetParam();
    // Vehicles 4 and 7 begin their conversion at the car's own position; the others begin at their
    // roadcarpos marker.
    const bool lowRider = v == 4 || v == 7;
    RealCity city(modeOne(0, v));
    ASSERT_TRUE(city.loaded());
    city.frames(2);
    auto& gc = city.gc();
    engine::Object car = gc.Roadcars[v], toAir = gc.animationplayer[v], fly = gc.flying[v],
                   toRoad = gc.roadanimation[v];
    // The waits below depend on these lengths: 1.6 s outlasts the 1.5 s take-off and 2.1 s the 2 s
    // landing, each by a tenth of a second.
    EXPECT_FLOAT_EQ(toAir.get<engine::KeyframeAnimation>()->length(), 1.5f);
    EXPECT_FLOAT_EQ(toRoad.get<engine::KeyframeAnimation>()->length(), 2.0f);

    city.run("call GameControl.FlyingButton");
    city.frames(1);
    // One frame after the button the animation must already stand in for the car, so the two never
    // show together.
    EXPECT_TRUE(toAir.activeInScene());
    EXPECT_FALSE(car.activeInScene());
    EXPECT_LT(glm::distance(toAir.position(), (lowRider ? car : gc.roadcarpos[v]).position()),
              1e-3f);
    // Noted while the animation is still playing, as the place where the flying car is expected to
    // take over.
    glm::vec3 animAt = toAir.position();
    city.seconds(1.6);
    EXPECT_FALSE(toAir.activeInScene());
    ASSERT_TRUE(fly.activeInScene());
    auto flyers = liveWithTag(city.world(), "flyingcar");
    ASSERT_EQ(flyers.size(), 1u);
    EXPECT_THAT(liveWithTag(city.world(), "Roadcar"), IsEmpty());
    // Where the animation stood (2 m lower for the low riders, whose model sits 2 m up), give
    // or take what the car has fallen or flown since.
    glm::vec3 expected = animAt - glm::vec3(0, lowRider ? 2.0f : 0.0f, 0);
    EXPECT_LT(glm::distance(flat(fly.position()), flat(expected)), 3.0f);
    // The flight camera has to follow the new object, or it would stay behind with the hidden road
    // car.
    EXPECT_EQ(city.object("MultipurposeCameraRig").get<engine::AutoCam>()->target, fly);

    // The way back mirrors the way up: the animation plays, then the road car returns and the
    // flying car leaves play.
    city.run("call GameControl.RoadButton");
    city.frames(1);
    EXPECT_TRUE(toRoad.activeInScene());
    city.seconds(2.1);
    EXPECT_FALSE(toRoad.activeInScene());
    auto cars = liveWithTag(city.world(), "Roadcar");
    ASSERT_EQ(cars.size(), 1u);
    // The same road car object comes back, not another of the eight, and the road camera must be
    // aimed at it again.
    EXPECT_EQ(cars[0], car);
    EXPECT_THAT(liveWithTag(city.world(), "flyingcar"), IsEmpty());
    EXPECT_EQ(city.object("RoadCamera").get<engine::CarCamera>()->target, car);
    EXPECT_THAT(city.errors(), IsEmpty());
}

// Range leaves out its end, so the tests run for vehicles 0 to 7.
INSTANTIATE_TEST_SUITE_P(EveryVehicle, VehicleTest, ::testing::Range(0, kVehicles));

TEST(CityContentTest, LevelZeroIsWonByDrivingStraightUpTheAvenue) {
    RealCity city(modeOne(0, 0));
    ASSERT_TRUE(city.loaded());
    city.frames(1);
    // Full throttle and no steering. The level can be won this way only because its rings share
    // one x, which the checkpoint test below verifies.
    city.run("axis Vertical 1");
    engine::Object won = city.hud().gamecompletepanel;
    int frames = 0;
    // Gives up after 3600 frames, a minute of play, so a blocked car fails the test rather than
    // looping for ever.
    while (!won.activeInScene() && frames < 60 * 60) {
        city.frames(1);
        ++frames;
    }
    EXPECT_TRUE(won.activeInScene()) << "not won within a minute";
    // Three is also the first entry of total_point, the goal of level 0.
    EXPECT_EQ(city.hud().checkpoints, 3);
    EXPECT_EQ(city.hud().coins, 10) << "the coins lie on the lane the car drives";
    EXPECT_THAT(city.errors(), IsEmpty());
}

// Whether a ray from `from` along `dir` meets a solid within `length`.
bool blocked(RealCity& city, glm::vec3 from, glm::vec3 dir, float length) {
    // Normalising makes `length` a true distance whatever the length of `dir`, which must not be
    // zero. The checkpoint test sends these rays through the rings' own trigger boxes, so it
    // relies on triggers not counting as a hit.
    return city.ray(from, glm::normalize(dir), length).has_value();
}

TEST(CityContentTest, CheckpointsOfEveryLevelCanBeReached) {
    RealCity city({});
    ASSERT_TRUE(city.loaded());
    city.frames(1);
    auto& gc = city.gc();
    // Carries the coin count from one level to the next, so the loop has to run in level order.
    int previousCoins = 0;
    for (int level = 0; level < kLevels; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        engine::Object group = gc.Levels[level];
        std::vector<engine::Object> rings, coins;
        // Only direct children are looked at, so rings and coins must sit immediately under the
        // level's group.
        for (int k = 0; k < group.childCount(); ++k) {
            engine::Object o = group.child(k);
            if (o.tag() == "checkpoint") rings.push_back(o);
            if (o.tag() == "coin") coins.push_back(o);
        }
        EXPECT_EQ(int(rings.size()), gc.total_point[level]);
        // At least ten coins, and never fewer than the level before: if one level has 14, the next
        // needs 14 or more. The cap is 30.
        EXPECT_GE(int(coins.size()), std::max(10, previousCoins));
        EXPECT_LE(coins.size(), 30u);
        previousCoins = int(coins.size());
        int sky = 0;
        for (engine::Object ring : rings) {
            glm::vec3 c = ring.position();
            glm::vec3 ahead = ring.forward();
            ASSERT_TRUE(ring.get<engine::BoxCollider>()->isTrigger());
            // The larger of the two offsets bounds a square from -600 to 600 on both axes: a ring
            // at x -590, z 610 gives 610 and fails.
            EXPECT_LT(std::max(std::abs(c.x), std::abs(c.z)), 600.0f)
                << ring.name() << " outside the city";
            // Half the ring's width after scaling: a box 10 wide at scale 1.2 gives a radius of 6.
            // The rays for sky rings are spaced by it.
            const float r = ring.get<engine::BoxCollider>()->size().x * ring.localScale().x / 2;
            // Rings below 15 m are road rings. The others must lie between 30 and 110 m, so a ring
            // at 20 m fails: too high for a car, too low for the sky.
            if (c.y < 15) {
                // On the road: the ground under it, and a clear run through it.
                auto ground = city.ray(c, {0, -1, 0}, c.y + 1);
                // Stops before the hit is dereferenced. The ray reaches 1 m below height zero, so
                // ground should be met there.
                ASSERT_TRUE(ground) << ring.name();
                EXPECT_EQ(ground->object.tag(), "Land")
                    << ring.name() << " stands on " << ground->object.name();
                // Two heights, roughly bumper and roof, so that both low and high obstacles are
                // found. Each ray starts 40 m before the ring and ends 40 m beyond it.
                for (float h : {0.8f, 1.8f})
                    EXPECT_FALSE(blocked(city, glm::vec3(c.x, h, c.z) - ahead * 40.0f, ahead, 80))
                        << ring.name() << " cannot be driven through";
            } else {
                // In the sky: out of a car's reach, within a flying car's, and clear all round.
                ++sky;
                EXPECT_GE(c.y, 30.0f) << ring.name();
                EXPECT_LE(c.y, 110.0f) << ring.name();
                glm::vec3 side = ring.right(), up = ring.up();
                // Five parallel rays, one through the centre and four at 0.6 of the radius, test a
                // corridor rather than a single line. With a radius of 5 the outer ones run 3 m
                // off centre, from 30 m before the ring to 30 m past it.
                for (glm::vec3 off : {glm::vec3(0), side * (r * 0.6f), -side * (r * 0.6f),
                                      up * (r * 0.6f), -up * (r * 0.6f)})
                    EXPECT_FALSE(blocked(city, c + off - ahead * 30.0f, ahead, 60))
                        << ring.name() << " has no clear way through";
                // Looks outwards in the plane of the ring, to 2 m beyond its rim, for walls that
                // rays along the flight path would miss.
                for (glm::vec3 d : {side, -side, up, -up})
                    EXPECT_FALSE(blocked(city, c, d, r + 2)) << ring.name() << " touches something";
            }
        }
        // Levels 0, 1 and 2 can be finished without converting the car; each later one needs at
        // least one flight.
        if (level < 3) {
            EXPECT_EQ(sky, 0) << "the first levels stay on the road";
        } else {
            EXPECT_GE(sky, 1) << "from level 3 a route goes up into the air";
        }
        if (level == kLevels - 1) {
            // Doubling avoids a fraction, and the -1 lets an odd count round down: 11 rings need 5
            // in the sky, while the 12 of the last level need 6.
            EXPECT_GE(2 * sky, int(rings.size()) - 1) << "the last level is half in the air";
        }
        if (level == 0) {
            // All rings must match the first one's x to within a centimetre, which lets the
            // straight drive of the earlier test pass through each of them.
            for (engine::Object ring : rings)
                EXPECT_NEAR(ring.position().x, rings[0].position().x, 0.01f)
                    << "level 0 keeps to one avenue";
        }
    }
}

TEST(CityContentTest, OpenRoadAheadOfTheStartMarker) {
    RealCity city({});
    ASSERT_TRUE(city.loaded());
    city.frames(1);
    engine::Object start = city.object("strpos");
    // Raised by a metre, so the level rays run above the road surface instead of along it.
    glm::vec3 p = start.position() + glm::vec3(0, 1, 0);
    EXPECT_FALSE(blocked(city, p, start.forward(), 500));
    // Five metres free on either side, so the car starts with at least ten metres of open width.
    for (glm::vec3 side : {start.right(), -start.right()}) EXPECT_FALSE(blocked(city, p, side, 5));
    // Begins 1 m above the marker and is 3 m long, so it finds ground down to 2 m below the
    // marker.
    auto ground = city.ray(p, {0, -1, 0}, 3);
    ASSERT_TRUE(ground);
    EXPECT_EQ(ground->object.tag(), "Land");
}

// One place that must fail the level, with the line the player should then read.
struct Hazard {
    const char* what;
    glm::vec3 at;
    const char* reason;  // the failed panel's line
};

class HazardTest : public ::testing::TestWithParam<Hazard> {};

TEST_P(HazardTest, EndsTheLevelAsFailed) {
    RealCity city(modeOne(0, 0));
    ASSERT_TRUE(city.loaded());
    city.frames(2);
    const glm::vec3 at = GetParam().at;
    // Puts the car straight into the hazard, so each case tests the hazard itself and not a drive
    // to it. The coordinates go into the script as plain decimals, -200 as "-200.000000".
    city.run("place tag:Roadcar at " + std::to_string(at.x) + " " + std::to_string(at.y) + " " +
             std::to_string(at.z));
    city.seconds(3);
    EXPECT_TRUE(city.hud().gameoverpanel.activeInScene()) << GetParam().what;
    EXPECT_FALSE(city.hud().gamecompletepanel.activeInScene());
    // The reason has to match as well as the panel, so failing through the wrong hazard does not
    // pass.
    EXPECT_EQ(city.hud().failreasontext->text, GetParam().reason);
    // Into the water, a splash plays under the panel while the game stands still.
    auto splash = city.object("Splash").get<engine::ParticleEffect>();
    // Water is told by the wording: "Into the river" and "Into the sea" match, while "Into a
    // building site" and "Off the map" do not. Rewording a reason therefore changes which cases
    // expect a splash.
    const bool water = std::string(GetParam().reason).starts_with("Into the");
    // Checks both ways: water must give the splash a preset, and the dry hazards must leave it
    // without one.
    EXPECT_EQ(splash->preset() != nullptr, water) << GetParam().what;
    if (water) {
        // Within 8 m leaves room for the car to move between being placed and touching the water.
        EXPECT_LT(glm::distance(splash.object().position(), at), 8.0f);
    }
    EXPECT_TRUE(city.hud().failreasontext.object().activeInScene());
}

// The second building site coordinate works out the same as the first: -336 + 56 = -280 on both x
// and z.
INSTANTIATE_TEST_SUITE_P(
    RiverSeaAndSites, HazardTest,
    ::testing::Values(Hazard{"river", {-200, 2, 280}, "Into the river"},
                      Hazard{"sea", {700, 2, 0}, "Into the sea"},
                      Hazard{"building site", {-336 + 56, 1, -336 + 56}, "Into a building site"},
                      Hazard{"city edge", {-700, 1, -100}, "Off the map"}),
    [](const auto& test) {
        // GoogleTest accepts only letters, digits and underscores in these names, so "building
        // site" becomes "building_site".
        std::string n = test.param.what;
        std::replace(n.begin(), n.end(), ' ', '_');
        return n;
    });

TEST(CityContentTest, WaterCanBeTouchedAndFailZonesAreVolumes) {
    RealCity city({});
    ASSERT_TRUE(city.loaded());
    std::vector<engine::Object> water, fail;
    city.world().forEachObject([&](engine::Object o) {
        if (o.tag() == "water") water.push_back(o);
        if (o.tag() == "fail") fail.push_back(o);
    });
    ASSERT_GE(water.size(), 2u);
    for (engine::Object o : water) {
        // Water is a solid box that a car makes contact with, while the fail zones further down
        // are triggers that a car enters. Swapping the two kinds would change how each is noticed.
        auto box = o.get<engine::BoxCollider>();
        ASSERT_TRUE(box.alive()) << o.name();
        EXPECT_FALSE(box->isTrigger()) << o.name() << ": a car must be able to touch it";
    }
    ASSERT_GE(fail.size(), 7u) << "three building sites and the city edge";
    for (engine::Object o : fail)
        EXPECT_TRUE(o.get<engine::BoxCollider>()->isTrigger()) << o.name();
}

// Every widget that takes a touch, with its screen rect at the 1920 x 1080 reference.
std::vector<std::pair<engine::Object, engine::UiRect>> touchTargets(RealCity& city,
                                                                    engine::Object root) {
    auto* ui = city.world().subsystem<engine::UiSystem>();
    std::vector<std::pair<engine::Object, engine::UiRect>> out;
    city.world().forEachObject([&](engine::Object o) {
        bool under = false;
        // Climbs from the object through all its parents, starting with itself, so `root` counts
        // as lying under itself.
        for (engine::Object p = o; p.alive(); p = p.parent()) under |= p == root;
        if (!under || !o.activeInScene()) return;
        // A widget whose image is switched off is left out. One with no image at all stays in,
        // since only a live, disabled image returns here.
        if (auto image = o.get<engine::Image>(); image.alive() && !image->enabled()) return;
        // The four kinds share one condition, so an object carrying two of them is still listed
        // once and is not later found to overlap itself.
        if (o.get<engine::Button>().alive() || o.get<engine::PressRelease>().alive() ||
            o.get<engine::Joystick>().alive() || o.get<engine::Slider>().alive())
            if (auto r = ui->rectOf(o)) out.emplace_back(o, *r);
    });
    return out;
}

// Touch targets may meet edge to edge: a button ending at x 220 is apart from one starting at 220,
// but overlaps one starting at 219.
bool overlap(const engine::UiRect& a, const engine::UiRect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

TEST(CityContentTest, HudTouchTargetsAreThumbSizedAndApart) {
    RealCity city(modeOne(0, 0));
    ASSERT_TRUE(city.loaded());
    city.frames(2);
    auto& hud = city.hud();
    auto* ui = city.world().subsystem<engine::UiSystem>();
    // The 120 unit minimum and the banner's rectangle are in reference units, which match screen
    // pixels only at this size.
    ASSERT_EQ(ui->screenSize(), glm::ivec2(1920, 1080));
    const engine::UiRect minimap = *ui->rectOf(city.object("Hud_nav_System"));
    // The top right corner kept free for the banner: x from 1280 to 1920, y from 0 to 220.
    const engine::UiRect banner{1920 - 640, 0, 640, 220};
    // Used for every control layout and panel in turn. It only records failures and carries on, so
    // one run names every badly placed widget with its state.
    auto check = [&](const char* state, engine::Object root) {
        auto targets = touchTargets(city, root);
        // Without a minimum, a layout that shows nothing would pass, since the loops below would
        // have no work.
        EXPECT_GE(targets.size(), 2u) << state;
        for (size_t i = 0; i < targets.size(); ++i) {
            const auto& [o, r] = targets[i];
            EXPECT_GE(r.w, 120.0f) << state << ": " << o.name();
            EXPECT_GE(r.h, 120.0f) << state << ": " << o.name();
            EXPECT_FALSE(overlap(r, minimap)) << state << ": " << o.name() << " under the minimap";
            EXPECT_FALSE(overlap(r, banner)) << state << ": " << o.name() << " under the banner";
            // Starting at i + 1 compares each pair once and never a target with itself: five
            // targets make ten pairs.
            for (size_t k = i + 1; k < targets.size(); ++k) {
                EXPECT_FALSE(overlap(r, targets[k].second))
                    << state << ": " << o.name() << " and " << targets[k].first.name();
            }
        }
    };
    engine::Object play = city.gc().canvasMain;
    check("driving", play);
    city.run("call GameControl.FlyingButton");
    // Outlasts the 1.5 s take-off animation, so the flying controls have replaced the driving ones
    // before they are measured.
    city.seconds(1.6);
    ASSERT_TRUE(city.gc().flyingcontrol.activeInScene());
    check("flying, joystick", play);
    // Swaps the joystick for arrow buttons, a second flying layout that has to keep to the same
    // spacing.
    city.run("call Uicontrol.Buttoncontrol");
    city.frames(1);
    check("flying, arrows", play);
    for (engine::Object panel :
         {hud.pausepanel, hud.pause2pennel, hud.pause3pennel, hud.gamecompletepanel,
          hud.gameoverpanel, hud.timecompletepanel, hud.rateuspanel}) {
        // Each panel is measured by itself: only targets under it are collected, and it is hidden
        // before the next one is shown.
        panel.setActive(true);
        check(panel.name().c_str(), panel);
        panel.setActive(false);
    }
}

TEST(CityContentTest, TheCommittedSceneIsWhatTheGeneratorWrites) {
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time out of each other's output.
    fs::path out = fs::temp_directory_path() / ("citygen_" + std::to_string(::getpid()));
    // Clears anything left under the same name, because every file found in the templates
    // directory is compared below.
    fs::remove_all(out);
    fs::path source = fs::path(PURSUIT_CONTENT_DIR).parent_path();
    // The paths are quoted for the shell, so a checkout directory with spaces in its name still
    // works.
    std::string cmd = "python3 '" + (source / "tools/citygen/citygen.py").string() + "' --out '" +
                      out.string() + "' > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    // Reads in binary, so the comparison is byte for byte. A file that cannot be opened reads as
    // an empty string and so differs from any file with content.
    auto read = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    const fs::path content(PURSUIT_CONTENT_DIR);
    // Compared inside EXPECT_TRUE rather than with EXPECT_EQ, so a mismatch prints the advice
    // below and not two whole scene files.
    EXPECT_TRUE(read(out / "scenes/City.json") == read(content / "scenes/City.json"))
        << "content/scenes/City.json differs from the generator's output: run "
           "tools/citygen/citygen.py";
    // Goes through what the generator wrote, so a missing or outdated template is caught, while
    // extra files in the content directory are not looked at.
    for (const auto& entry : fs::directory_iterator(out / "templates"))
        EXPECT_TRUE(read(entry.path()) == read(content / "templates" / entry.path().filename()))
            << entry.path().filename() << " differs from the generator's output";
    fs::remove_all(out);
}

}  // namespace
