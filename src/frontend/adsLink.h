// Four cross-promotion buttons of the main menu, each opening another game's store page.
#pragma once

#include "platform/script.h"

namespace game {

class adsLink : public engine::Script {
  public:
    static void describe(engine::ClassBuilder<adsLink>& c);
    void Link1();
    void Link2();
    void Link3();
    void Link4();
};

}  // namespace game
