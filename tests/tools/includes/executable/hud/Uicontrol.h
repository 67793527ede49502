#pragma once
#include "app/windowed.h"
