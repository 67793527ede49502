// The shipped game from its first scene: the main menu, then wherever the taps lead.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frontend/LevelSelection.h"
#include "frontend/vehicleselection.h"
#include "state/Scenes.h"
#include "support/GameWorld.h"

namespace fronttest {

using gametest::Keys;

class FrontWorld : public gametest::GameWorld {
  public:
    explicit FrontWorld(const Keys& keys = {}, int scene = state::scenes::MainMenu)
        : GameWorld(PURSUIT_CONTENT_DIR, keys, 1, scene) {
        frames(1);
    }

    // Runs script lines, one a line.
    void script(const std::string& lines) {
        size_t at = 0;
        while (at < lines.size()) {
            size_t end = lines.find('\n', at);
            if (end == std::string::npos) end = lines.size();
            std::string line = lines.substr(at, end - at);
            if (!line.empty()) run(line);
            at = end + 1;
        }
    }
    // The ad requests made from now on.
    void markAds() { adsSeen_ = ads().size(); }
    std::vector<std::string> newAds() const {
        auto all = ads();
        return {all.begin() + static_cast<long>(adsSeen_), all.end()};
    }
    int scene() { return world().sceneIndex(); }
    game::LevelSelection& selection() {
        return *world().find("LevelSelection").get<game::LevelSelection>();
    }
    game::vehicleselection& garage() {
        return *world().find("vehicleselection").get<game::vehicleselection>();
    }
    // From the main menu to the garage with `mode` chosen.
    void toGarage(int mode) {
        script("tap PlayButton\nwait 2\ntap Mode" + std::to_string(mode) +
               "Button\nwait 1\ntap ModePlay\nwait 2");
    }

  private:
    size_t adsSeen_ = 0;
};

}  // namespace fronttest
