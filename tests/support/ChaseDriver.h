// Plays a chase level the way a player would: it reads where the chase car and the thief
// cars are, and drives the chase car only through the automation's input lines ("axis
// Horizontal", "axis Vertical", "tap", "wait"), so every metre is real physics.
//
// It plans on the City's street graph: for each thief car it finds the first junction ahead
// of it on its loop that the chase car can reach first, arriving so that it can turn into
// the thief's lane facing it; it takes the thief it can meet soonest, follows the streets
// there (never across a block) with a look-ahead point on the line, slowing for the turns,
// then drives up the thief's loop towards it. A thief car stops for a car in its stop
// sensor, so the chase car rams it, backs straight off along the street without leaving the
// sensor, waits out the cooldown and rams again until it is busted. Shared by the headless
// chase tests and the windowed play-through.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <optional>
#include <queue>
#include <string>
#include <vector>

#include "combat/FlyingAi.h"
#include "combat/enemyHit.h"
#include "combat/hitdestroy.h"
#include "level/GameControl.h"
#include "platform/ads.h"
#include "platform/kits/car.h"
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

// The City's street grid: eleven roads each way every 112 m from -560; the river lies
// between the roads of rows 7 and 8 and only the bridges at columns 2, 5 and 8 cross it.
struct StreetGrid {
    static constexpr float kFirst = -560.0f, kPitch = 112.0f;
    static constexpr int kCount = 11;
    static constexpr int kRiverRow = 7;
    // Headings: 0 north (+z), 1 east (+x), 2 south, 3 west.
    static constexpr std::array<int, 4> kDi{0, 1, 0, -1}, kDj{1, 0, -1, 0};

    static float road(int k) { return kFirst + kPitch * static_cast<float>(k); }
    static glm::vec3 junction(int i, int j) { return {road(i), 0.0f, road(j)}; }
    static int nearest(float v) {
        return std::clamp(static_cast<int>(std::lround((v - kFirst) / kPitch)), 0, kCount - 1);
    }
    static glm::vec3 along(int d) {
        return {static_cast<float>(kDi[static_cast<size_t>(d)]), 0.0f,
                static_cast<float>(kDj[static_cast<size_t>(d)])};
    }
    static glm::vec3 rightOf(int d) {
        glm::vec3 a = along(d);
        return {a.z, 0.0f, -a.x};
    }
    // The heading nearest a direction on the ground.
    static int headingOf(glm::vec3 v) {
        if (std::abs(v.z) >= std::abs(v.x)) return v.z >= 0.0f ? 0 : 2;
        return v.x >= 0.0f ? 1 : 3;
    }
    static bool inside(int i, int j) { return i >= 0 && j >= 0 && i < kCount && j < kCount; }
    // A road runs from junction (i, j) one block in heading d.
    static bool linked(int i, int j, int d) {
        int i2 = i + kDi[static_cast<size_t>(d)], j2 = j + kDj[static_cast<size_t>(d)];
        if (!inside(i2, j2)) return false;
        if (d % 2 == 0 && std::min(j, j2) == kRiverRow) return i == 2 || i == 5 || i == 8;
        return true;
    }
    // The junction a point is at, if it is within `reach` of one.
    static std::optional<std::pair<int, int>> junctionAt(glm::vec3 p, float reach) {
        int i = nearest(p.x), j = nearest(p.z);
        glm::vec3 d = junction(i, j) - p;
        d.y = 0.0f;
        if (glm::length(d) > reach) return std::nullopt;
        return std::pair{i, j};
    }
};

// Seconds to be at each junction, arriving with each heading, by the quickest way round the
// streets from the chase car (no U-turns; a turn costs time).
class StreetPlanner {
  public:
    struct Start {
        int i, j, heading;
        float seconds;
    };
    StreetPlanner(float pace, float turn) : pace_(pace), turn_(turn) {}

    void run(const std::vector<Start>& starts) {
        cost_.fill(kNone);
        from_.fill(-1);
        using Item = std::pair<float, int>;
        std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
        for (const Start& s : starts) {
            int k = key(s.i, s.j, s.heading);
            if (s.seconds < cost_[static_cast<size_t>(k)]) {
                cost_[static_cast<size_t>(k)] = s.seconds;
                open.push({s.seconds, k});
            }
        }
        const float block = StreetGrid::kPitch / pace_;
        while (!open.empty()) {
            auto [c, k] = open.top();
            open.pop();
            if (c > cost_[static_cast<size_t>(k)]) continue;
            int i = k / 44, j = (k / 4) % 11, h = k % 4;
            for (int d = 0; d < 4; ++d) {
                if (d == (h + 2) % 4 || !StreetGrid::linked(i, j, d)) continue;
                int n = key(i + StreetGrid::kDi[static_cast<size_t>(d)],
                            j + StreetGrid::kDj[static_cast<size_t>(d)], d);
                float nc = c + block + (d == h ? 0.0f : turn_);
                if (nc < cost_[static_cast<size_t>(n)]) {
                    cost_[static_cast<size_t>(n)] = nc;
                    from_[static_cast<size_t>(n)] = k;
                    open.push({nc, n});
                }
            }
        }
    }
    // Seconds to stand at junction (i, j) ready to drive off in heading `out`, and the heading
    // to arrive with.
    std::pair<float, int> readyToLeave(int i, int j, int out) const {
        float best = kNone;
        int with = -1;
        for (int h = 0; h < 4; ++h) {
            if (h == (out + 2) % 4) continue;
            float c = cost_[static_cast<size_t>(key(i, j, h))] + (h == out ? 0.0f : turn_);
            if (c < best) best = c, with = h;
        }
        return {best, with};
    }
    // The junctions of the way to (i, j) arriving with heading h, first to last.
    std::vector<std::array<int, 3>> way(int i, int j, int h) const {
        std::vector<std::array<int, 3>> out;
        for (int k = key(i, j, h); k >= 0; k = from_[static_cast<size_t>(k)])
            out.push_back({k / 44, (k / 4) % 11, k % 4});
        std::reverse(out.begin(), out.end());
        return out;
    }
    static constexpr float kNone = std::numeric_limits<float>::infinity();

  private:
    static int key(int i, int j, int h) { return (i * 11 + j) * 4 + h; }
    float pace_, turn_;
    std::array<float, 11 * 11 * 4> cost_{};
    std::array<int, 11 * 11 * 4> from_{};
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
        start_ = world_.time().time;
        car_ = gc.chasecarController[gc.vec];
        if (auto cc = car_.get<engine::CarController>()) topSpeed_ = cc->maxSpeed;
        healthTaken();
        while (now() < limit) {
            closeAds();
            if (ended()) break;
            tick();
            int taken = healthTaken();
            int bustedNow = game::hitdestroy::destroyCars.in(world_);
            int inCity = static_cast<int>(thieves().size()) + bustedNow;
            if (narrate_ && inCity > arrived_)
                std::fprintf(narrate_, "ARRIVED %d at %.1f\n", inCity, now());
            arrived_ = std::max(arrived_, inCity);
            if (narrate_ && bustedNow != lastBusted_)
                std::fprintf(narrate_, "BUST %d at %.1f\n", bustedNow, now());
            if (bustedNow == 1 && lastBusted_ == 0) tell("busted");
            if (bustedNow != lastBusted_) {
                mode_ = Mode::Travel;
                path_.clear();
            }
            lastBusted_ = bustedNow;
            if (taken > 0) {
                if (narrate_) std::fprintf(narrate_, "RAM at %.2f\n", now());
                if (r.rams == 0) tell("first-ram");
                r.rams += taken / 10;
                lastRam_ = world_.time().time;
                ramAt_ = pos();
                if (mode_ == Mode::Attack || mode_ == Mode::Travel) mode_ = Mode::BackOff;
            }
        }
        run_("axis Horizontal 0");
        run_("axis Vertical 0");
        r.seconds = now();
        r.busted = game::hitdestroy::destroyCars.in(world_);
        r.won = active("LevelComplete");
        r.ending = r.won                   ? "won"
                   : active("LevelFailed") ? "failed"
                   : active("TimeOver")    ? "time over"
                                           : "gave up";
        return r;
    }

  private:
    enum class Mode { Travel, Attack, BackOff, Recover };

    static constexpr int kTickFrames = 4;
    static constexpr double kTick = kTickFrames / 60.0;
    static constexpr double kCooldown = 1.05;  // the chase car's ram cooldown, and a frame
    static constexpr float kRunUp = 5.3f;      // centre to centre, still inside the sensor
    static constexpr float kPartFrom = 1.0f;   // metres back from where it rammed
    static constexpr float kRamPace = 8.0f;    // metres a second into a thief car
    static constexpr float kAttack = 16.0f;    // drive straight at a thief this near
    static constexpr float kOurLane = 0.8f;    // right of the centre line, clear of both lanes
    static constexpr float kTurnPace = 10.0f;  // through a right-angle turn
    static constexpr float kBraking = 6.0f;    // m/s^2 planned when slowing

    engine::World& world_;
    RunLine run_;
    engine::Object car_;
    float topSpeed_ = 30.0f;
    double start_ = 0.0;
    std::vector<int> seen_;  // each slot's thief health at the last look
    int lastBusted_ = 0;
    int arrived_ = 0;  // thief cars brought into the city so far (for the narration)
    double lastRam_ = -10.0;
    glm::vec3 ramAt_{0.0f};  // where the chase car was at the last damaging ram
    Mode mode_ = Mode::Travel;
    engine::Object target_;
    std::vector<glm::vec3> path_;  // the line to follow, lanes included
    size_t along_ = 0;             // the path segment the car is on
    double planned_ = -10.0;
    double sinceMoving_ = 0.0;
    double recoverUntil_ = 0.0;
    float recoverSteer_ = 0.0f;
    float recoverThrottle_ = -1.0f;
    int recoveries_ = 0;
    int ticks_ = 0;
    std::FILE* narrate_ = nullptr;
    std::function<void(const std::string&)> event_;

    double now() const { return world_.time().time - start_; }
    void tell(const std::string& what) {
        if (event_) event_(what);
    }
    game::GameControl& control() { return *world_.find("GameControl").get<game::GameControl>(); }
    bool active(const char* name) {
        engine::Object o = world_.find(name);
        return o && o.activeInScene();
    }
    bool ended() { return active("LevelComplete") || active("LevelFailed") || active("TimeOver"); }
    void closeAds() {
        if (world_.ads().interstitialOpen()) run_("ads close");
    }

    static bool alive(engine::Object t) {
        return t && t.activeInScene() && t.compareTag("theif_car");
    }
    std::vector<engine::Object> thieves() {
        std::vector<engine::Object> out;
        for (engine::Object t : control().theif_cars)
            if (alive(t)) out.push_back(t);
        return out;
    }
    // Health taken off the thief cars since the last look, each car against its own last
    // reading (a car that has just come into the city adds nothing; a busted one still
    // counts the ram that busted it).
    int healthTaken() {
        game::GameControl& gc = control();
        const auto slots = static_cast<size_t>(gc.theif_cars.size());
        if (seen_.size() < slots) seen_.resize(slots, -1);
        int taken = 0;
        for (size_t k = 0; k < slots; ++k) {
            engine::Object t = gc.theif_cars[static_cast<int>(k)];
            if (!t || !t.activeInScene()) continue;
            int h = std::max(0, t.get<game::enemyHit>()->health);
            if (seen_[k] > h) taken += seen_[k] - h;
            seen_[k] = h;
        }
        return taken;
    }
    glm::vec3 pos() {
        glm::vec3 p = car_.position();
        p.y = 0.0f;
        return p;
    }
    glm::vec3 heading() {
        glm::vec3 f = car_.forward();
        f.y = 0.0f;
        float l = glm::length(f);
        return l > 1e-3f ? f / l : glm::vec3(0, 0, 1);
    }
    float speed() { return glm::length(car_.get<engine::RigidBody>()->velocity()); }
    float forwardSpeed() {
        return glm::dot(car_.get<engine::RigidBody>()->velocity(), car_.forward());
    }
    static float flat(glm::vec3 a, glm::vec3 b) {
        a.y = b.y = 0.0f;
        return glm::distance(a, b);
    }

    // The signed angle, in degrees, from the car's nose to the point (positive: to the right).
    float bearing(glm::vec3 to) {
        glm::vec3 d = to - car_.position();
        glm::vec3 f = car_.forward();
        float a = std::atan2(d.x, d.z) - std::atan2(f.x, f.z);
        return std::remainder(glm::degrees(a), 360.0f);
    }

    // Nothing solid between the two points a metre above the road but cars.
    bool clearLine(glm::vec3 a, glm::vec3 b) {
        a.y = b.y = 1.0f;
        glm::vec3 d = b - a;
        float len = glm::length(d);
        if (len < 0.5f) return true;
        auto hit = engine::raycast(world_, a, d / len, len);
        return !hit || hit->body;
    }

    // ---------------------------------------------------------------- planning

    float pace() const { return std::min(0.7f * topSpeed_, 24.0f); }

    // Where the car can start from on the street graph: the junction ahead on the road it is
    // on, and the one behind it at the price of turning round.
    std::vector<StreetPlanner::Start> starts() {
        glm::vec3 p = pos(), f = heading();
        int i = StreetGrid::nearest(p.x), j = StreetGrid::nearest(p.z);
        float dx = std::abs(p.x - StreetGrid::road(i)), dz = std::abs(p.z - StreetGrid::road(j));
        std::vector<StreetPlanner::Start> out;
        auto add = [&](int ii, int jj, int h, float extra) {
            if (!StreetGrid::inside(ii, jj)) return;
            float d = flat(p, StreetGrid::junction(ii, jj));
            out.push_back({ii, jj, h, d / pace() + extra});
        };
        const float turnRound = 14.0f;  // a turn in the road is slow, and risky near walls
        if (dx < 14.0f && dz < 14.0f) {
            // At a junction: leave it on any road, the one ahead cheapest.
            int h = StreetGrid::headingOf(f);
            for (int d = 0; d < 4; ++d) {
                if (!StreetGrid::linked(i, j, d)) continue;
                float extra = d == h ? 0.0f : (d == (h + 2) % 4 ? turnRound : 2.5f);
                add(i + StreetGrid::kDi[static_cast<size_t>(d)],
                    j + StreetGrid::kDj[static_cast<size_t>(d)], d, extra + 112.0f / pace());
            }
            return out;
        }
        bool northSouth = dx <= dz;
        float lane = northSouth ? f.z : f.x;
        int ahead = northSouth ? (lane >= 0 ? 0 : 2) : (lane >= 0 ? 1 : 3);
        float across = std::abs(lane) < 0.4f ? 2.5f : 0.0f;  // facing across the road
        for (int h : {ahead, (ahead + 2) % 4}) {
            int ii = i, jj = j;
            if (northSouth)
                jj = static_cast<int>(h == 0 ? std::ceil((p.z - StreetGrid::kFirst) / 112.0f)
                                             : std::floor((p.z - StreetGrid::kFirst) / 112.0f));
            else
                ii = static_cast<int>(h == 1 ? std::ceil((p.x - StreetGrid::kFirst) / 112.0f)
                                             : std::floor((p.x - StreetGrid::kFirst) / 112.0f));
            add(ii, jj, h, h == ahead ? across : turnRound);
        }
        return out;
    }

    struct Meeting {
        float seconds = StreetPlanner::kNone;  // until the chase car meets the thief
        std::vector<glm::vec3> line;           // the way there, lanes included
    };

    // The quickest meeting with thief `t`, given the plan from where the car is.
    Meeting meet(const StreetPlanner& plan, engine::Object t) {
        Meeting m;
        auto& ai = *t.get<game::FlyingAi>();
        engine::Object loop = ai.WayPoints;
        int n = loop.childCount();
        if (n < 2) return m;
        auto wp = [&](int k) { return loop.child(((ai.pointer + k) % n + n) % n).position(); };
        // A thief speeds up once the chase car is near: plan for its fast pace unless it is
        // far off and slow.
        float far = flat(t.position(), pos());
        float thiefPace =
            ai.enabled() ? (ai.MoveSpeed > 20.0f || far < 250.0f ? 28.0f : 18.0f) : 0.0f;
        glm::vec3 prev = t.position();
        float along = 0.0f;
        // A few laps ahead: a thief on a short loop at its fast pace laps in a quarter minute.
        for (int k = 0; k < 4 * n; ++k) {
            glm::vec3 p = wp(k);
            along += flat(prev, p);
            auto at = StreetGrid::junctionAt(p, 7.0f);
            glm::vec3 back = prev - p;
            back.y = 0.0f;
            if (at && glm::length(back) > 1.0f) {
                int out = StreetGrid::headingOf(back);
                auto [ours, with] = plan.readyToLeave(at->first, at->second, out);
                float theirs = thiefPace > 0.0f ? along / thiefPace : StreetPlanner::kNone;
                if (with >= 0 && ours + 3.0f < theirs) {
                    // Both drive on until they meet between that junction and the thief.
                    float gap = along - thiefPace * ours;
                    float seconds = ours + gap / (thiefPace + 12.0f);
                    if (seconds < m.seconds) {
                        m.seconds = seconds;
                        m.line = lineTo(plan, at->first, at->second, with);
                        for (int q = k; q >= 0; --q) m.line.push_back(wp(q) * glm::vec3(1, 0, 1));
                        m.line.push_back(t.position() * glm::vec3(1, 0, 1));
                    }
                    break;
                }
            }
            prev = p;
        }
        return m;
    }

    // The lane line along the planned junctions (our lane: just right of the centre line),
    // ending before the last junction, where the thief's lane takes over.
    std::vector<glm::vec3> lineTo(const StreetPlanner& plan, int i, int j, int h) {
        std::vector<std::array<int, 3>> way = plan.way(i, j, h);
        std::vector<glm::vec3> out{pos()};
        // Off the road (in a plaza or a yard): back to the street first, the way in sight.
        if (offRoad(pos()) > 8.0f) out.push_back(wayBack());
        for (size_t k = 0; k + 1 < way.size(); ++k) {
            int hin = way[k][2], hout = way[k + 1][2];
            glm::vec3 c = StreetGrid::junction(way[k][0], way[k][1]);
            glm::vec3 off = StreetGrid::rightOf(hin) * kOurLane;
            if (hout != hin) off += StreetGrid::rightOf(hout) * kOurLane;
            out.push_back(c + off);
        }
        return out;
    }

    // Metres from the centre line of the nearest street.
    static float offRoad(glm::vec3 p) {
        float dx = std::abs(p.x - StreetGrid::road(StreetGrid::nearest(p.x)));
        float dz = std::abs(p.z - StreetGrid::road(StreetGrid::nearest(p.z)));
        return std::min(dx, dz);
    }
    // The foot of the perpendicular on one of the four streets round the block, the nearest
    // one in clear sight first.
    glm::vec3 wayBack() {
        glm::vec3 p = pos();
        float cx = StreetGrid::kFirst +
                   StreetGrid::kPitch * std::floor((p.x - StreetGrid::kFirst) / StreetGrid::kPitch);
        float cz = StreetGrid::kFirst +
                   StreetGrid::kPitch * std::floor((p.z - StreetGrid::kFirst) / StreetGrid::kPitch);
        std::vector<glm::vec3> feet = {{cx, 0, p.z},
                                       {cx + StreetGrid::kPitch, 0, p.z},
                                       {p.x, 0, cz},
                                       {p.x, 0, cz + StreetGrid::kPitch}};
        std::vector<std::pair<bool, glm::vec3>> ranked;
        for (glm::vec3 f : feet) ranked.push_back({clearLine(car_.position(), f), f});
        std::stable_sort(ranked.begin(), ranked.end(), [&](const auto& a, const auto& b) {
            if (a.first != b.first) return a.first;
            return flat(p, a.second) < flat(p, b.second);
        });
        return ranked[static_cast<size_t>(recoveries_) % (ranked[0].first ? 1 : 4)].second;
    }

    // Picks the thief to go for and the way to it: a thief held right in front of the car
    // first, otherwise the one met soonest (the one chased keeps it unless another is much
    // sooner).
    void replan() {
        planned_ = world_.time().time;
        StreetPlanner plan(pace(), 2.5f);
        plan.run(starts());
        Meeting best;
        engine::Object pick;
        Meeting kept;
        for (engine::Object t : thieves()) {
            Meeting m = meet(plan, t);
            if (t == target_) kept = m;
            if (m.seconds < best.seconds) best = std::move(m), pick = t;
        }
        bool committed = alive(target_) && flat(target_.position(), pos()) < 130.0f;
        if (alive(target_) && kept.seconds < StreetPlanner::kNone &&
            (committed || kept.seconds < 1.4f * best.seconds + 4.0f)) {
            best = std::move(kept);
            pick = target_;
        }
        target_ = pick;
        path_ = std::move(best.line);
        along_ = 0;
    }

    // ---------------------------------------------------------------- driving

    void drive(float steer, float throttle) {
        run_("axis Horizontal " + std::to_string(std::clamp(steer, -1.0f, 1.0f)));
        run_("axis Vertical " + std::to_string(std::clamp(throttle, -1.0f, 1.0f)));
        run_("wait " + std::to_string(kTickFrames));
    }
    // Throttle for a wanted speed: full on below it, brakes well above it, never the brake
    // near a standstill (held there, it reverses).
    float throttleFor(float want) {
        float v = forwardSpeed();
        if (v < want - 0.5f) return std::min(1.0f, 0.25f * (want - v) + 0.3f);
        if (v > want + 2.0f && v > 2.0f) return -1.0f;
        return 0.0f;
    }
    float steerAt(glm::vec3 aim) { return bearing(aim) / 25.0f; }

    // The look-ahead point on the path and the speed the path allows from here.
    std::pair<glm::vec3, float> follow() {
        glm::vec3 p = pos();
        // Move along the path while the car is past the end of its segment.
        while (along_ + 1 < path_.size()) {
            glm::vec3 a = path_[along_], b = path_[along_ + 1];
            glm::vec3 ab = b - a;
            float len = glm::length(ab);
            if (len < 0.1f || glm::dot(p - a, ab) / len >= len - 0.5f)
                ++along_;
            else
                break;
        }
        float v = std::max(speed(), 5.0f);
        float look = std::clamp(0.45f * v + 5.0f, 7.0f, 22.0f);
        // From the car's foot on its segment, `look` metres on.
        glm::vec3 foot = p;
        if (along_ + 1 < path_.size()) {
            glm::vec3 a = path_[along_], b = path_[along_ + 1];
            glm::vec3 ab = b - a;
            float len = glm::length(ab);
            float s = std::clamp(glm::dot(p - a, ab) / len, 0.0f, len);
            foot = a + ab * (s / len);
        }
        glm::vec3 aim = path_.back();
        float left = look;
        glm::vec3 from = foot;
        for (size_t k = along_ + 1; k < path_.size(); ++k) {
            float seg = glm::distance(from, path_[k]);
            if (seg >= left) {
                aim = from + (path_[k] - from) * (left / seg);
                break;
            }
            left -= seg;
            from = path_[k];
        }
        // Slow in time for each turn ahead.
        float allowed = topSpeed_;
        float ahead = glm::distance(foot, along_ + 1 < path_.size() ? path_[along_ + 1] : foot);
        for (size_t k = along_ + 1; k + 1 < path_.size() && ahead < 160.0f; ++k) {
            glm::vec3 in = path_[k] - path_[k - 1], out = path_[k + 1] - path_[k];
            if (glm::length(in) > 0.5f && glm::length(out) > 0.5f) {
                float turn = glm::dot(glm::normalize(in), glm::normalize(out));
                float corner = turn < 0.5f ? kTurnPace : (turn < 0.95f ? 16.0f : topSpeed_);
                allowed = std::min(allowed, std::sqrt(corner * corner + 2.0f * kBraking * ahead));
            }
            ahead += glm::distance(path_[k], path_[k + 1]);
        }
        return {aim, allowed};
    }

    void tick() {
        ++ticks_;
        const double t = world_.time().time;
        if (narrate_ && ticks_ % 15 == 0) {
            glm::vec3 p = car_.position();
            std::fprintf(narrate_, "t %.1f mode %d car (%.0f %.1f %.0f) up %.2f v %.1f fwd %.1f\n",
                         now(), static_cast<int>(mode_), p.x, p.y, p.z, car_.up().y, speed(),
                         forwardSpeed());
        }
        std::vector<engine::Object> list = thieves();
        if (list.empty()) {
            drive(0.0f, throttleFor(0.0f));  // wait for the next thief car (or the win)
            return;
        }
        // A thief held in its sensor right in front of us is the one to ram.
        for (engine::Object o : list) {
            if (o == target_) continue;
            if (!o.get<game::FlyingAi>()->enabled() && flat(o.position(), pos()) < 12.0f &&
                std::abs(bearing(o.position())) < 40.0f) {
                target_ = o;
                mode_ = mode_ == Mode::BackOff ? Mode::BackOff : Mode::Attack;
            }
        }
        if (!alive(target_) && mode_ != Mode::Recover) mode_ = Mode::Travel;

        if (mode_ == Mode::Recover) {
            if (t < recoverUntil_) {
                // Backed into something (a wall behind, a thief that hopped behind us): out
                // the other way, wheels the other way.
                if (speed() > 1.0f) sinceMoving_ = t;
                if (t - sinceMoving_ > 0.6) {
                    recoverThrottle_ = -recoverThrottle_;
                    recoverSteer_ = -recoverSteer_;
                    sinceMoving_ = t;
                }
                drive(recoverSteer_, recoverThrottle_);
                return;
            }
            mode_ = Mode::Travel;
            path_.clear();
        }
        if (mode_ == Mode::BackOff) {
            // Straight back from it, nose towards it, until there is a run-up and the cooldown
            // is out; then in again.
            glm::vec3 to = target_.position();
            float d = flat(to, pos());
            bool cooled = t - lastRam_ >= kCooldown;
            sinceMoving_ = t;  // backing off and waiting is not being stuck
            // Back far enough to part from it (a ram on a corner parts at a greater distance
            // between centres), not so far as to leave its sensor.
            bool parted = d >= kRunUp && flat(pos(), ramAt_) >= kPartFrom;
            if (!parted && t - lastRam_ < 2.0) {
                drive(-bearing(to) / 20.0f, -1.0f);
                return;
            }
            if (!cooled) {
                float back = -forwardSpeed();
                drive(-bearing(to) / 20.0f, back > 0.5f ? 0.5f : 0.0f);
                return;
            }
            mode_ = Mode::Attack;
        }
        if (mode_ != Mode::Attack && alive(target_)) {
            // Close enough to go straight in: it stands, or comes at us in our sight.
            glm::vec3 to = target_.position();
            float d = flat(to, pos());
            bool standing = !target_.get<game::FlyingAi>()->enabled();
            if (d < kAttack && std::abs(bearing(to)) < 35.0f && (standing || d < 10.0f) &&
                clearLine(car_.position(), to))
                mode_ = Mode::Attack;
        }
        if (mode_ == Mode::Attack) {
            glm::vec3 to = target_.position();
            float d = flat(to, pos());
            if (d > 2.0f * kAttack || std::abs(bearing(to)) > 70.0f) {
                mode_ = Mode::Travel;
                path_.clear();
            } else {
                drive(steerAt(to), throttleFor(kRamPace));
                watchStuck(t, 1.0f);
                return;
            }
        }

        // Travelling: keep the plan fresh, follow it.
        bool nearJunction = StreetGrid::junctionAt(pos(), 22.0f).has_value();
        if (path_.size() < 2 || !alive(target_) || (t - planned_ > 1.0 && !nearJunction) ||
            t - planned_ > 4.0)
            replan();
        if (path_.size() < 2) {
            drive(0.0f, throttleFor(0.0f));
            return;
        }
        auto [aim, allowed] = follow();
        // Coming up the thief's lane towards it: slow to a ramming pace as it nears.
        glm::vec3 to = target_.position();
        float d = flat(to, pos());
        if (along_ + 1 >= path_.size() - 1 || d < 60.0f) {
            float gap = std::max(0.0f, d - 10.0f);
            allowed = std::min(allowed, std::sqrt(kRamPace * kRamPace + 2.0f * 5.0f * gap));
        }
        // It comes at us down this street: into its lane in front of it, where it stops.
        glm::vec3 toUs = pos() - to;
        toUs.y = 0.0f;
        glm::vec3 its = target_.forward();
        its.y = 0.0f;
        if (d < 80.0f && d > 3.0f && glm::dot(glm::normalize(toUs), glm::normalize(its)) > 0.85f &&
            std::abs(bearing(to)) < 30.0f && clearLine(car_.position(), to)) {
            aim = to * glm::vec3(1, 0, 1) + glm::normalize(its) * (0.6f * d);
            float gap = std::max(0.0f, d - 10.0f);
            allowed = std::min(allowed, std::sqrt(kRamPace * kRamPace + 2.0f * 4.0f * gap));
        }
        // A traffic car coming the other way in our lane: over to its other side, slowly.
        if (std::optional<float> side = oncoming()) {
            aim = pos() + heading() * 14.0f +
                  StreetGrid::rightOf(StreetGrid::headingOf(heading())) * (*side * 4.5f);
            allowed = std::min(allowed, 9.0f);
        }
        float angle = bearing(aim);
        if (std::abs(angle) > 45.0f) allowed = std::min(allowed, 7.0f);
        if (narrate_ && ticks_ % 15 == 0) {
            glm::vec3 p = pos();
            std::fprintf(narrate_,
                         "t %.1f car (%.0f %.0f) v %.1f thief (%.0f %.0f) d %.0f aim (%.0f %.0f) "
                         "angle %.0f allowed %.0f seg %zu/%zu\n",
                         now(), p.x, p.z, speed(), to.x, to.z, d, aim.x, aim.z, angle, allowed,
                         along_, path_.size());
        }
        if (std::abs(angle) > 80.0f && !StreetGrid::junctionAt(pos(), 12.0f)) {
            // Facing away from the way on, mid-street: stop, then back round.
            if (forwardSpeed() > 1.0f) {
                drive(0.0f, -1.0f);
                return;
            }
            startRecover(t, angle > 0 ? -1.0f : 1.0f, 1.3);
            drive(recoverSteer_, recoverThrottle_);
            return;
        }
        drive(angle / 25.0f, throttleFor(allowed));
        watchStuck(t, 1.0f);
    }

    // A traffic car ahead in our path that drives towards us: which way to step aside (+1 to
    // the right), as it cannot stop for us.
    std::optional<float> oncoming() {
        glm::vec3 f = heading();
        glm::vec3 side = glm::vec3(f.z, 0.0f, -f.x);
        glm::vec3 nose = car_.position() + glm::vec3(0, 0.8f, 0) + f * 2.6f;
        for (float offset : {0.0f, -1.0f, 1.0f}) {
            auto hit = engine::raycast(world_, nose + side * offset, f, 35.0f);
            if (!hit || !hit->body || !hit->body.get<game::TrafficCar>()) continue;
            glm::vec3 theirs = hit->body.forward();
            if (glm::dot(theirs, f) > -0.5f) continue;
            // Step to the side away from its centre line.
            glm::vec3 rel = hit->body.position() - car_.position();
            return glm::dot(rel, side) > 0.0f ? -1.0f : 1.0f;
        }
        return std::nullopt;
    }

    void startRecover(double t, float steer, double seconds) {
        mode_ = Mode::Recover;
        recoverSteer_ = steer;
        recoverThrottle_ = -1.0f;
        recoverUntil_ = t + seconds;
        sinceMoving_ = t;
        ++recoveries_;
    }
    // Pushing against something without moving: back out for a moment, wheels the other way.
    void watchStuck(double t, float slow) {
        if (speed() > slow + 0.5f) sinceMoving_ = t;
        if (t - sinceMoving_ > 1.2) {
            glm::vec3 aim = path_.empty() ? target_.position() : path_.back();
            startRecover(t, bearing(aim) > 0 ? -1.0f : 1.0f, 1.0);
        }
    }
};

}  // namespace chasetest
