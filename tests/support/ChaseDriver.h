// Plays a chase level the way a player would: it reads where the chase car and the thief
// cars are, and drives the chase car only through the automation's input lines ("axis
// Horizontal", "axis Vertical", "tap", "wait"), so every metre is real physics. It heads for
// the nearest thief car along the City's street grid, meets it head-on on its own loop where
// it can (a thief car stops for a car in front of it), rams it, backs off and rams again
// until it is busted. Shared by the headless chase tests and the windowed play-through.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <queue>
#include <string>
#include <vector>

#include "combat/FlyingAi.h"
#include "combat/enemyHit.h"
#include "combat/hitdestroy.h"
#include "level/GameControl.h"
#include "platform/ads.h"
#include "platform/physics.h"
#include "platform/world.h"
#include "traffic/TrafficCar.h"

namespace chasetest {

struct LevelResult {
    int level = 0;
    int goal = 0;
    bool won = false;
    int busted = 0;
    int rams = 0;          // damaging contacts (health taken off a thief car)
    double seconds = 0.0;  // game time from the briefing's OK to the win (or the give-up)
    std::string ending;    // "won", "failed", "time over" or "gave up"
};

// The City's street grid south of the river, where the thief loops run: roads every 112 m
// from -560, columns 0 to 10 and rows 0 to 7.
struct StreetGrid {
    static constexpr float kFirst = -560.0f, kPitch = 112.0f;
    static constexpr int kColumns = 11, kRows = 8;
    static glm::vec3 junction(int i, int j) {
        return {kFirst + kPitch * static_cast<float>(i), 0.0f,
                kFirst + kPitch * static_cast<float>(j)};
    }
    static int nearestIndex(float v, int count) {
        int k = static_cast<int>(std::lround((v - kFirst) / kPitch));
        return std::clamp(k, 0, count - 1);
    }
    // Junctions from (i0, j0) to (i1, j1), both ends included: straight roads, fewest turns.
    static std::vector<glm::vec3> route(int i0, int j0, int i1, int j1) {
        std::vector<glm::vec3> out;
        int i = i0, j = j0;
        out.push_back(junction(i, j));
        // Along the longer leg first, so the one turn comes late.
        bool columnsFirst = std::abs(i1 - i0) >= std::abs(j1 - j0);
        for (int leg = 0; leg < 2; ++leg) {
            bool alongColumns = (leg == 0) == columnsFirst;
            while (alongColumns ? i != i1 : j != j1) {
                if (alongColumns)
                    i += i1 > i ? 1 : -1;
                else
                    j += j1 > j ? 1 : -1;
                out.push_back(junction(i, j));
            }
        }
        return out;
    }
};

class ChaseDriver {
  public:
    using RunLine = std::function<void(const std::string&)>;

    ChaseDriver(engine::World& world, RunLine run) : world_(world), run_(std::move(run)) {}
    // Where to write a line a second about what the driver sees and does (none by default).
    void narrate(std::FILE* out) { narrate_ = out; }
    // Told of the moments worth a picture: "briefing", "first-ram", "busted".
    void onEvent(std::function<void(const std::string&)> f) { event_ = std::move(f); }

    // From a freshly loaded chase level: waits `briefing` real seconds in the cut scene, taps
    // the briefing's CHASE, then drives until the level ends or `limit` game seconds pass.
    LevelResult play(int level, double briefing = 4.5, double limit = 400.0) {
        LevelResult r;
        r.level = level;
        game::GameControl& gc = control();
        r.goal = gc.chasedestroy[level];
        run_("wait " + std::to_string(briefing) + "s");
        closeAds();
        tell("briefing");
        run_("tap typingTxt.okBtn_mode3");
        run_("wait 2");
        const double start = world_.time().time;
        car_ = gc.chasecarController[gc.vec];
        lastHealth_ = healthLeft();
        while (world_.time().time - start < limit) {
            closeAds();
            if (ended()) break;
            tick();
            int now = healthLeft();
            int bustedNow = game::hitdestroy::destroyCars.in(world_);
            if (narrate_ && bustedNow != lastBusted_)
                std::fprintf(narrate_, "BUST %d at %.1f\n", bustedNow, world_.time().time - start);
            if (bustedNow == 1 && lastBusted_ == 0) tell("busted");
            lastBusted_ = bustedNow;
            if (now < lastHealth_) {
                if (r.rams == 0) tell("first-ram");
                r.rams += (lastHealth_ - now) / 10;
                backOff_ = kBackOffTicks;
                lastRam_ = world_.time().time;
            }
            lastHealth_ = now;
        }
        run_("axis Horizontal 0");
        run_("axis Vertical 0");
        r.seconds = world_.time().time - start;
        r.busted = game::hitdestroy::destroyCars.in(world_);
        r.won = active("LevelComplete");
        r.ending = r.won                   ? "won"
                   : active("LevelFailed") ? "failed"
                   : active("TimeOver")    ? "time over"
                                           : "gave up";
        return r;
    }

  private:
    static constexpr int kTickFrames = 4;
    static constexpr int kBackOffTicks = 40;   // at most 2.7 s of backing off after a ram
    static constexpr double kCooldown = 1.05;  // the chase car's ram cooldown, and a frame
    static constexpr float kRunUp = 7.0f;      // metres of run-up for the next ram
    static constexpr float kRamPace = 13.0f;   // metres a second into a thief car
    static constexpr float kOurPace = 12.0f;   // metres a second round the streets
    static constexpr float kDirect = 45.0f;    // drive straight at a thief this near

    engine::World& world_;
    RunLine run_;
    engine::Object car_;
    int lastHealth_ = 0;
    int lastBusted_ = 0;
    engine::Object target_;
    int replan_ = 0;
    static constexpr int kReplanTicks = 12;
    int backOff_ = 0;
    double lastRam_ = -10.0;
    int stuck_ = 0, reversing_ = 0;
    std::optional<glm::vec3> detour_;  // a point back on the road, when the car is off it
    int detourTicks_ = 0;
    int detourPick_ = 0;
    std::vector<glm::vec3> path_;
    std::FILE* narrate_ = nullptr;
    std::function<void(const std::string&)> event_;
    void tell(const std::string& what) {
        if (event_) event_(what);
    }
    float closest_ = 1e9f;
    int sinceGain_ = 0;
    glm::vec3 lastAim_{0.0f};
    int ticks_ = 0;

    game::GameControl& control() { return *world_.find("GameControl").get<game::GameControl>(); }
    bool active(const char* name) {
        engine::Object o = world_.find(name);
        return o && o.activeInScene();
    }
    bool ended() { return active("LevelComplete") || active("LevelFailed") || active("TimeOver"); }
    void closeAds() {
        if (world_.ads().interstitialOpen()) run_("ads close");
    }

    std::vector<engine::Object> thieves() {
        std::vector<engine::Object> out;
        for (engine::Object t : control().theif_cars)
            if (t && t.activeInScene() && t.compareTag("theif_car")) out.push_back(t);
        return out;
    }
    int healthLeft() {
        int sum = 0;
        for (engine::Object t : thieves()) sum += std::max(0, t.get<game::enemyHit>()->health);
        return sum;
    }
    float speed() { return glm::length(car_.get<engine::RigidBody>()->velocity()); }

    // Nothing solid between the two points, a metre above the road, and no fail zone or
    // water (a building site's fence does not stop a car, its zone ends the level).
    bool clearLine(glm::vec3 a, glm::vec3 b) {
        a.y = b.y = 1.0f;
        glm::vec3 d = b - a;
        float len = glm::length(d);
        if (len < 0.5f) return true;
        auto hit = engine::raycast(world_, a, d / len, len);
        if (hit && !hit->body) return false;  // only bodies (cars) may be in the way
        auto zone = engine::raycast(world_, a, d / len, len, true);
        return !(zone && (zone->object.compareTag("fail") || zone->object.compareTag("water")));
    }

    // A driven car (traffic, or a thief other than the one chased) in our lane ahead.
    engine::Object carAhead(engine::Object target) {
        glm::vec3 f = car_.forward();
        glm::vec3 nose = car_.position() + glm::vec3(0, 0.8f, 0) + f * 2.6f;
        auto hit = engine::raycast(world_, nose, f, 22.0f);
        if (!hit || !hit->body || hit->body == target) return {};
        if (!hit->body.get<game::FlyingAi>() && !hit->body.get<game::TrafficCar>()) return {};
        return hit->body;
    }

    // The signed angle, in degrees, from the car's nose to the point (positive: to the right).
    float bearing(glm::vec3 to) {
        glm::vec3 d = to - car_.position();
        glm::vec3 f = car_.forward();
        float a = std::atan2(d.x, d.z) - std::atan2(f.x, f.z);
        return std::remainder(glm::degrees(a), 360.0f);
    }

    // Where to meet thief `t`: the first waypoint ahead of it on its loop that the chase car
    // can reach before it; from there the way runs back along the loop towards the thief, so
    // the chase car meets it head-on in its lane. Returns that waypoint and the way back.
    std::vector<glm::vec3> meeting(engine::Object t) {
        auto& ai = *t.get<game::FlyingAi>();
        engine::Object loop = ai.WayPoints;
        int n = loop.childCount();
        auto wp = [&](int k) { return loop.child(((ai.pointer + k) % n + n) % n).position(); };
        float along = glm::distance(t.position(), wp(0));
        float thiefSpeed = std::max(ai.MoveSpeed, 12.0f);
        int meet = 0;
        for (int k = 0; k < n; ++k) {
            if (k > 0) along += glm::distance(wp(k - 1), wp(k));
            float ours = gridDistance(car_.position(), wp(k)) / kOurPace + 3.0f;
            if (ours < along / thiefSpeed) {
                meet = k;
                break;
            }
        }
        std::vector<glm::vec3> back;
        for (int k = meet; k >= 0; --k) back.push_back(wp(k));
        back.push_back(t.position());
        return back;
    }
    float gridDistance(glm::vec3 a, glm::vec3 b) {
        return std::abs(a.x - b.x) + std::abs(a.z - b.z);
    }
    // Seconds until the chase car could meet thief `t`: at once where it stands, otherwise
    // at the first waypoint ahead of it that the chase car reaches first.
    float travelTime(engine::Object t) {
        auto& ai = *t.get<game::FlyingAi>();
        if (!ai.enabled()) return gridDistance(car_.position(), t.position()) / kOurPace;
        std::vector<glm::vec3> way = meeting(t);
        return gridDistance(car_.position(), way.front()) / kOurPace;
    }

    // The junction ahead on the road the car is on (or the nearest one off a road).
    std::pair<int, int> junctionAhead() {
        glm::vec3 p = car_.position(), f = car_.forward();
        int i = StreetGrid::nearestIndex(p.x, StreetGrid::kColumns);
        int j = StreetGrid::nearestIndex(p.z, StreetGrid::kRows);
        glm::vec3 near = StreetGrid::junction(i, j);
        glm::vec3 to = near - p;
        to.y = 0;
        if (glm::length(to) > 12.0f && glm::dot(to, f) < 0.0f) {
            // Behind us: take the next one along the road we are on.
            if (std::abs(p.x - near.x) < 10.0f)
                j = std::clamp(j + (f.z > 0 ? 1 : -1), 0, StreetGrid::kRows - 1);
            else
                i = std::clamp(i + (f.x > 0 ? 1 : -1), 0, StreetGrid::kColumns - 1);
        }
        return {i, j};
    }

    // Metres from the centre line of the nearest street of the grid.
    static float offRoad(glm::vec3 p) {
        float dx = std::abs(
            p.x - StreetGrid::junction(StreetGrid::nearestIndex(p.x, StreetGrid::kColumns), 0).x);
        float dz = std::abs(
            p.z - StreetGrid::junction(0, StreetGrid::nearestIndex(p.z, StreetGrid::kRows)).z);
        return std::min(dx, dz);
    }
    // The way back to the road from off it: the foot of the perpendicular on one of the four
    // streets round the block, the nearest one in clear sight first; each new call after a
    // failed try takes the next one.
    glm::vec3 wayBack() {
        glm::vec3 p = car_.position();
        float cx = StreetGrid::kFirst +
                   StreetGrid::kPitch * std::floor((p.x - StreetGrid::kFirst) / StreetGrid::kPitch);
        float cz = StreetGrid::kFirst +
                   StreetGrid::kPitch * std::floor((p.z - StreetGrid::kFirst) / StreetGrid::kPitch);
        std::vector<glm::vec3> feet = {{cx, 0, p.z},
                                       {cx + StreetGrid::kPitch, 0, p.z},
                                       {p.x, 0, cz},
                                       {p.x, 0, cz + StreetGrid::kPitch}};
        std::sort(feet.begin(), feet.end(), [&](glm::vec3 a, glm::vec3 b) {
            bool ca = clearLine(p, a), cb = clearLine(p, b);
            if (ca != cb) return ca;
            return glm::distance(p, a) < glm::distance(p, b);
        });
        return feet[static_cast<size_t>(detourPick_++ % 4)];
    }

    void plan(const std::vector<glm::vec3>& way) {
        auto [i0, j0] = junctionAhead();
        int i1 = StreetGrid::nearestIndex(way.front().x, StreetGrid::kColumns);
        int j1 = StreetGrid::nearestIndex(way.front().z, StreetGrid::kRows);
        path_ = StreetGrid::route(i0, j0, i1, j1);
        path_.insert(path_.end(), way.begin(), way.end());
    }

    // The next point to steer at: skip path points already reached or passed in sight.
    glm::vec3 nextAim() {
        while (path_.size() > 1) {
            glm::vec3 d = path_.front() - car_.position();
            d.y = 0;
            if (glm::length(d) < 9.0f || clearLine(car_.position(), path_[1]))
                path_.erase(path_.begin());
            else
                break;
        }
        return path_.front();
    }

    void drive(float steer, float throttle) {
        run_("axis Horizontal " + std::to_string(std::clamp(steer, -1.0f, 1.0f)));
        run_("axis Vertical " + std::to_string(std::clamp(throttle, -1.0f, 1.0f)));
        run_("wait " + std::to_string(kTickFrames));
    }

    void tick() {
        std::vector<engine::Object> list = thieves();
        if (list.empty()) {
            drive(0.0f, -0.3f);  // wait for the next thief car (or the win)
            return;
        }
        // Stay on one thief car until it is busted, unless another can be met much sooner.
        engine::Object nearest = list.front();
        float best = 1e9f;
        for (engine::Object t : list) {
            float d = travelTime(t);
            if (d < best) best = d, nearest = t;
        }
        bool keep = target_ && target_.activeInScene() && target_.compareTag("theif_car") &&
                    travelTime(target_) < 1.6f * best + 4.0f;
        if (!keep && target_ != nearest) {
            target_ = nearest;
            replan_ = 0;
        }
        engine::Object target = target_;
        float v = speed();
        glm::vec3 to = target.position();
        float direct = glm::distance(car_.position(), to);

        // Backing off after a ram, or out of a wall the car has stuck in.
        // After a ram: reverse a few metres straight back from the thief car (a held car
        // stays held while the chase car is in front of it), wait out the cooldown, then
        // go in again.
        if (backOff_ > 0) {
            --backOff_;
            bool cooled = world_.time().time - lastRam_ >= kCooldown;
            if (direct >= kRunUp || !target.compareTag("theif_car")) {
                if (cooled) {
                    backOff_ = 0;
                } else {
                    glm::vec3 vel = car_.get<engine::RigidBody>()->velocity();
                    float backing = -glm::dot(vel, car_.forward());
                    drive(-bearing(to) / 30.0f, backing > 0.5f ? 0.6f : 0.0f);
                    return;
                }
            } else {
                drive(-bearing(to) / 30.0f, -1.0f);
                return;
            }
        }
        if (reversing_ > 0) {
            --reversing_;
            drive(bearing(path_.empty() ? to : path_.front()) > 0 ? -1.0f : 1.0f, -1.0f);
            return;
        }

        glm::vec3 aim;
        float cruise = 40.0f;
        // Straight at it when it comes towards us, stands, or is right here; otherwise round
        // the streets to meet it.
        glm::vec3 toThief = glm::normalize(to - car_.position());
        bool oncoming = glm::dot(target.forward(), toThief) < -0.5f;
        bool standing = !target.get<game::FlyingAi>()->enabled();
        if (direct < kDirect && (oncoming || standing || direct < 12.0f) &&
            clearLine(car_.position(), to)) {
            aim = to;
            path_.clear();
            // Go in at a ramming pace: a car met at full speed rides up over the thief car
            // and off the road; a slower one stops in its sensor and is held there.
            cruise = direct < 25.0f ? kRamPace : 24.0f;
        } else {
            if (replan_-- <= 0 || path_.empty()) {
                plan(meeting(target));
                replan_ = kReplanTicks;
            }
            aim = nextAim();
            glm::vec3 d = aim - car_.position();
            d.y = 0;
            // Slow for a sharp turn at the next point.
            float braking = 12.0f + std::max(0.0f, v * v - 13.0f * 13.0f) / 16.0f;
            if (path_.size() > 1 && glm::length(d) < braking) {
                glm::vec3 next = path_[1] - aim;
                next.y = 0;
                if (glm::length(next) > 1.0f &&
                    glm::dot(glm::normalize(next), glm::normalize(d)) < 0.8f)
                    cruise = 13.0f;
            }
        }
        // Off the road with no clear way to the aim: back to the street first.
        if (!detour_ && offRoad(car_.position()) > 10.0f && !clearLine(car_.position(), aim)) {
            detour_ = wayBack();
            detourTicks_ = 120;
        }
        if (offRoad(car_.position()) < 4.0f) detourPick_ = 0;
        if (detour_) {
            glm::vec3 d = *detour_ - car_.position();
            d.y = 0;
            if (glm::length(d) < 5.0f || --detourTicks_ <= 0 || offRoad(car_.position()) < 4.0f)
                detour_.reset();
            else
                aim = *detour_, cruise = 12.0f;
        }
        // A slower car in the lane ahead: pull out and pass it on the other side of the road.
        if (auto blocker = carAhead(target)) {
            glm::vec3 left = -car_.right();
            aim = car_.position() + car_.forward() * 12.0f + left * 4.5f;
            cruise = std::min(cruise, 22.0f);
        }
        float angle = bearing(aim);
        if (narrate_ && ++ticks_ % 15 == 0) {
            glm::vec3 p = car_.position();
            std::fprintf(
                narrate_,
                "t %.1f car (%.0f %.1f %.0f) v %.1f thief (%.0f %.0f) d %.0f aim (%.0f %.0f) "
                "angle %.0f path %zu heading %.0f\n",
                world_.time().time, p.x, p.y, p.z, v, to.x, to.z, direct, aim.x, aim.z, angle,
                path_.size(), glm::degrees(std::atan2(car_.forward().x, car_.forward().z)));
        }
        if (std::abs(angle) > 50.0f) cruise = std::min(cruise, 9.0f);
        float throttle = v < cruise ? 1.0f : (v > cruise + 4.0f ? -1.0f : 0.0f);
        drive(angle / 28.0f, throttle);

        // Stuck against something, or caught on a car: reverse out for a moment.
        stuck_ = (v < 2.0f && throttle > 0.0f) ? stuck_ + 1 : 0;
        float gain = glm::distance(car_.position(), aim);
        if (gain < closest_ - 2.0f || glm::distance(aim, lastAim_) > 20.0f) {
            closest_ = gain;
            sinceGain_ = 0;
        } else {
            ++sinceGain_;
        }
        lastAim_ = aim;
        if (stuck_ > 20 || sinceGain_ > 60) {
            stuck_ = sinceGain_ = 0;
            closest_ = 1e9f;
            reversing_ = 15;
            // Stuck again off the road: try another way back to it.
            if (offRoad(car_.position()) > 6.0f) {
                detour_ = wayBack();
                detourTicks_ = 120;
            }
        }
    }
};

}  // namespace chasetest
