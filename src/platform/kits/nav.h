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
// When no active object carries `playerTag`, the map follows the active object carrying
// `otherPlayerTag` (a road car that turns into a flying car stays on the map); while neither
// is active (the conversion between them), it stays on the last player it followed. A `round` map
// keeps its markers and shapes inside the circle its rect holds. Markers clamped to the rim
// show `edgeSprite` (if set) turned to point the way to them, ahead being the sprite's up.
//
// MinimapShape objects (streets, water) are drawn as bands `length` metres long along the
// object's forward and `width` metres across, cut to the map's edge, under `shapeLayer` (a
// child drawn before the markers) or, without one, under the minimap itself.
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

class MinimapShape : public Script {
  public:
    static void describe(ClassBuilder<MinimapShape>& c);

    float length = 100.0f;  // metres along the object's forward
    float width = 10.0f;    // metres across
    glm::vec4 colour{0.3f, 0.32f, 0.36f, 1.0f};
};

class Minimap : public Script {
  public:
    static void describe(ClassBuilder<Minimap>& c);

    std::string playerTag;
    float range = 150.0f;
    bool rotateWithPlayer = true;
    bool clampToEdge = true;
    std::string otherPlayerTag;
    bool round = false;
    Sprite edgeSprite;
    Object shapeLayer;

    Object player() const { return player_; }
    // The icon showing `marker`'s object, if one was made.
    Object iconOf(Object markerObject) const;
    // The band showing a MinimapShape's object, if one was made.
    Object iconOfShape(Object shapeObject) const;

    void onEnable() override;
    void lateUpdate() override;

  private:
    struct Icon {
        Ref<MinimapMarker> marker;
        Object icon;
    };
    struct ShapeIcon {
        Ref<MinimapShape> shape;
        Object icon;
    };
    void findPlayer();
    glm::vec2 halfSize() const;
    Object makeIcon(const std::string& name, Object parent);
    void placeShapes(glm::vec3 ahead, glm::vec3 right, glm::vec2 half);

    Object player_;
    std::vector<Icon> icons_;
    std::vector<ShapeIcon> shapes_;
};

}  // namespace engine
