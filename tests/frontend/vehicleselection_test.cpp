// The shipped garage: the ring of vehicles, ownership, buying, videos and the way on.
#include "frontend/vehicleselection.h"

#include "frontend/FrontWorld.h"

namespace {

using fronttest::FrontWorld;
using fronttest::Keys;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Scene index of the garage; the scripts below reopen the same scene as "scene 2".
constexpr int kGarage = 2;
// Indexed by vehicle number. The tests below repeat two entries as plain numbers, 3000 for vehicle
// 2 and 25000 for vehicle 7, so a price change has to reach those as well.
constexpr int kPrices[] = {0, 1500, 3000, 5000, 8000, 12000, 18000, 25000};

TEST(GarageTest, PricesRiseWithTheVehicleAndTheSecondIsAFewWinsAway) {
    FrontWorld game({{"Mode", 1}}, kGarage);
    auto& prices = game.garage().trucktotalprice;
    // An ASSERT, so that a longer price list ends the test before the loop reads past the end of
    // kPrices.
    ASSERT_EQ(prices.size(), 8);
    for (int i = 0; i < prices.size(); ++i) EXPECT_EQ(prices[i], kPrices[i]);
    // A win pays 500 and 10 a coin; level 0's route has 10 coins.
    EXPECT_LE(prices[1], 3 * 600);
}

// One row per mode: the saved "Mode" value, the object holding that mode's vehicles, the key of
// the chosen vehicle and the key that marks vehicle 0 as owned.
struct ModeCase {
    int mode;
    const char* group;
    const char* choice;
    const char* owned;
};

class GarageModeTest : public ::testing::TestWithParam<ModeCase> {};

TEST_P(GarageModeTest, AFreshGarageShowsVehicleZeroOwnedWithTheTopLeftBanner) {
    const auto& c = GetParam();
    FrontWorld game({{"Mode", c.mode}}, kGarage);
    EXPECT_THAT(game.ads(), ElementsAre("initialise", "banner 3"));
    EXPECT_TRUE(game.active(c.group));
    // The -1 matches neither expected value, so a key the garage failed to write cannot pass for a
    // stored 0.
    EXPECT_EQ(game.key(c.choice, -1), 0);
    // Despite "lock" in the key's name, 1 means owned.
    EXPECT_EQ(game.key(c.owned, -1), 1);
    EXPECT_TRUE(game.active("GoButton"));
    EXPECT_FALSE(game.active("BuyButton"));
    EXPECT_FALSE(game.active("LockSign"));
    EXPECT_EQ(game.text("Total"), "0");
    EXPECT_FLOAT_EQ(game.garage().speedImg->fillAmount, game.garage().speedVal[0]);
    EXPECT_THAT(game.errors(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Modes, GarageModeTest,
    ::testing::Values(ModeCase{1, "AeroCars", "aero_cars", "aero_vehicle0lock"},
                      ModeCase{2, "HeliCars", "heli_cars", "heli_vehicle0lock"},
                      ModeCase{3, "ChaseCars", "chase_cars", "chase_vehicle0lock"}));

TEST(GarageTest, TheRingWrapsBothWaysWithTheChangeSoundAndTheDustInTheChase) {
    FrontWorld game({{"Mode", 3}}, kGarage);
    auto& g = game.garage();
    // Counts over the whole record on each call, so the total after both taps has to be 2.
    auto changes = [&] {
        int n = 0;
        for (const auto& r : game.records("sound")) n += r["clip"] == "checkpoint";
        return n;
    };
    game.script("tap PrevCar\nwait 1");
    // One step back from vehicle 0 lands on 7, the last of the eight.
    EXPECT_EQ(g.carcount, 7);
    EXPECT_TRUE(g.chase_cars.child(7).activeSelf());
    EXPECT_FALSE(g.chase_cars.child(0).activeSelf());
    // Browsing writes the choice at once, even for a vehicle that is not owned yet.
    EXPECT_EQ(game.key("chase_cars"), 7);
    EXPECT_TRUE(game.active("BuyButton"));
    EXPECT_EQ(game.text("Price"), "25000");
    EXPECT_FLOAT_EQ(g.speedImg->fillAmount, g.speedVal[7]);
    game.script("tap NextCar\nwait 1");
    EXPECT_EQ(g.carcount, 0);
    EXPECT_EQ(game.key("chase_cars"), 0);
    EXPECT_TRUE(game.active("GoButton"));
    EXPECT_EQ(changes(), 2);
    EXPECT_TRUE(g.specification.child(7).activeSelf()) << "the seen marker stays";
    EXPECT_THAT(game.errors(), IsEmpty());
}

struct BuyCase {
    int coins;
    bool bought;
};

class GarageBuyTest : public ::testing::TestWithParam<BuyCase> {};

TEST_P(GarageBuyTest, BuysWithEnoughCoinsOrOpensTheNotEnoughCoinsPanel) {
    const auto& c = GetParam();
    // The balance is stored before the garage opens.
    FrontWorld game({{"Mode", 1}, {"gamescore", c.coins}}, kGarage);
    // Two steps from vehicle 0 reach vehicle 2, priced 3000; each step gets its own wait before
    // the next tap.
    game.script("tap NextCar\nwait 1\ntap NextCar\nwait 1");
    // Leaves the ad calls of the garage's opening out of newAds(), so what follows lists only what
    // buying causes.
    game.markAds();
    game.script("tap BuyButton\nwait 1");
    EXPECT_EQ(game.key("aero_vehicle2lock"), c.bought ? 1 : 0);
    // 4000 coins leave 1000 and 3000 leave 0, while 2999 stay untouched because nothing was
    // bought.
    EXPECT_EQ(game.key("gamescore"), c.bought ? c.coins - 3000 : c.coins);
    EXPECT_EQ(game.text("Total"), std::to_string(game.key("gamescore")));
    EXPECT_EQ(game.active("GoButton"), c.bought);
    EXPECT_EQ(game.active("NotEnoughCoins"), !c.bought);
    if (!c.bought) {
        EXPECT_THAT(game.newAds(), ElementsAre("banner 4"));
        game.script("tap NotNow\nwait 1");
        EXPECT_FALSE(game.active("NotEnoughCoins"));
        // The list still runs from the mark, so it holds the panel's banner 4 and then banner 3,
        // the one the garage opened with.
        EXPECT_THAT(game.newAds(), ElementsAre("banner 4", "banner 3"));
    } else {
        EXPECT_THAT(game.newAds(), IsEmpty());
    }
    // Ownership belongs to the mode: vehicle 2 of the other modes stays unowned.
    EXPECT_FALSE(game.world().prefs().hasKey("heli_vehicle2lock"));
    EXPECT_FALSE(game.world().prefs().hasKey("chase_vehicle2lock"));
}

// 3000 is the exact price and must be enough; 2999 is one coin short and must be refused.
INSTANTIATE_TEST_SUITE_P(Coins, GarageBuyTest,
                         ::testing::Values(BuyCase{3000, true}, BuyCase{2999, false},
                                           BuyCase{4000, true}));

TEST(GarageTest, ACompletedVideoPaysThreeHundredAndAnAbandonedOneNothing) {
    FrontWorld game({{"Mode", 1}, {"gamescore", 40}}, kGarage);
    // The outcome of the video is set before the tap that starts it. 40 coins and the 300 paid
    // make 340.
    game.script("ads rewarded complete\ntap VideoButton\nwait 2");
    EXPECT_EQ(game.key("gamescore"), 340);
    EXPECT_EQ(game.text("Total"), "340");
    game.script("ads rewarded abandon\ntap VideoButton\nwait 2");
    EXPECT_EQ(game.key("gamescore"), 340);
    EXPECT_EQ(game.logCount("Closed rewarded from: AdMob -> Completed True"), 1);
    EXPECT_EQ(game.logCount("Closed rewarded from: AdMob -> Completed False"), 1);
}

TEST(GarageTest, NextStoresTheChoiceAndOpensTheLevelPanelAndBackTheModePanel) {
    // Vehicle 1 is stored as owned, so that GoButton is there to tap once NextCar has reached it.
    FrontWorld game({{"Mode", 2}, {"heli_vehicle1lock", 1}}, kGarage);
    game.script("tap NextCar\nwait 1\ntap GoButton\nwait 2");
    EXPECT_EQ(game.scene(), 1);
    EXPECT_EQ(game.key("heli_cars"), 1);
    EXPECT_TRUE(game.active("LevelPanel"));
    game.script(
        "scene 2\nwait 1\ntap NextCar\nwait 1\ntap NextCar\nwait 1\ntap BackButton\nwait 2");
    EXPECT_EQ(game.scene(), 1);
    EXPECT_TRUE(game.active("ModePanel"));
    // The reopened garage started again at vehicle 0, so two steps make 2, and leaving by
    // BackButton keeps that value although vehicle 2 was never bought.
    EXPECT_EQ(game.key("heli_cars"), 2) << "left as browsed; the next garage resets it";
    game.script("scene 2\nwait 1");
    EXPECT_EQ(game.key("heli_cars"), 0);
}

}  // namespace

namespace {

// Where the garage camera stands round the vehicle, in degrees about the vertical.
float bearingOf(engine::Object camera) {
    // Measured about the world's origin: 0 degrees lies along +z and 90 along +x.
    glm::vec3 p = camera.position();
    return glm::degrees(std::atan2(p.x, p.z));
}

float turned(float from, float to) {
    // The shortest signed turn, within 180 degrees either way. From 350 to 10 the difference is
    // -340, which comes out as 20, so crossing the wrap does not upset the checks.
    return std::remainder(to - from, 360.0f);
}

// The garage's view circles the vehicle on its own, stops while a finger is down and
// follows a horizontal drag: 5 pixels a degree.
TEST(GarageOrbit, TheCameraCirclesTheVehicleAndFollowsADrag) {
    FrontWorld game({{"Mode", 3}}, kGarage);
    engine::Object camera = game.object("Camera");
    engine::Object driver = game.object("OrbitDriver");
    float start = bearingOf(camera);
    float reach = glm::length(glm::vec2(camera.position().x, camera.position().z));
    float height = camera.position().y;
    game.frames(120);
    // Two seconds at 12 degrees a second, the camera trailing a little behind the driver.
    float spun = turned(start, bearingOf(camera));
    // Ideal is 24 degrees; the range leaves room for the lag, and the absolute value leaves the
    // direction open.
    EXPECT_GT(std::abs(spun), 18.0f);
    EXPECT_LT(std::abs(spun), 25.0f);
    EXPECT_NEAR(glm::length(glm::vec2(camera.position().x, camera.position().z)), reach, 0.01f);
    EXPECT_NEAR(camera.position().y, height, 0.01f) << "it circles at one height";

    auto* ui = game.world().subsystem<engine::UiSystem>();
    ASSERT_NE(ui, nullptr);
    ui->pointerDown(engine::kMousePointer, 900, 600);
    // The press gets one frame to take effect before the driver's angle is read as the base of the
    // drag.
    game.frames(1);
    float held = driver.eulerAngles().y;
    ui->pointerMove(engine::kMousePointer, 1000, 600);  // 100 pixels right: 20 degrees
    game.frames(1);
    // Checked on the driver, because the camera trails it and would not have turned the full 20
    // degrees after one frame.
    EXPECT_NEAR(turned(held, driver.eulerAngles().y), 20.0f, 0.05f);
    game.frames(60);  // held still: no idle spin, the camera catches up with the driver
    EXPECT_NEAR(turned(held, driver.eulerAngles().y), 20.0f, 0.05f);
    float settled = bearingOf(camera);
    // Ten frames of idle spin would turn about 2 degrees, far beyond the tolerance, so a spin that
    // ran on under the finger would show.
    game.frames(10);
    EXPECT_NEAR(turned(settled, bearingOf(camera)), 0.0f, 0.05f);
    ui->pointerUp(engine::kMousePointer, 1000, 600);
    game.frames(30);
    EXPECT_GT(std::abs(turned(settled, bearingOf(camera))), 2.0f) << "spins on its own again";
    EXPECT_TRUE(game.errors().empty()) << game.logText();
}

}  // namespace
