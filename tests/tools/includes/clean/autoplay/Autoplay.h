#pragma once
#include "hud/Uicontrol.h"
