// Values every script of one world shares, declared here so that scripts of any folder can
// reach them without including one another. Each world keeps its own copy (see
// engine::WorldValue); a new world starts from the initial value.
#pragma once

#include <cstdint>

#include "platform/script.h"

namespace state::shared {

// Targets destroyed in the current level: the level's start resets it, whatever destroys a
// target counts it up, and the pickups compare it with the level's goal.
inline const engine::WorldValue<int32_t> destroyedTargets{0};

// Guided missiles of the helicopter's launches still flying; the last one gone without a
// strike hands the frozen helicopter back.
inline const engine::WorldValue<int32_t> guidedInFlight{0};

}  // namespace state::shared
