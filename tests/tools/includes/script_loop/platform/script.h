#pragma once
#include "platform/script_fields.h"
