#include "autoplay/HelicopterPilot.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <queue>
#include <string>
#include <utility>
#include <vector>

#include "combat/FlyingAi.h"
#include "combat/bodymesh.h"
#include "combat/distancecheckingAi.h"
#include "hud/TimeManager.h"
#include "hud/Uicontrol.h"
#include "level/GameControl.h"
#include "pickups/Pickup.h"
#include "platform/physics.h"
#include "platform/ui.h"
#include "vehicles/HelicopterController.h"

namespace autoplay {

// Its own namespace: the web build compiles the drivers in one unit, and their helpers
// share names.
namespace pilot {
namespace {

constexpr int kPilotTickFrames = 3;
constexpr float kPilotGravity = 9.81f;

float compassOf(glm::vec3 v) {
    return glm::degrees(std::atan2(v.x, v.z));
}
float wrapTurn(float d) {
    while (d > 180.0f) d -= 360.0f;
    while (d < -180.0f) d += 360.0f;
    return d;
}
glm::vec3 flatOf(glm::vec3 v) {
    return {v.x, 0.0f, v.z};
}
float flatDistance(glm::vec3 a, glm::vec3 b) {
    return glm::length(flatOf(a - b));
}

// The city's roofs on a 4 m grid, cast for as the pilot's routes need them, and routes over
// the grid at one height that keep clear of every roof near it.
class HeliSkyline {
  public:
    static constexpr float kCell = 4.0f;
    static constexpr float kOrigin = -640.0f;
    static constexpr int kCells = 320;
    static constexpr float kHeadroom = 10.0f;  // above the highest roof near a cell

    explicit HeliSkyline(engine::World& world)
        : world_(world),
          top_(static_cast<size_t>(kCells * kCells), kUnknown),
          near_(static_cast<size_t>(kCells * kCells), kUnknown) {}

    static bool inside(int i, int j) { return i >= 0 && j >= 0 && i < kCells && j < kCells; }
    static std::pair<int, int> cellOf(glm::vec3 p) {
        return {static_cast<int>(std::floor((p.x - kOrigin) / kCell)),
                static_cast<int>(std::floor((p.z - kOrigin) / kCell))};
    }
    static glm::vec3 centre(int i, int j, float y) {
        return {kOrigin + (static_cast<float>(i) + 0.5f) * kCell, y,
                kOrigin + (static_cast<float>(j) + 0.5f) * kCell};
    }

    // The highest solid roof within 10 m of the cell's centre.
    float nearTop(int i, int j) {
        if (!inside(i, j)) return 1000.0f;
        float& n = near_[index(i, j)];
        if (n != kUnknown) return n;
        n = 0.0f;
        for (int di = -2; di <= 2; ++di)
            for (int dj = -2; dj <= 2; ++dj)
                if (di * di + dj * dj <= 6) n = std::max(n, top(i + di, j + dj));
        return n;
    }
    bool free(int i, int j, float altitude) { return nearTop(i, j) < altitude - kHeadroom; }
    bool free(glm::vec3 p, float altitude) {
        auto [i, j] = cellOf(p);
        return free(i, j, altitude);
    }
    bool lineFree(glm::vec3 a, glm::vec3 b, float altitude) {
        float len = flatDistance(a, b);
        int steps = std::max(1, static_cast<int>(len / 2.0f));
        for (int k = 0; k <= steps; ++k) {
            glm::vec3 p = a + (b - a) * (static_cast<float>(k) / static_cast<float>(steps));
            if (!free(p, altitude)) return false;
        }
        return true;
    }
    // The free cell nearest to p at this height, within 40 m.
    std::optional<glm::vec3> nearestFree(glm::vec3 p, float altitude) {
        auto [ci, cj] = cellOf(p);
        for (int r = 0; r <= 10; ++r) {
            std::optional<glm::vec3> best;
            float bestD = std::numeric_limits<float>::max();
            for (int di = -r; di <= r; ++di)
                for (int dj = -r; dj <= r; ++dj) {
                    if (std::max(std::abs(di), std::abs(dj)) != r) continue;
                    if (!free(ci + di, cj + dj, altitude)) continue;
                    glm::vec3 c = centre(ci + di, cj + dj, altitude);
                    float d = flatDistance(c, p);
                    if (d < bestD) bestD = d, best = c;
                }
            if (best) return best;
        }
        return std::nullopt;
    }

    // Corners of a way from `from` to `to` at `altitude` (both included), or none.
    std::vector<glm::vec3> route(glm::vec3 from, glm::vec3 to, float altitude) {
        from.y = to.y = altitude;
        if (lineFree(from, to, altitude)) return {from, to};
        const auto [si, sj] = cellOf(from);
        const std::pair<int, int> goalCell = cellOf(to);
        const int gi = goalCell.first, gj = goalCell.second;
        if (!inside(si, sj) || !inside(gi, gj)) return {};
        const size_t n = top_.size();
        std::vector<float> cost(n, std::numeric_limits<float>::infinity());
        std::vector<int> from_(n, -1);
        using Item = std::pair<float, int>;
        std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
        auto h = [&](int i, int j) {
            float dx = static_cast<float>(std::abs(i - gi)),
                  dz = static_cast<float>(std::abs(j - gj));
            return std::max(dx, dz) + 0.414f * std::min(dx, dz);
        };
        int start = static_cast<int>(index(si, sj)), goal = static_cast<int>(index(gi, gj));
        cost[static_cast<size_t>(start)] = 0.0f;
        open.push({h(si, sj), start});
        int expanded = 0;
        bool found = false;
        while (!open.empty() && expanded < 80000) {
            auto [f, k] = open.top();
            open.pop();
            int i = k / kCells, j = k % kCells;
            float g = cost[static_cast<size_t>(k)];
            if (f > g + h(i, j) + 1e-3f) continue;
            ++expanded;
            if (k == goal) {
                found = true;
                break;
            }
            for (int di = -1; di <= 1; ++di)
                for (int dj = -1; dj <= 1; ++dj) {
                    if (di == 0 && dj == 0) continue;
                    int a = i + di, b = j + dj;
                    if (!inside(a, b)) continue;
                    int m = static_cast<int>(index(a, b));
                    // The goal's own cell counts as free: the caller picked it.
                    if (m != goal && !free(a, b, altitude)) continue;
                    if (di != 0 && dj != 0 &&
                        (!free(i + di, j, altitude) || !free(i, j + dj, altitude)))
                        continue;
                    float step = (di != 0 && dj != 0) ? 1.414f : 1.0f;
                    if (g + step < cost[static_cast<size_t>(m)]) {
                        cost[static_cast<size_t>(m)] = g + step;
                        from_[static_cast<size_t>(m)] = k;
                        open.push({g + step + h(a, b), m});
                    }
                }
        }
        if (!found) return {};
        std::vector<glm::vec3> cells;
        for (int k = goal; k >= 0; k = from_[static_cast<size_t>(k)])
            cells.push_back(centre(k / kCells, k % kCells, altitude));
        std::reverse(cells.begin(), cells.end());
        cells.front() = from;
        cells.back() = to;
        // Pull the string: from each corner, straight to the farthest cell in clear sight.
        std::vector<glm::vec3> out{cells.front()};
        size_t at = 0;
        while (at + 1 < cells.size()) {
            size_t next = at + 1;
            for (size_t k = cells.size() - 1; k > at + 1; --k)
                if (lineFree(cells[at], cells[k], altitude)) {
                    next = k;
                    break;
                }
            out.push_back(cells[next]);
            at = next;
        }
        return out;
    }

  private:
    static constexpr float kUnknown = -1.0f;
    static size_t index(int i, int j) { return static_cast<size_t>(i * kCells + j); }

    // The top of whatever solid stands under the cell's centre (bodies, which move, skipped).
    float top(int i, int j) {
        if (!inside(i, j)) return 1000.0f;
        float& t = top_[index(i, j)];
        if (t != kUnknown) return t;
        glm::vec3 from = centre(i, j, 400.0f);
        t = 0.0f;
        for (int tries = 0; tries < 6; ++tries) {
            auto hit = engine::raycast(world_, from, {0.0f, -1.0f, 0.0f}, from.y + 10.0f);
            if (!hit) break;
            if (!hit->body) {
                t = std::max(0.0f, hit->point.y);
                break;
            }
            from = hit->point - glm::vec3(0.0f, 0.05f, 0.0f);
        }
        return t;
    }

    engine::World& world_;
    std::vector<float> top_;
    std::vector<float> near_;
};

struct HeliZone {
    engine::Object object;
    glm::vec3 at{0.0f};
    bool picking = false;  // a pick-up pad (snaps the helicopter); else a parking zone
    bool done = false;
};

class HeliFlight {
  public:
    HeliFlight(engine::World& world, const RunLine& run, const EventSink& event, int levelIndex)
        : world_(world), run_(run), event_(event), sky_(world), level_(levelIndex) {}

    LevelReport play() {
        LevelReport r;
        r.mode = 2;
        r.level = level_;
        game::GameControl& gc = control();
        if (level_ >= 0 && level_ < gc.cardestroy.size()) r.goal = gc.cardestroy[level_];
        goal_ = r.goal;
        // The briefing's OK comes on a few seconds in.
        for (int k = 0; k < 60 * 12 && !active("OK"); k += kPilotTickFrames) wait(kPilotTickFrames);
        tell("briefing");
        if (active("OK")) run_("tap OK");
        heli_ = gc.helicontroller[gc.vec];
        for (int k = 0; k < 60 * 8 && !heli_.activeInScene() && !ended(); ++k) wait(1);
        start_ = world_.time().time;
        findZones();
        int struck = kills();
        while (!ended() && now() < kGiveUp && stuck_.empty()) {
            tick();
            if (kills() > struck) {
                struck = kills();
                tell("strike");
            }
        }
        r.won = active("LevelComplete");
        if (r.won) {
            r.ending = "won";
        } else if (active("LevelFailed")) {
            game::Uicontrol& hud = this->hud();
            r.ending = hud.failreasontext ? hud.failreasontext->text : "failed";
            if (r.ending.empty()) r.ending = "failed";
        } else if (active("TimeOver")) {
            r.ending = "Out of time";
        } else {
            r.ending = stuck_.empty() ? "gave up" : stuck_;
        }
        game::Uicontrol& hud = this->hud();
        r.secondsUsed = hud.totaltime;
        r.coins = hud.coins;
        if (engine::Object clock = world_.find("ClockPanel")) {
            if (auto tm = clock.get<game::TimeManager>())
                r.secondsLeft = std::max(0.0, tm->mins * 60.0 + tm->secs);
        }
        r.reached = game::Pickup::destroyCars.in(world_);
        r.actions = missiles_;
        return r;
    }

  private:
    enum class ZonePhase { Approach, Descend, Settle, Climb };
    static constexpr double kGiveUp = 420.0;  // game seconds, well past the level clock
    static constexpr double kStrikeWait = 10.0;

    engine::World& world_;
    const RunLine& run_;
    const EventSink& event_;
    HeliSkyline sky_;
    int level_;
    int goal_ = 0;
    engine::Object heli_;
    double start_ = 0.0;
    int missiles_ = 0;
    double shotAt_ = -1.0;
    std::string stuck_;  // why play cannot go on, when it cannot
    std::vector<HeliZone> zones_;
    ZonePhase phase_ = ZonePhase::Approach;
    double settledAt_ = -1.0;
    engine::Object target_;
    double targetPicked_ = -10.0;
    glm::vec3 station_{0.0f};
    std::vector<glm::vec3> path_;
    glm::vec3 pathGoal_{1e9f};
    float pathAltitude_ = -1.0f;
    double planned_ = -10.0;
    float forwardInput_ = 0.0f;
    double facingSince_ = -1.0;
    double lookAwayUntil_ = -1.0;
    // The height a leg begins at when it leaves a roof: clear of that roof and the ones
    // around it, whatever the next zone's own height.
    float departFloor_ = 0.0f;

    // ------------------------------------------------------------ what the pilot sees

    double now() const { return world_.time().time - start_; }
    game::GameControl& control() { return *world_.find("GameControl").get<game::GameControl>(); }
    game::Uicontrol& hud() { return *world_.find("RoadCanvas").get<game::Uicontrol>(); }
    bool active(const char* name) {
        engine::Object o = world_.find(name);
        return o && o.activeInScene();
    }
    bool ended() { return active("LevelComplete") || active("LevelFailed") || active("TimeOver"); }
    void wait(int frames) { run_(fmt::format("wait {}", frames)); }
    void tell(const char* what) {
        if (event_) event_(what);
    }
    engine::RigidBody& body() { return *heli_.get<engine::RigidBody>(); }
    game::HelicopterController& controller() { return *heli_.get<game::HelicopterController>(); }
    int kills() { return game::Pickup::destroyCars.in(world_); }

    void findZones() {
        world_.forEachObject([&](engine::Object o) {
            bool pick = o.name() == "Picking", park = o.name() == "Parking1";
            if ((pick || park) && o.activeInScene())
                zones_.push_back({o, o.position(), pick, false});
        });
        // Pads before parking zones, nearest first.
        std::sort(zones_.begin(), zones_.end(), [&](const HeliZone& a, const HeliZone& b) {
            if (a.picking != b.picking) return a.picking;
            return flatDistance(a.at, heli_.position()) < flatDistance(b.at, heli_.position());
        });
    }
    HeliZone* pendingZone() {
        for (HeliZone& z : zones_)
            if (!z.done) return &z;
        return nullptr;
    }

    static bool destroyed(engine::Object opponent) {
        auto bm = opponent.get<game::bodymesh>();
        return !bm || bm->destroy;
    }
    std::vector<engine::Object> opponents() {
        std::vector<engine::Object> out;
        for (engine::Object hull : world_.findAllWithTag("aiheli")) {
            engine::Object root = hull.parent();
            if (root && root.activeInScene() && !destroyed(root)) out.push_back(root);
        }
        return out;
    }
    // The launcher holds a live opponent and shows it red.
    bool locked() {
        auto launcher = heli_.get<game::distancecheckingAi>();
        if (!launcher) return false;
        engine::Object t = launcher->smallestdistance;
        if (!t || !t.alive() || !t.parent() || destroyed(t.parent())) return false;
        return launcher->aimimg && launcher->aimimg->enabled() &&
               launcher->aimimg->colour == glm::vec4(1, 0, 0, 1);
    }

    // Shots from near: the pair is there in under a second and a half, while the helicopter
    // waits frozen, and the pilot stops to face an opponent only this near.
    bool withinShot() {
        auto launcher = heli_.get<game::distancecheckingAi>();
        return glm::distance(launcher->smallestdistance.position(), heli_.position()) < kShotRange;
    }
    static constexpr float kShotRange = 105.0f;

    // Nothing solid between the launch points and the opponent: a pair fired through a tower
    // comes to rest on the opponent without striking it, and the helicopter stays frozen.
    bool clearShot(glm::vec3 to) {
        glm::vec3 from = heli_.position() + glm::vec3(0.0f, 0.7f, 0.0f);
        glm::vec3 side = glm::normalize(glm::cross(to - from, glm::vec3(0, 1, 0)) + 1e-4f);
        for (float off : {-2.5f, 0.0f, 2.5f}) {
            glm::vec3 a = from + side * off;
            glm::vec3 d = to - a;
            float len = glm::length(d);
            if (len < 1.0f) continue;
            auto hit = engine::raycast(world_, a, d / len, len);
            if (hit && !hit->body) return false;
        }
        return true;
    }

    // A wreck near the missiles' line puts them away before they reach the target, and the
    // helicopter would stay frozen waiting for a strike that never comes.
    bool wreckInTheWay() {
        auto launcher = heli_.get<game::distancecheckingAi>();
        glm::vec3 a = heli_.position() + glm::vec3(0.0f, 0.7f, 0.0f);
        glm::vec3 b = launcher->smallestdistance.position();
        glm::vec3 ab = b - a;
        float len2 = std::max(glm::dot(ab, ab), 1e-3f);
        for (engine::Object hull : world_.findAllWithTag("aiheli")) {
            engine::Object root = hull.parent();
            if (!root || !root.activeInScene() || !destroyed(root)) continue;
            glm::vec3 w = hull.position();
            float s = std::clamp(glm::dot(w - a, ab) / len2, 0.0f, 1.0f);
            if (glm::distance(a + ab * s, w) < 9.0f) return true;
        }
        return false;
    }

    // ------------------------------------------------------------ the controls

    // The engine slider for a wanted height: what holds the weight there (lift fades with
    // height and tilts with the body), plus a correction for the height and climb errors.
    float engineFor(float wantY, float maxClimb = 6.0f) {
        game::HelicopterController& hc = controller();
        glm::vec3 p = heli_.position();
        float vy = body().velocity().y;
        float fade = 1.0f - std::clamp(p.y / hc.EffectiveHeight, 0.0f, 0.98f);
        float upY = std::max(0.5f, heli_.up().y);
        float push = hc.ForwardForce * std::max(0.0f, forwardInput_) * heli_.forward().y;
        float wantVy = std::clamp(0.8f * (wantY - p.y), -3.5f, maxClimb);
        float accel = std::clamp(1.5f * (wantVy - vy), -6.0f, 8.0f);
        float step = static_cast<float>(world_.time().fixedDeltaTime);
        float value = (kPilotGravity + accel - push) / (step * fade * upY);
        return std::clamp(value, 0.0f, 1200.0f);
    }

    void controls(float steer, float forward, float engine) {
        forwardInput_ = std::clamp(forward, -1.0f, 1.0f);
        run_(fmt::format("slider UpDwon {:.1f}", engine));
        run_(fmt::format("axis Horizontal {:.3f}", std::clamp(steer, -1.0f, 1.0f)));
        run_(fmt::format("axis Vertical {:.3f}", forwardInput_));
        wait(kPilotTickFrames);
    }

    float yawRate() { return glm::degrees(body().angularVelocity().y); }
    float heading() { return compassOf(flatOf(heli_.forward())); }
    // Stick to turn the nose to a heading, damped by the turn already under way.
    float steerTo(float wanted) {
        float err = wrapTurn(wanted - heading());
        return std::clamp(err / 30.0f - yawRate() / 60.0f, -1.0f, 1.0f);
    }

    // Towards `aim` at up to `speed`, at `altitude`: the nose points where the velocity must
    // go (so a drift sideways is flown out), the stick pushes for the speed along the nose.
    void flyTowards(glm::vec3 aim, float speed, float altitude) {
        glm::vec3 p = heli_.position();
        glm::vec3 v = flatOf(body().velocity());
        glm::vec3 to = flatOf(aim - p);
        float dist = glm::length(to);
        glm::vec3 want = dist > 0.1f ? to / dist * speed : glm::vec3(0.0f);
        glm::vec3 fix = want + (want - v) * 1.2f;
        float wanted = glm::length(fix) > 1.0f ? compassOf(fix) : heading();
        float err = wrapTurn(wanted - heading());
        glm::vec3 nose = flatOf(heli_.forward());
        nose = glm::length(nose) > 1e-3f ? glm::normalize(nose) : glm::vec3(0, 0, 1);
        float along = glm::dot(v, nose);
        float wantAlong =
            std::abs(err) < 60.0f ? glm::dot(want, nose) * std::cos(glm::radians(err)) : 0.0f;
        float forward = std::clamp(0.35f * (wantAlong - along) + 0.02f * wantAlong, -1.0f, 1.0f);
        controls(steerTo(wanted), forward, engineFor(altitude));
    }

    // Holds still where it is, nose to a heading.
    void hover(float wantedHeading, float altitude, glm::vec3 at) {
        glm::vec3 v = flatOf(body().velocity());
        glm::vec3 nose = glm::normalize(flatOf(heli_.forward()) + glm::vec3(1e-4f, 0, 0));
        float along = glm::dot(v, nose);
        float drift = flatDistance(heli_.position(), at);
        float forward = std::clamp(-0.4f * along, -1.0f, 0.3f);
        if (drift > 12.0f) {
            flyTowards(at, std::min(8.0f, 0.5f * drift), altitude);
            return;
        }
        controls(steerTo(wantedHeading), forward, engineFor(altitude));
    }

    // Follows the planned way to `goal`, slowing for its corners and its end.
    void followPath(glm::vec3 goal, float altitude, float endSpeed = 0.0f) {
        double t = world_.time().time;
        if (path_.empty() || flatDistance(goal, pathGoal_) > 6.0f ||
            std::abs(altitude - pathAltitude_) > 4.0f || t - planned_ > 3.0) {
            path_ = sky_.route(heli_.position(), goal, altitude);
            pathGoal_ = goal;
            pathAltitude_ = altitude;
            planned_ = t;
            if (path_.empty()) path_ = {heli_.position(), goal};
        }
        glm::vec3 p = heli_.position();
        // Drop the corners already reached.
        while (path_.size() > 2 && flatDistance(p, path_[1]) < 6.0f) path_.erase(path_.begin());
        if (path_.size() > 2) {
            glm::vec3 a = path_[0], b = path_[1];
            glm::vec3 ab = flatOf(b - a);
            float len = glm::length(ab);
            if (len > 0.1f && glm::dot(flatOf(p - a), ab) / len > len) path_.erase(path_.begin());
        }
        glm::vec3 next = path_.size() > 1 ? path_[1] : goal;
        float speed = 18.0f;
        // Slow in time for the end and the next corner.
        float toEnd = flatDistance(p, next);
        for (size_t k = 2; k < path_.size(); ++k) toEnd += flatDistance(path_[k - 1], path_[k]);
        speed = std::min(speed, std::sqrt(endSpeed * endSpeed + 2.0f * 1.6f * toEnd) + 0.5f);
        if (path_.size() > 2) {
            glm::vec3 in = flatOf(path_[1] - p), out = flatOf(path_[2] - path_[1]);
            if (glm::length(in) > 0.5f && glm::length(out) > 0.5f) {
                float turn = glm::dot(glm::normalize(in), glm::normalize(out));
                float corner = turn > 0.95f ? 18.0f : (turn > 0.6f ? 10.0f : 6.0f);
                speed = std::min(speed, std::sqrt(corner * corner + 2.0f * 1.6f * glm::length(in)));
            }
        }
        // A way between the towers is flown slower than open sky.
        if (sky_.nearTop(HeliSkyline::cellOf(p).first, HeliSkyline::cellOf(p).second) >
            altitude - 25.0f)
            speed = std::min(speed, 11.0f);
        flyTowards(next, speed, altitude);
    }

    // ------------------------------------------------------------ a tick

    void tick() {
        if (!heli_.activeInScene()) {
            wait(kPilotTickFrames);
            return;
        }
        if (body().isKinematic()) {
            frozen();
            return;
        }
        HeliZone* zone = pendingZone();
        bool lastOne = kills() >= goal_ - 1;
        if (locked() && !(zone && lastOne) && withinShot() &&
            clearShot(heli_.get<game::distancecheckingAi>()->smallestdistance.position()) &&
            !wreckInTheWay()) {
            fire();
            return;
        }
        if (now() < 2.0 || heli_.position().y < 6.0f) {
            // Straight up off the street first.
            controls(0.0f, 0.0f, engineFor(25.0f, 10.0f));
            return;
        }
        if (zone) {
            flyToZone(*zone);
            return;
        }
        if (phase_ == ZonePhase::Climb) {
            // Off the last zone's roof before hunting at the opponents' heights.
            if (heli_.position().y < departFloor_ - 3.0f) {
                controls(0.0f, 0.0f, engineFor(departFloor_, 8.0f));
                return;
            }
            phase_ = ZonePhase::Approach;
            departFloor_ = 0.0f;
        }
        hunt();
    }

    void fire() {
        if (missiles_ == 0) tell("first-shot");
        run_("tap FireButton");
        missiles_ += 2;
        shotAt_ = world_.time().time;
        wait(2);
    }

    // Frozen: a guided pair in flight (it hands the helicopter back on the strike), or landed
    // at a pad, where the TAKE OFF button hands it back.
    void frozen() {
        HeliZone* zone = pendingZone();
        if (zone && zone->picking && !zone->object.activeSelf()) {
            if (settledAt_ < 0) {
                settledAt_ = world_.time().time;
                tell("landing-pad");
            }
            if (world_.time().time - settledAt_ > 1.0 && active("TakeOff")) {
                tell("take-off");
                run_("tap TakeOff");
                wait(2);
                zone->done = true;
                leaveRoof();
                settledAt_ = -1.0;
                return;
            }
        } else if (shotAt_ >= 0 && world_.time().time - shotAt_ > kStrikeWait) {
            stuck_ = "frozen: the missiles never struck";
            return;
        }
        wait(kPilotTickFrames);
    }

    // Off a roof the way goes up first: a next zone lower than this roof would have the
    // pilot cruise below it, pressing the helicopter onto the roof, where it cannot move.
    void leaveRoof() {
        glm::vec3 p = heli_.position();
        auto [i, j] = HeliSkyline::cellOf(p);
        departFloor_ = std::max(p.y, sky_.nearTop(i, j)) + HeliSkyline::kHeadroom + 6.0f;
        phase_ = ZonePhase::Climb;
    }

    void flyToZone(HeliZone& zone) {
        glm::vec3 p = heli_.position();
        float roof = zone.at.y;
        float cruise = std::max({roof + 20.0f, 30.0f, departFloor_});
        float off = flatDistance(p, zone.at);
        switch (phase_) {
            case ZonePhase::Climb:
                // Straight up off the roof before heading away.
                if (p.y < cruise - 3.0f) {
                    controls(0.0f, 0.0f, engineFor(cruise, 8.0f));
                    return;
                }
                phase_ = ZonePhase::Approach;
                [[fallthrough]];
            case ZonePhase::Approach:
                if (off > 10.0f) {
                    followPath(zone.at, cruise);
                    return;
                }
                phase_ = ZonePhase::Descend;
                departFloor_ = 0.0f;
                [[fallthrough]];
            case ZonePhase::Descend: {
                // Over the pad and nearly still: down onto it; else back over it first.
                glm::vec3 v = flatOf(body().velocity());
                bool over = off < 2.5f && glm::length(v) < 1.5f;
                float want = over || p.y < roof + 6.0f ? roof - 1.0f : roof + 10.0f;
                if (off > 18.0f) {
                    phase_ = ZonePhase::Approach;
                    want = cruise;
                }
                if (!zone.picking && controller().IsOnGround && off < 8.0f) {
                    phase_ = ZonePhase::Settle;
                    settledAt_ = world_.time().time;
                }
                positionHold(zone.at, want);
                return;
            }
            case ZonePhase::Settle:
                // Sat on the parking zone: a moment on the roof, then up again.
                if (world_.time().time - settledAt_ < 1.5) {
                    controls(0.0f, 0.0f, engineFor(roof - 2.0f));
                    return;
                }
                if (p.y < roof + 12.0f) {
                    controls(0.0f, 0.0f, engineFor(roof + 20.0f));
                    return;
                }
                zone.done = true;
                settledAt_ = -1.0;
                leaveRoof();
                return;
        }
    }

    // Over a point, slowly: flies the last metres at walking pace and brakes on it.
    void positionHold(glm::vec3 at, float altitude) {
        float off = flatDistance(heli_.position(), at);
        flyTowards(at, std::min(5.0f, 0.6f * off), altitude);
    }

    // ------------------------------------------------------------ hunting

    static float loopHeight(engine::Object opponent) { return opponent.position().y; }

    void pickTarget() {
        double t = world_.time().time;
        if (target_ && target_.alive() && !destroyed(target_) && t - targetPicked_ < 6.0) return;
        glm::vec3 p = heli_.position();
        engine::Object best;
        float bestD = std::numeric_limits<float>::max();
        for (engine::Object o : opponents()) {
            float d = glm::distance(o.position(), p);
            if (d < bestD) bestD = d, best = o;
        }
        if (best != target_) path_.clear();
        target_ = best;
        targetPicked_ = t;
        if (!target_) return;
        // Where to wait for it: the point of its loop (or the loop's middle) nearest to us
        // that is clear at its height.
        float altitude = std::clamp(loopHeight(target_), 25.0f, 128.0f);
        std::vector<glm::vec3> spots;
        glm::vec3 middle{0.0f};
        auto ai = target_.get<game::FlyingAi>();
        int count = ai && ai->WayPoints ? ai->WayPoints.childCount() : 0;
        for (int k = 0; k < count; ++k) {
            glm::vec3 w = ai->WayPoints.child(k).position();
            spots.push_back(w);
            middle += w / static_cast<float>(count);
        }
        if (count > 0) spots.push_back(middle);
        std::sort(spots.begin(), spots.end(), [&](glm::vec3 a, glm::vec3 b) {
            return flatDistance(a, p) < flatDistance(b, p);
        });
        station_ = target_.position();
        for (glm::vec3 s : spots) {
            if (auto f = sky_.nearestFree(glm::vec3(s.x, altitude, s.z), altitude)) {
                station_ = *f;
                break;
            }
        }
        station_.y = altitude;
    }

    void hunt() {
        pickTarget();
        glm::vec3 p = heli_.position();
        if (!target_) {
            hover(heading(), std::max(p.y, 30.0f), p);
            return;
        }
        glm::vec3 o = target_.position();
        float altitude = station_.y;
        float d = flatDistance(o, p);
        float dy = std::abs(o.y - p.y);
        double t = world_.time().time;
        // In range at its height, in clear air: stop and turn to face it; the front checker
        // sees through walls.
        bool inReach =
            d > 20.0f && d < kShotRange - 10.0f && dy < 12.0f && sky_.free(p, p.y) && clearShot(o);
        if (inReach) {
            float face = compassOf(flatOf(o - p));
            float err = std::abs(wrapTurn(face - heading()));
            if (err < 8.0f) {
                if (facingSince_ < 0) facingSince_ = t;
            } else {
                facingSince_ = -1.0;
            }
            // Faced it a while without a lock: the checker lost it when another opponent
            // left; look away and back so it enters again.
            if (facingSince_ >= 0 && t - facingSince_ > 2.5) {
                lookAwayUntil_ = t + 1.2;
                facingSince_ = -1.0;
            }
            if (t < lookAwayUntil_) face += 90.0f;
            hover(face, altitude, p);
            return;
        }
        facingSince_ = -1.0;
        if (flatDistance(p, station_) < 8.0f) {
            hover(compassOf(flatOf(o - p)), altitude, station_);
            return;
        }
        followPath(station_, altitude);
    }
};

}  // namespace
}  // namespace pilot

HelicopterPilot::HelicopterPilot(engine::World& world, RunLine run)
    : world_(world), run_(std::move(run)) {}

LevelReport HelicopterPilot::play(int level) {
    pilot::HeliFlight flight(world_, run_, event_, level);
    return flight.play();
}

}  // namespace autoplay
