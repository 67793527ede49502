// The navigation HUD kit: a minimap and the markers it shows.
//
// Minimap sits on a widget object (a RectTransform under a Canvas; usually it also carries
// the map's background Image). It finds the player by `playerTag` whenever it is enabled and
// again every frame while the player is missing or inactive. Every frame (lateUpdate, after
// the vehicles have moved) it shows one icon for each live MinimapMarker: a child Image it
// creates and owns, placed inside the minimap's rect by the marker's position relative to
// the player. The map turns with the player's heading (`rotateWithPlayer`, ahead is up), `range`
// metres from the player reach the rect's edge, and markers further out sit on the edge
// (`clampToEdge`) or are hidden. Icons of markers whose objects are inactive are hidden;
// icons of removed markers are removed. Icons never take touches.
//
// Switching the minimap's canvas object off and on (the game does with the navigation HUD)
// just pauses it: the icons stay its children and are placed again in the next frame.
#pragma once

#include <string>
#include <vector>

#include "platform/script.h"
#include "platform/world.h"

namespace engine {

class MinimapMarker : public Script {
  public:
    static void describe(ClassBuilder<MinimapMarker>& c);

    Sprite sprite;
    glm::vec4 colour{1.0f, 0.25f, 0.2f, 1.0f};
    float size = 28.0f;  // reference units
};

class Minimap : public Script {
  public:
    static void describe(ClassBuilder<Minimap>& c);

    std::string playerTag;
    float range = 150.0f;
    bool rotateWithPlayer = true;
    bool clampToEdge = true;

    Object player() const { return player_; }
    // The icon showing `marker`'s object, if one was made.
    Object iconOf(Object markerObject) const;

    void onEnable() override;
    void lateUpdate() override;

  private:
    struct Icon {
        Ref<MinimapMarker> marker;
        Object icon;
    };
    void findPlayer();
    glm::vec2 halfSize() const;
    Object makeIcon(const MinimapMarker& marker);

    Object player_;
    std::vector<Icon> icons_;
};

}  // namespace engine
