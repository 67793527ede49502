// Where the world shows on the screen: the camera that draws the picture and a world point's
// place on it, for HUD marks that sit on things in the world (targets, a coin's "+10").
#pragma once

#include <optional>

#include "platform/render.h"
#include "platform/world.h"

namespace game::screen {

// The camera whose picture fills the screen: of the live cameras that clear the sky, the
// one drawn last (the greatest depth); missing when none is live.
engine::Ref<engine::Camera> viewCamera(engine::World& world);

// Width over height of the screen the HUD is laid out for.
float aspect(engine::World& world);

// The player's vehicle: the active road car (the helicopter and the chase car carry its
// tag too), else the active flying car; missing between two forms.
engine::Object playerVehicle(engine::World& world);

}  // namespace game::screen
