/*
 * Passes engine-wide setup on to the physics, UI, audio, render, animation and kit modules,
 * holding no state itself; installEngine runs both registrations on the world before it installs a
 * subsystem.
 */
#include "platform/install.h"

#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/kits.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace engine {

void registerEngineComponents(Registry& registry) {
    registerPhysicsComponents(registry);
    registerUiComponents(registry);
    registerAudioComponents(registry);
    registerRenderComponents(registry);
    registerAnimationComponents(registry);
    // With physics and UI already declared above, the kits have no need to declare them
    // themselves.
    registerKitComponents(registry);
}

void registerEngineAssets(AssetCatalog& assets) {
    registerEngineSprites(assets);
}

void installEngine(World& world, bool headless) {
    registerEngineComponents(world.registry());
    registerEngineAssets(world.assets());
    installPhysics(world);
    installUi(world).setTextInk(uiFontInk());
    installAudio(world, headless);
}

AutomationHooks engineAutomationHooks(World& world) {
    AutomationHooks hooks;
    // Both calls add to the same hooks object, physics first.
    addPhysicsAutomationHooks(world, hooks);
    addUiAutomationHooks(world, hooks);
    return hooks;
}

}  // namespace engine
