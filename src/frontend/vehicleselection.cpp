/*
 * Runs the garage from a few stored settings: the mode picks a group of vehicles, and carcount
 * picks the child of it that is shown. Browsing, buying and starting end in the same refresh
 * methods, which read ownership and coins back from the settings instead of keeping copies. Lock
 * looks at which child is active, so the vehicle has to be switched before it is called. Coins
 * change in three places, a purchase, a finished video and a social bonus, each time through
 * addCoins.
 */
#include "frontend/vehicleselection.h"

#include "frontend/AdPlaces.h"
#include "platform/ads.h"
#include "platform/log.h"
#include "platform/world.h"
#include "state/Coins.h"
#include "state/Keys.h"
#include "state/Scenes.h"

namespace game {

namespace keys = state::keys;
namespace modes = state::modes;

engine::Ref<vehicleselection> vehicleselection::inst;

namespace {
constexpr int kVideoCoins = 300;
constexpr int kSocialBonus = 500;

// The keys of one social page: the first is set when the settings panel opens the page, the second
// once its bonus has been credited, so a later visit pays nothing.
struct SocialPage {
    std::string_view visited;
    std::string_view paid;
};
constexpr SocialPage kSocialPages[] = {
    {keys::Facebook, keys::FacebookPaid},
    {keys::Instagram, keys::InstagramPaid},
    {keys::YouTube, keys::YouTubePaid},
};
}  // namespace

void vehicleselection::describe(engine::ClassBuilder<vehicleselection>& c) {
    c.field("aero_cars", &vehicleselection::aero_cars)
        .field("heli_cars", &vehicleselection::heli_cars)
        .field("chase_cars", &vehicleselection::chase_cars)
        .field("Lockimg", &vehicleselection::Lockimg)
        .field("buybutton", &vehicleselection::buybutton)
        .field("plybutton", &vehicleselection::plybutton)
        .field("truckpriceimg", &vehicleselection::truckpriceimg)
        .field("enoughcash", &vehicleselection::enoughcash)
        .field("specification", &vehicleselection::specification)
        .field("carcount", &vehicleselection::carcount)
        .field("truckprice", &vehicleselection::truckprice)
        .field("totalcash", &vehicleselection::totalcash)
        .field("trucktotalprice", &vehicleselection::trucktotalprice)
        .field("truckchangesource", &vehicleselection::truckchangesource)
        .field("truckchangeclip", &vehicleselection::truckchangeclip)
        .field("clicksource", &vehicleselection::clicksource)
        .field("clickclip", &vehicleselection::clickclip)
        .field("speedImg", &vehicleselection::speedImg)
        .field("brakeImg", &vehicleselection::brakeImg)
        .field("handlingImg", &vehicleselection::handlingImg)
        .field("accelImg", &vehicleselection::accelImg)
        .field("speedVal", &vehicleselection::speedVal)
        .field("brakeVal", &vehicleselection::brakeVal)
        .field("handlingVal", &vehicleselection::handlingVal)
        .field("accelVal", &vehicleselection::accelVal)
        .field("Music", &vehicleselection::Music)
        .field("dustPart", &vehicleselection::dustPart)
        .staticField("inst", &vehicleselection::inst)
        .op("NextCar", &vehicleselection::NextCar)
        .op("PreCar", &vehicleselection::PreCar)
        .op("BuyBtn", &vehicleselection::BuyBtn)
        .op("Not_Now", &vehicleselection::Not_Now)
        .op("Next", &vehicleselection::Next)
        .op("Back_Button", &vehicleselection::Back_Button)
        .op("Rewardedvideo", &vehicleselection::Rewardedvideo)
        .op("Lock", &vehicleselection::Lock)
        .op("Specification", &vehicleselection::Specification)
        .op("Total_cash", &vehicleselection::Total_cash);
}

// Reads the mode afresh at each call. The empty object for an unknown mode is what start tests
// before it touches any vehicle.
engine::Object vehicleselection::group() const {
    switch (world().prefs().getInt(keys::Mode)) {
        case modes::RoadAndAir:
            return aero_cars;
        case modes::Helicopter:
            return heli_cars;
        case modes::Chase:
            return chase_cars;
        default:
            return {};
    }
}

void vehicleselection::start() {
    auto& prefs = world().prefs();
    world().ads().showBanner(ads::kBannerTopLeft, ads::kBannerType);
    inst = engine::Ref<vehicleselection>(&world(), id());
    int mode = prefs.getInt(keys::Mode);
    if (engine::Object g = group(); g) {
        g.setActive(true);
        // Opening the garage resets the mode's stored choice to vehicle 0 and grants that vehicle.
        // The grant has to come before Lock, which would otherwise show vehicle 0 as locked on a
        // first visit.
        prefs.setInt(keys::vehicleKey(mode), 0);
        prefs.setInt(keys::vehicleOwnershipKey(mode, 0), 1);
        Lock();
        Specification(carcount);
        Total_cash();
    }
    int music = prefs.getInt(keys::Music, keys::MusicDefault);
    if (music == 1) Music.setActive(true);
    if (music == 0) Music.setActive(false);
}

void vehicleselection::click() {
    clicksource->playOneShot(clickclip);
}

// One step along the ring of the current mode's vehicles: +1 next, -1 previous.
void vehicleselection::show(int step) {
    engine::Object g = group().withLabel("the mode's vehicles");
    int n = g.childCount();
    // The old vehicle is hidden while carcount still points at it; after the step its index is
    // lost.
    g.child(carcount).setActive(false);
    // With 5 vehicles, next from 4 gives 5 > 4 and wraps to 0, and previous from 0 gives -1 and
    // wraps to 4.
    if (step > 0)
        carcount = carcount + 1 > n - 1 ? 0 : carcount + 1;
    else
        carcount = carcount - 1 < 0 ? n - 1 : carcount - 1;
    truckchangesource->playOneShot(truckchangeclip);
    g.child(carcount).setActive(true);
    specification.child(carcount).setActive(true);
    int mode = world().prefs().getInt(keys::Mode);
    // Browsing stores the choice at once, even for a vehicle not yet owned; it is Lock that hides
    // the play button for those.
    world().prefs().setInt(keys::vehicleKey(mode), carcount);
    Lock();
    Specification(carcount);
    if (mode == modes::Chase) dustPart->play();
}

void vehicleselection::NextCar() {
    show(+1);
}

void vehicleselection::PreCar() {
    show(-1);
}

void vehicleselection::Lock() {
    engine::Object g = group().withLabel("the mode's vehicles");
    int mode = world().prefs().getInt(keys::Mode);
    for (int i = 0; i < g.childCount(); ++i) {
        // Skips the hidden vehicles, so the buttons follow the one on show. If no child is active
        // they stay as they were.
        if (!g.child(i).activeSelf()) continue;
        if (world().prefs().getInt(keys::vehicleOwnershipKey(mode, i)) == 1) {
            Lockimg.setActive(false);
            buybutton.setActive(false);
            plybutton.setActive(true);
            truckpriceimg.setActive(false);
        } else {
            plybutton.setActive(false);
            truckprice->text = std::to_string(trucktotalprice[carcount]);
            Lockimg.setActive(true);
            buybutton.setActive(true);
            truckpriceimg.setActive(true);
        }
    }
}

// The lists are indexed by vehicle alone, so vehicle 2 has the same bars in each mode, and each
// list needs an entry for every vehicle of the largest group.
void vehicleselection::Specification(int32_t selectedvehicle) {
    speedImg->fillAmount = speedVal[selectedvehicle];
    brakeImg->fillAmount = brakeVal[selectedvehicle];
    handlingImg->fillAmount = handlingVal[selectedvehicle];
    accelImg->fillAmount = accelVal[selectedvehicle];
}

void vehicleselection::BuyBtn() {
    auto& prefs = world().prefs();
    click();
    int price = trucktotalprice[carcount];
    int mode = prefs.getInt(keys::Mode);
    std::string owned = keys::vehicleOwnershipKey(mode, carcount);
    // Having exactly the price is enough. An empty ownership key refuses the purchase, so no coins
    // are taken for a vehicle that could not be recorded as owned.
    if (prefs.getInt(keys::GameScore) >= price && !owned.empty()) {
        // The price is widened to 64 bits before the minus sign, so negating it cannot overflow.
        prefs.setInt(keys::GameScore,
                     state::addCoins(prefs.getInt(keys::GameScore), -int64_t{price}));
        prefs.setInt(owned, 1);
    } else {
        world().ads().showBanner(ads::kBannerRectangle, ads::kBannerType);
        enoughcash.setActive(true);
    }
    // Both outcomes redraw the total and the lock state; after a purchase this is what swaps Buy
    // for Play.
    Total_cash();
    Lock();
}

// Closes what a refused purchase opened, and asks for the top-left banner again in place of the
// rectangle.
void vehicleselection::Not_Now() {
    world().ads().showBanner(ads::kBannerTopLeft, ads::kBannerType);
    enoughcash.setActive(false);
    click();
}

void vehicleselection::Next() {
    world().loadScene(world().sceneIndex() - 1);
    // This setting is what sets Next apart from Back_Button, which loads the same scene without
    // it.
    world().prefs().setInt(keys::LevelsOpen, 1);
    click();
}

void vehicleselection::Back_Button() {
    world().loadScene(world().sceneIndex() - 1);
    click();
}

void vehicleselection::Rewardedvideo() {
    // The video may close after the garage is gone, so the callback holds a reference it can test
    // instead of a bare pointer, and does nothing when the script no longer exists.
    engine::Ref<vehicleselection> self(&world(), id());
    world().ads().showRewarded([self](bool completed, const std::string& advertiser) {
        if (auto* s = self.get())
            s->world().guard(s, "CompleteMethod",
                             [&] { s->CompleteMethod(completed, advertiser); });
    });
    Total_cash();
}

// Credits outstanding social bonuses before drawing the total, so every caller also settles them.
// Two pages visited but unpaid bring 1000 coins in one call, and a second call adds nothing
// because both are marked paid.
void vehicleselection::Total_cash() {
    auto& prefs = world().prefs();
    for (const auto& page : kSocialPages) {
        if (prefs.getInt(page.visited) == 1 && prefs.getInt(page.paid) != 1) {
            prefs.setInt(page.paid, 1);
            prefs.setInt(keys::GameScore,
                         state::addCoins(prefs.getInt(keys::GameScore), kSocialBonus));
        }
    }
    totalcash->text = std::to_string(prefs.getInt(keys::GameScore));
}

// Logs the closing either way, but a video that was not completed pays nothing. The coins are
// stored first, since Total_cash draws the stored amount.
void vehicleselection::CompleteMethod(bool completed, const std::string& advertiser) {
    world().log().line(ads::rewardedClosedLine(completed, advertiser));
    if (!completed) return;
    auto& prefs = world().prefs();
    prefs.setInt(keys::GameScore, state::addCoins(prefs.getInt(keys::GameScore), kVideoCoins));
    Total_cash();
}

}  // namespace game
