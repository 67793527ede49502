// The whole engine layer in one call, for the executable, the content check and tests.
#pragma once

#include "platform/automation.h"
#include "platform/world.h"

namespace engine {

// Declares every engine component type (physics, UI, audio and particles, render,
// animation, kits, quick play); safe to call more than once.
void registerEngineComponents(Registry& registry);
// The assets the engine draws with itself (its own sprites). A game registers its own
// tables (sprites, clips, particle effects) with the same catalogue.
void registerEngineAssets(AssetCatalog& assets);
// Components, the engine's assets and the subsystems that run without a window: physics,
// UI and sound (silent when headless), which synthesises the clips the catalogue holds, so
// register the game's assets first. The windowed runner adds the renderer.
void installEngine(World& world, bool headless);
// Automation hooks of the installed subsystems: taps, sliders, text/fill/enabled/body
// prints, and place.
AutomationHooks engineAutomationHooks(World& world);

}  // namespace engine
