// Plays a chase level the way a player would: it reads where the chase car and the thief
// cars are, and drives the chase car only through player input lines ("axis Horizontal",
// "axis Vertical", "tap", "wait"), so every metre is real physics.
//
// It plans on the City's street graph: for each thief car it finds the first junction ahead
// of it on its loop that the chase car can reach first, arriving so that it can turn into
// the thief's lane facing it; it takes the thief it can meet soonest, follows the streets
// there (never across a block) with a look-ahead point on the line, slowing for the turns,
// then drives up the thief's loop towards it. A thief car stops for a car in its stop
// sensor, and every touch hops it 4 m north: met driving south it hops back up the street,
// still held, and the chase car drives straight in again as the cooldown ends; met driving
// east or west it is met a little north of its nose line, so it is still held after the hop
// for a second ram; met driving north it is met corner to corner and hops past. A thief let
// go is planned for again at once.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "autoplay/LaneFollower.h"
#include "autoplay/LevelReport.h"
#include "autoplay/StreetPlanner.h"
#include "platform/objects.h"
#include "platform/world.h"

namespace autoplay {

class ChaseDriver {
  public:
    // Metres north of an east- or westbound thief's nose line the chase car's centre meets
    // it, so that the car still sits in its stop sensor after the hop.
    static constexpr float kSideways = 1.45f;

    ChaseDriver(engine::World& world, RunLine run) : world_(world), run_(std::move(run)) {}
    // Where to write a line a second about what the driver sees and does (none by default).
    void narrate(std::FILE* out) { narrate_ = out; }
    // Told of the moments worth a picture: "briefing", "first-ram", "busted".
    void onEvent(std::function<void(const std::string&)> f) { event_ = std::move(f); }
    // Game seconds after which it gives up (the level clock ends a level well before).
    void giveUpAfter(double seconds) { limit_ = seconds; }

    // From a freshly loaded chase level: sits in the cut scene until the briefing's CHASE
    // shows and every thief the level wants has been drawn, taps it, then drives until the
    // end panel shows. Presses none of the panel's buttons.
    LevelReport play(int level);

  private:
    enum class Mode { Travel, Attack, BackOff, Recover };
    struct Meeting {
        float seconds = StreetPlanner::kNone;  // until the chase car meets the thief
        std::vector<glm::vec3> line;           // the way there, lanes included
    };

    static constexpr int kTickFrames = 4;
    static constexpr double kCooldown = 1.05;  // the chase car's ram cooldown, and a frame
    static constexpr float kRunUp = 5.3f;      // centre to centre, still inside the sensor
    static constexpr float kTouch = 4.7f;      // centre to centre, nose to nose, at a touch
    static constexpr float kPull = 6.0f;       // m/s² the chase car gathers from a standstill
    static constexpr float kPartFrom = 1.0f;   // metres back from where it rammed
    static constexpr float kRamPace = 8.0f;    // metres a second into a thief car
    static constexpr float kAttack = 16.0f;    // drive straight at a thief this near
    static constexpr float kPastSide = 1.6f;   // the same, right of us, for one driving north
    static constexpr float kSharpPace = 9.0f;  // towards a point more than 45° round
    static constexpr float kBraking = 5.5f;    // m/s² the lane follower plans to slow at
    static constexpr float kOurLane = 0.8f;    // right of the centre line, clear of both lanes

    double now() const;
    void tell(const std::string& what);
    bool ended();
    void closeAds();
    void waitForBriefing(int level);
    static bool alive(engine::Object t);
    std::vector<engine::Object> thieves();
    int healthTaken();
    glm::vec3 pos();
    glm::vec3 heading();
    float speed();
    float forwardSpeed();
    float bearing(glm::vec3 to);
    glm::vec3 sideOffset(glm::vec3 its);
    glm::vec3 ramPoint();
    bool clearLine(glm::vec3 a, glm::vec3 b);
    float pace() const;
    std::vector<StreetPlanner::Start> starts();
    Meeting meet(const StreetPlanner& plan, engine::Object t);
    std::vector<glm::vec3> lineTo(const StreetPlanner& plan, int i, int j, int h);
    glm::vec3 wayBack();
    void replan();
    void drive(float steer, float throttle);
    float throttleFor(float want);
    void tick();
    void takeHeldInFront(const std::vector<engine::Object>& list);
    bool recover(double t);
    bool backOff(double t);
    bool attack(double t);
    void travel(double t);
    std::optional<glm::vec3> headOn(glm::vec3 to, float d);
    std::optional<float> oncoming();
    void startRecover(double t, float steer, double seconds);
    void watchStuck(double t, float slow);

    engine::World& world_;
    RunLine run_;
    engine::Object gc_;
    engine::Object car_;
    float topSpeed_ = 30.0f;
    double start_ = 0.0;
    double limit_ = 400.0;
    std::vector<int> seen_;  // each slot's thief health at the last look
    int lastBusted_ = 0;
    int arrived_ = 0;  // thief cars brought into the city so far (for the narration)
    double lastRam_ = -10.0;
    glm::vec3 ramAt_{0.0f};  // where the chase car was at the last damaging ram
    Mode mode_ = Mode::Travel;
    engine::Object target_;
    LaneFollower lane_{kBraking};
    double planned_ = -10.0;
    double sinceMoving_ = 0.0;
    double recoverUntil_ = 0.0;
    float recoverSteer_ = 0.0f;
    float recoverThrottle_ = -1.0f;
    int recoveries_ = 0;
    int ticks_ = 0;
    std::FILE* narrate_ = nullptr;
    std::function<void(const std::string&)> event_;
};

}  // namespace autoplay
