// A button's way straight into play: writes the settings keys it is given, then loads a
// scene by name at the end of the frame. Content uses it where a scene needs a plain
// "play this" door (a stand-in menu) without a script of its own.
//
//   { "type": "QuickPlay", "fields": { "keys": ["Mode", "Levels"], "values": [1, 0],
//                                      "scene": "City" } }
#pragma once

#include <string>

#include "platform/script.h"

namespace engine {

class QuickPlay : public Script {
  public:
    Array<std::string> keys;
    Array<int32_t> values;  // one for each key
    std::string scene;
    static void describe(ClassBuilder<QuickPlay>& c);

    void Play();
};

void registerQuickPlay(Registry& registry);

}  // namespace engine
