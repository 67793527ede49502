/*
 * Fills a world's registry with the component types its scenes may use, and holds two small
 * helpers that act on a running world. Registration puts the engine's groups first and the game's
 * scripts after them, testing for a type before declaring it, so a registry that the engine's own
 * setup has already filled can be passed in. The helpers rely on that work: the focus-loss pause
 * looks up the HUD script by the name it was declared under, and does nothing if the name is
 * unknown.
 */
#include "app/GameScripts.h"

#include "combat/AutoMoveAndRotate.h"
#include "combat/ChasethePlayer.h"
#include "combat/FlyingAi.h"
#include "combat/RamImpact.h"
#include "combat/bodymesh.h"
#include "combat/distancecheckingAi.h"
#include "combat/enemyHit.h"
#include "combat/frontcheckCar.h"
#include "combat/hitdestroy.h"
#include "combat/movetowardEnemy.h"
#include "frontend/AdServiceStarter.h"
#include "frontend/LevelSelection.h"
#include "frontend/LoadingController.h"
#include "frontend/MainMenu.h"
#include "frontend/PortraitPrompt.h"
#include "frontend/Setting.h"
#include "frontend/ShownWhile.h"
#include "frontend/VehiclePlate.h"
#include "frontend/adsLink.h"
#include "frontend/vehicleselection.h"
#include "hazards/Mode2Fail.h"
#include "hazards/levelFailed.h"
#include "hud/CheckpointPointer.h"
#include "hud/CoinPopups.h"
#include "hud/FailReason.h"
#include "hud/LandedHint.h"
#include "hud/Speedometer.h"
#include "hud/TargetIndicators.h"
#include "hud/TargetMarker.h"
#include "hud/TimeManager.h"
#include "hud/Uicontrol.h"
#include "level/CutSceneSweep.h"
#include "level/CutScene_Cam.h"
#include "level/GameControl.h"
#include "level/typingTxt.h"
#include "pickups/Pickup.h"
#include "pickups/checkpointPos.h"
#include "pickups/coinsrotation.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/kits.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "scenery/autorotate.h"
#include "state/Keys.h"
#include "traffic/KeepDistance.h"
#include "traffic/TrafficCar.h"
#include "traffic/carStop.h"
#include "vehicles/CameraRotationHandler.h"
#include "vehicles/HelicopterController.h"
#include "vehicles/WallBump.h"

namespace game {

namespace {

// The engine's own components, each group declared once whoever asked first.
void registerEngineParts(engine::Registry& registry) {
    // One type stands for its whole group here: if RigidBody is known, the physics group is taken
    // as declared and skipped. Declaring such a type on its own beforehand would therefore leave
    // the rest of its group out.
    if (!registry.of<engine::RigidBody>()) engine::registerPhysicsComponents(registry);
    if (!registry.of<engine::Canvas>()) engine::registerUiComponents(registry);
    if (!registry.of<engine::AudioSource>()) engine::registerAudioComponents(registry);
    if (!registry.of<engine::MeshRenderer>()) engine::registerRenderComponents(registry);
    if (!registry.of<engine::KeyframeAnimation>()) engine::registerAnimationComponents(registry);
    engine::registerKitComponents(registry);  // declares its scripts once
}

// The test goes by C++ type, not by name, so a second call for the same type under another name
// changes nothing and the first name stays.
template <class T>
void declareOnce(engine::Registry& registry, const char* name) {
    if (!registry.of<T>()) registry.declare<T>(name);
}

}  // namespace

// Both executables call this after the engine's own setup and before a scene is loaded or
// validated. A new script type needs its own line here.
void registerAll(engine::Registry& registry) {
    registerEngineParts(registry);

    declareOnce<GameControl>(registry, "GameControl");
    // pauseForLostFocus finds this class by the same string, so the two must change together;
    // otherwise losing focus would silently stop pausing the game.
    declareOnce<Uicontrol>(registry, "Uicontrol");
    declareOnce<TimeManager>(registry, "TimeManager");
    declareOnce<CheckpointPointer>(registry, "CheckpointPointer");
    declareOnce<FailReason>(registry, "FailReason");
    declareOnce<TargetMarker>(registry, "TargetMarker");
    declareOnce<TargetIndicators>(registry, "TargetIndicators");
    declareOnce<Speedometer>(registry, "Speedometer");
    declareOnce<CoinPopups>(registry, "CoinPopups");
    declareOnce<LandedHint>(registry, "LandedHint");
    declareOnce<Pickup>(registry, "Pickup");
    declareOnce<checkpointPos>(registry, "checkpointPos");
    declareOnce<coinsrotation>(registry, "coinsrotation");
    declareOnce<autorotate>(registry, "autorotate");
    declareOnce<levelFailed>(registry, "levelFailed");
    declareOnce<Mode2Fail>(registry, "Mode2Fail");
    // ---- Helicopter mode: the briefing, the helicopter, its missiles and its opponents.
    declareOnce<typingTxt>(registry, "typingTxt");
    // Must stay ahead of the declaration below, which makes this test false. On a first call the
    // rule is added and then the type declared; on a second call both are skipped, so the rule is
    // not added twice.
    if (!registry.of<HelicopterController>())
        registry.addSceneRule(HelicopterController::landingZonesClear);
    declareOnce<HelicopterController>(registry, "HelicopterController");
    declareOnce<WallBump>(registry, "WallBump");
    declareOnce<frontcheckCar>(registry, "frontcheckCar");
    declareOnce<distancecheckingAi>(registry, "distancecheckingAi");
    declareOnce<movetowardEnemy>(registry, "movetowardEnemy");
    declareOnce<bodymesh>(registry, "bodymesh");
    declareOnce<FlyingAi>(registry, "FlyingAi");
    declareOnce<AutoMoveAndRotate>(registry, "AutoMoveAndRotate");
    // ----
    // ---- Chase mode: the cut scene, the thief cars and their rams, traffic, pursuers and
    // the orbit view.
    declareOnce<CutScene_Cam>(registry, "CutScene_Cam");
    declareOnce<CutSceneSweep>(registry, "CutSceneSweep");
    declareOnce<enemyHit>(registry, "enemyHit");
    declareOnce<hitdestroy>(registry, "hitdestroy");
    declareOnce<RamImpact>(registry, "RamImpact");
    declareOnce<ChasethePlayer>(registry, "ChasethePlayer");
    declareOnce<TrafficCar>(registry, "TrafficCar");
    declareOnce<carStop>(registry, "carStop");
    declareOnce<KeepDistance>(registry, "KeepDistance");
    declareOnce<CameraRotationHandler>(registry, "CameraRotationHandler");
    // ---- The front end: menu, settings, selection, garage, loading overlay, ad service.
    declareOnce<AdServiceStarter>(registry, "AdServiceStarter");
    declareOnce<MainMenu>(registry, "MainMenu");
    declareOnce<adsLink>(registry, "adsLink");
    declareOnce<Setting>(registry, "Setting");
    declareOnce<LevelSelection>(registry, "LevelSelection");
    declareOnce<vehicleselection>(registry, "vehicleselection");
    declareOnce<VehiclePlate>(registry, "VehiclePlate");
    declareOnce<ShownWhile>(registry, "ShownWhile");
    declareOnce<LoadingController>(registry, "LoadingController");
    declareOnce<PortraitPrompt>(registry, "PortraitPrompt");
    // ----
}

void applySoundSetting(engine::World& world) {
    // A missing key reads as 0, so a fresh save starts with sound on. Only exactly 1 mutes; any
    // other value unmutes, since the flag is set either way.
    world.setSoundMuted(world.prefs().getInt(state::keys::Sound, 0) == 1);
}

void pauseForLostFocus(engine::World& world, const std::function<void()>& beforePause) {
    const engine::ClassInfo* hud = world.registry().find("Uicontrol");
    // The class is unknown if registerAll has not run on this world. Returning at time scale 0
    // comes before the callback, so a focus loss while frozen is not reported to it either.
    if (!hud || world.time().timeScale == 0) return;
    auto live = world.liveInstances(*hud);
    // A live HUD instance is what counts as being in play; this check also keeps front() below
    // from being called on an empty list.
    if (live.empty()) return;
    const engine::OpInfo* op = hud->op("Pause_Button");
    if (!op) return;
    // Runs only after every early return, so the callback fires only when the operation is about
    // to be called. The test is needed because the default argument is an empty function, and
    // calling one throws.
    if (beforePause) beforePause();
    // Only the first live instance receives the call, even if a scene holds several.
    world.callOperation(*live.front(), *op, {}, "focus lost");
}

}  // namespace game
