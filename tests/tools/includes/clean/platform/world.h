#pragma once
#include "platform/core/world_impl.h"
