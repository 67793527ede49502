// Plays a road-and-air level the way a player would: it drives the route of checkpoint rings
// on the streets, and where the next ring hangs in the sky it drives to that ring's street,
// converts to the flying car (the HUD's conversion button) and climbs along the street
// through the ring; from the air it flies on to the next sky ring, above the roofs where the
// way is not down a street, and where the route goes on by road it glides down a street,
// converts back and drives on. Coins close to its line are picked up on the way. Every act
// is a player input line ("axis", "tap", "slider", "wait").
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "autoplay/LaneFollower.h"
#include "autoplay/LevelReport.h"
#include "autoplay/StreetPlanner.h"
#include "platform/objects.h"
#include "platform/world.h"

namespace autoplay {

class RoadAirDriver {
  public:
    RoadAirDriver(engine::World& world, RunLine run) : world_(world), run_(std::move(run)) {}
    void narrate(std::FILE* out) { narrate_ = out; }
    // Told of the moments worth a picture: "ring" and "sky-ring" (one passed), "take-off",
    // "landing".
    void onEvent(std::function<void(const std::string&)> f) { event_ = std::move(f); }
    void giveUpAfter(double seconds) { limit_ = seconds; }

    // From a freshly loaded road-and-air level: plays until the end panel shows. Presses none
    // of the panel's buttons.
    LevelReport play(int level);

  private:
    enum class Phase { Road, ToAir, Air, ToRoad };
    // A ring, and the way to pass it: its centre and the direction to go through it.
    struct Pass {
        engine::Object ring;
        glm::vec3 centre{0.0f};
        glm::vec3 dir{0.0f, 0.0f, 1.0f};
        bool sky = false;
    };

    static constexpr int kTickFrames = 4;

    double now() const;
    void tell(const std::string& what);
    void closeAds();
    engine::Object nextRing();
    Pass passFor(engine::Object ring, bool sky);
    glm::vec3 carPos();
    glm::vec3 carHeading();
    float carSpeed();
    float forwardSpeed();
    float bearingFrom(glm::vec3 from, glm::vec3 nose, glm::vec3 to) const;
    bool clearLine(glm::vec3 a, glm::vec3 b);
    float roofAt(float x, float z);
    float lookDown(float x, float z);
    float roofsAlong(glm::vec3 a, glm::vec3 b);
    float roofsAround(glm::vec3 at, float radius);
    float roomAlong(glm::vec3 from, glm::vec3 dir) const;

    // On the road.
    void roadTick(const Pass& next);
    std::vector<StreetPlanner::Start> starts();
    std::vector<glm::vec3> roadLine(glm::vec3 to, glm::vec3 dir, bool oneWay);
    glm::vec3 wayBack();
    std::optional<glm::vec3> coinNear(glm::vec3 aim);
    void drive(float steer, float throttle);
    float throttleFor(float want);
    void watchStuck(double t);
    bool readyToLaunch(const Pass& next);

    // In the air.
    void airTick(const Pass& next);
    std::vector<glm::vec3> flightLine(const Pass& next);
    void fly(glm::vec3 aim, float altitude, float cruise);

    engine::World& world_;
    RunLine run_;
    engine::Object gc_;
    engine::Object car_, flyer_;
    engine::Object level_;
    float topSpeed_ = 30.0f;
    double start_ = 0.0;
    double limit_ = 400.0;
    Phase phase_ = Phase::Road;
    double phaseAt_ = 0.0;
    engine::Object target_;  // the ring the plan is for
    glm::vec3 launchAt_{0.0f};
    LaneFollower lane_{4.0f};
    double planned_ = -10.0;
    double sinceMoving_ = 0.0;
    double recoverUntil_ = 0.0;
    double lastReset_ = -10.0;
    double stuckAt_ = -100.0;
    int stuck_ = 0;  // times the car got stuck on the road
    float recoverSteer_ = 0.0f;
    std::unordered_map<int64_t, float> roofs_;  // roofAt's answers
    std::vector<glm::vec3> flight_;             // the line to fly, heights included
    size_t flightAlong_ = 0;
    bool landing_ = false;
    float cruise_ = -1.0f;  // the speed slider as last set
    int conversions_ = 0;
    int ringsSeen_ = 0;
    bool targetSky_ = false;  // the ring the plan is for hangs in the sky
    int ticks_ = 0;
    std::FILE* narrate_ = nullptr;
    std::function<void(const std::string&)> event_;
};

}  // namespace autoplay
