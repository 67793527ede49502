#pragma once
#include "level/GameControl.h"
