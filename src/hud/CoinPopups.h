// A "+10" where a coin is taken: drawn at the coin's place on the screen, it rises and fades
// over a little under a second of game time, following that place as the camera moves.
#pragma once

#include <string>
#include <vector>

#include "platform/script.h"
#include "platform/ui.h"

namespace game {

class CoinPopups : public engine::Script {
  public:
    static void describe(engine::ClassBuilder<CoinPopups>& c);

    float lifetime = 0.9f;  // seconds of game time
    float rise = 120.0f;    // reference units over its life

    void show(glm::vec3 where, std::string text);
    // The popups on the HUD now, oldest first.
    std::vector<engine::Object> shown() const;

    void lateUpdate() override;

  private:
    struct Popup {
        glm::vec3 where;
        float age = 0;
        engine::Object widget;
    };
    void place(Popup& popup);
    std::vector<Popup> popups_;
};

}  // namespace game
