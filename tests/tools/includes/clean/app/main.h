#pragma once
#include "hud/Uicontrol.h"
#include "platform/world.h"
