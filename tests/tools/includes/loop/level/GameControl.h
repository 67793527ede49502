#pragma once
#include "pickups/Pickup.h"
