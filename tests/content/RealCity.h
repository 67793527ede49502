// A world on the shipped content with the real City scene loaded.
#pragma once

#include "support/GameWorld.h"

namespace contenttest {

using gametest::Keys;
using gametest::kFrame;

class RealCity : public gametest::GameWorld {
  public:
    explicit RealCity(const Keys& keys) : GameWorld(PURSUIT_CONTENT_DIR, keys) {}
};

}  // namespace contenttest
