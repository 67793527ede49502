// The whole engine layer in one call, for the executable, the content check and tests.
#pragma once

#include "platform/automation.h"
#include "platform/world.h"

namespace engine {

// Declares every engine component type (physics, UI, audio and particles, render,
// animation, kits, quick play); safe to call more than once.
void registerEngineComponents(Registry& registry);
// The names of every generated sprite and synthesised clip, so scene files naming one
// that does not exist fail to load.
void registerEngineAssets(AssetCatalog& assets);
// Components, asset names and the subsystems that run without a window: physics, UI and
// sound (silent when headless). The windowed runner adds the renderer.
void installEngine(World& world, bool headless);
// Automation hooks of the installed subsystems: taps, sliders, text/fill/enabled/body
// prints, and place.
AutomationHooks engineAutomationHooks(World& world);

}  // namespace engine
