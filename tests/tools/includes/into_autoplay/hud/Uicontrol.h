#pragma once
#include "autoplay/Autoplay.h"
