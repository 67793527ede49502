// The statics of the game and its kits hold handles into one world; a harness that ends its
// world forgets them, so none outlives it.
#pragma once

#include "hud/Uicontrol.h"
#include "level/GameControl.h"
#include "platform/kits/flight.h"
#include "platform/kits/heli.h"

namespace testsupport {

inline void forgetGameStatics() {
    game::GameControl::inst = {};
    game::Uicontrol::inst = {};
    engine::AeroplaneController::inst = {};
    engine::HeliFollowCamera::instance = {};
}

}  // namespace testsupport
