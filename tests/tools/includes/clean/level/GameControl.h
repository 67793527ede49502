#pragma once
#include "platform/world.h"
#include "state/Keys.h"
