#include "platform/core/world_impl.h"
#include "platform/physics.h"
#include "platform/script_fields.h"
