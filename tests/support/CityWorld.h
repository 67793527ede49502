// A world on the compact City fixture (tests/fixtures/game).
#pragma once

#include "support/GameWorld.h"

namespace citytest {

using gametest::expectSamePose;
using gametest::Keys;
using gametest::kFrame;

class CityWorld : public gametest::GameWorld {
  public:
    explicit CityWorld(const Keys& keys, uint64_t seed = 1)
        : GameWorld(PURSUIT_FIXTURES_DIR "/game", keys, seed) {}
};

}  // namespace citytest
