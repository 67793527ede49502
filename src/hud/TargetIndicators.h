// Every live target (a TargetMarker) gets an indicator on the HUD: over the target while it
// is in view, a frame with its distance and, for a target with a health bar, that bar's fill;
// out of view (behind the camera too), a plate with the target's icon on a ring round the
// open middle of the screen, towards the target, an arrow pointing the way and its distance.
// Distances are from the player's vehicle, kept through a conversion. While the game is frozen (cut
// scene, pause, an end panel) no indicator shows. The indicators are made and owned by this script,
// under its own object.
#pragma once

#include <vector>

#include "hud/TargetMarker.h"
#include "platform/script.h"
#include "platform/ui.h"

namespace game {

class TargetIndicators : public engine::Script {
  public:
    static void describe(engine::ClassBuilder<TargetIndicators>& c);

    // Reference units from the screen's sides, top (the clock and counters) and bottom (the
    // controls) to the ellipse the plates of targets out of view sit on.
    float sideMargin = 520.0f;
    float topMargin = 270.0f;
    float bottomMargin = 360.0f;

    // The indicator of the target marked on `markerObject`; missing when none was made.
    engine::Object indicatorOf(engine::Object markerObject) const;
    // True while that indicator sits at the screen's edge (the target out of view).
    bool atEdge(engine::Object markerObject) const;
    // The distance it shows, as drawn ("84 m").
    std::string distanceOf(engine::Object markerObject) const;

    static std::string distanceText(float metres);

    void lateUpdate() override;

  private:
    struct Mark {
        engine::Ref<TargetMarker> marker;
        engine::Object root, plate, icon, arrow, frame, distance, barBack, barFill;
        bool edge = false;
        float angle = 0;  // of an edge plate on the ring, radians from the right
    };
    struct Layout;
    Mark make(const TargetMarker& marker);
    const Mark* markOf(engine::Object markerObject) const;
    // The steps of a frame, in order.
    Layout layout();
    size_t markFor(const TargetMarker& marker, std::vector<bool>& seen);
    bool place(Mark& m, const TargetMarker& marker, const Layout& l);
    void spreadRound(std::vector<size_t>& edges, const Layout& l);
    void dropUnseen(const std::vector<bool>& seen);

    std::vector<Mark> marks_;
    glm::vec3 player_{0.0f};
    bool havePlayer_ = false;
};

}  // namespace game
