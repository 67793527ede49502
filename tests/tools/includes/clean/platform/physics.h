#pragma once
#include "platform/script.h"
