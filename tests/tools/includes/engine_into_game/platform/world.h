#pragma once
#include "state/Keys.h"
