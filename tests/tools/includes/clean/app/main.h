#pragma once
#include "autoplay/Autoplay.h"
#include "hud/Uicontrol.h"
#include "platform/world.h"
