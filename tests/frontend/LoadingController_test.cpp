// The reusable loading overlay, on an object added to the shipped main menu.
#include "frontend/LoadingController.h"

#include "frontend/FrontWorld.h"

namespace {

using fronttest::FrontWorld;
using ::testing::IsEmpty;

// Runs the loading controller on a main menu scene with hand-made objects: a script command asks
// for a scene by name, and frames are stepped to see when the overlay, the continue button and the
// scene index change. The object fields are filled in before the first frame, as that frame is
// when the button gets hidden. LoadLevel begins a wait that stays on scene 0 until TabToContinue
// is called, while an unknown name ends in one error with nothing left pending.
TEST(LoadingControllerTest, HoldsTheLoadedSceneUntilTheTapAndShowsItsProgress) {
    FrontWorld game;
    auto& w = game.world();
    engine::Object overlay = w.createObject("Overlay");
    overlay.setActive(false);
    engine::Object button = w.createObject("Continue");
    engine::Object bar = w.createObject("Bar");
    auto slider = bar.add<engine::Slider>();
    auto loader = w.createObject("Loader").add<game::LoadingController>();
    loader->LoadingImage = overlay;
    loader->StartToContinueBtn = button;
    loader->ProgressSlider = slider;
    game.frames(1);
    EXPECT_FALSE(button.activeSelf()) << "hidden when it starts";

    game.run("call LoadingController.LoadLevel \"Selection\"");
    EXPECT_TRUE(overlay.activeSelf());
    EXPECT_FALSE(button.activeSelf());
    game.frames(1);
    EXPECT_FALSE(button.activeSelf()) << "not in the frame of the request";
    game.frames(200);
    EXPECT_TRUE(button.activeSelf());
    EXPECT_FLOAT_EQ(slider->value, 1.0f);
    EXPECT_EQ(game.scene(), 0) << "held until the tap";
    // No mark was set before, so this is the list since start-up: the two entries are the menu's
    // own.
    EXPECT_THAT(game.newAds(), ::testing::ElementsAre("initialise", "banner 3"))
        << "the overlay itself asks for no advertisement";

    game.run("call LoadingController.TabToContinue");
    game.frames(2);
    EXPECT_EQ(game.scene(), 1);
    EXPECT_THAT(game.errors(), IsEmpty());
}

TEST(LoadingControllerTest, ASceneOutsideTheListIsAScriptErrorAndNothingWaits) {
    FrontWorld game;
    auto loader = game.world().createObject("Loader").add<game::LoadingController>();
    loader->LoadingImage = game.world().createObject("Overlay");
    loader->StartToContinueBtn = game.world().createObject("Continue");
    game.frames(1);
    game.run("call LoadingController.LoadLevel \"Nowhere\"");
    game.frames(5);
    EXPECT_EQ(game.errors().size(), 1u);
    // A refused name must not leave a coroutine behind that would go on polling for a load.
    EXPECT_EQ(game.world().pendingRoutines(), 0u);
    EXPECT_EQ(game.scene(), 0);
}

}  // namespace
