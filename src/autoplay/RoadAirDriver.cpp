#include "autoplay/RoadAirDriver.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "autoplay/EndPanel.h"
#include "autoplay/StreetGrid.h"
#include "hud/Uicontrol.h"
#include "level/GameControl.h"
#include "platform/ads.h"
#include "platform/kits.h"
#include "platform/physics.h"
#include "traffic/TrafficCar.h"

namespace autoplay {

namespace {

constexpr float kLane = 2.5f;         // right of a street's centre line, in the traffic's lane
constexpr float kCityEdge = 600.0f;   // fail zones start beyond; stay inside this
constexpr float kClimb = 0.36f;       // planned climb and glide: about 20 degrees
constexpr float kRoofMargin = 14.0f;  // metres kept above the roofs in the air
constexpr float kTouchDown = 4.5f;    // height at which to convert back to the road car
constexpr float kCruise = 0.2f;       // the speed slider in the air: a slow cruise
constexpr float kGlide = 0.33f;       // the way down to the road
constexpr float kLaunch = 0.45f;      // and up from it to a ring
constexpr float kTransit = 0.6f;      // and on the long way across the city
constexpr float kFinal = 110.0f;      // metres flown straight and level before a sky ring

float groundDistance(glm::vec3 a, glm::vec3 b) {
    a.y = b.y = 0.0f;
    return glm::distance(a, b);
}

glm::vec3 flatten(glm::vec3 v) {
    v.y = 0.0f;
    float l = glm::length(v);
    return l > 1e-4f ? v / l : glm::vec3(0, 0, 1);
}

// A stick value that the flight kit's mobile adjustment turns into `want` (-1..1), for an
// axis it scales by `gain` first.
float stickFor(float want, float gain) {
    constexpr float deadZone = 0.05f, curve = 1.5f;
    float a = std::min(1.0f, std::abs(want));
    if (a < 1e-3f) return 0.0f;
    float raw = (std::pow(a, 1.0f / curve) * (1.0f - deadZone) + deadZone) / gain;
    return std::copysign(std::min(1.0f, raw), want);
}

std::string axisLine(const char* axis, float v) {
    return fmt::format("axis {} {:.4f}", axis, std::clamp(v, -1.0f, 1.0f));
}

}  // namespace

LevelReport RoadAirDriver::play(int level) {
    LevelReport r;
    r.mode = 1;
    r.level = level;
    run_("wait 2");  // the level sets itself up in its first frame
    gc_ = world_.find("GameControl");
    auto& gc = *gc_.get<game::GameControl>();
    r.goal = gc.checkpointGoal(level);
    level_ = gc.Levels[level];
    auto vehicles = gc.chosenVehicle();
    car_ = vehicles[0];
    flyer_ = vehicles[3];
    start_ = world_.time().time;
    if (float top = engine::kits::carTopSpeed(car_); top > 0.0f) topSpeed_ = top;
    while (now() < limit_) {
        closeAds();
        if (EndPanel::shown(world_)) break;
        ++ticks_;
        engine::Object ring = nextRing();
        bool driving = car_.activeInScene(), flying = flyer_.activeInScene();
        if (!ring || (!driving && !flying)) {
            // Between the vehicles while a conversion plays, or the last ring passed: hands
            // off until the next vehicle is there or the win panel opens.
            run_(axisLine("Horizontal", 0));
            run_(axisLine("Vertical", driving ? -0.3f : 0.0f));
            run_(axisLine("Mouse X", 0));
            run_(axisLine("Mouse Y", 0));
            run_("wait " + std::to_string(kTickFrames));
            continue;
        }
        if (ring != target_) {
            if (narrate_)
                std::fprintf(narrate_, "RING %s at %.1f: next %s (%.0f %.0f %.0f)\n",
                             target_ ? "passed" : "first", now(), ring.name().c_str(),
                             ring.position().x, ring.position().y, ring.position().z);
            if (ringsSeen_++ > 0) tell(targetSky_ ? "sky-ring" : "ring");
            targetSky_ = ring.position().y > 15.0f;
            target_ = ring;
            lane_.clear();
            flight_.clear();
        }
        Pass next = passFor(ring, ring.position().y > 15.0f);
        if (driving) {
            if (phase_ != Phase::Road) {
                phase_ = Phase::Road;
                phaseAt_ = world_.time().time;
                sinceMoving_ = phaseAt_;
                lane_.clear();
                run_(axisLine("Mouse X", 0));
                run_(axisLine("Mouse Y", 0));
            }
            roadTick(next);
        } else {
            if (phase_ != Phase::Air) {
                phase_ = Phase::Air;
                phaseAt_ = world_.time().time;
                flight_.clear();
                run_(axisLine("Horizontal", 0));
                run_(axisLine("Vertical", 0));
                cruise_ = -1.0f;
            }
            airTick(next);
        }
    }
    for (const char* axis : {"Horizontal", "Vertical", "Mouse X", "Mouse Y"})
        run_(axisLine(axis, 0));
    // The win panel opens a second after the last ring.
    for (int k = 0; k < 3 * 60 && !EndPanel::shown(world_); ++k) run_("wait 1");
    r.secondsUsed = now();
    if (auto ui = world_.find("RoadCanvas").get<game::Uicontrol>()) r.reached = ui->checkpoints;
    r.actions = conversions_;
    EndPanel::fill(world_, r);
    return r;
}

double RoadAirDriver::now() const {
    return world_.time().time - start_;
}

void RoadAirDriver::tell(const std::string& what) {
    if (event_) event_(what);
}

void RoadAirDriver::closeAds() {
    if (world_.ads().interstitialOpen()) run_("ads close");
}

// The rings of the level in route order; a collected one is gone.
engine::Object RoadAirDriver::nextRing() {
    for (int k = 0; k < level_.childCount(); ++k) {
        engine::Object c = level_.child(k);
        if (c && c.activeInScene() && c.compareTag("checkpoint")) return c;
    }
    return {};
}

RoadAirDriver::Pass RoadAirDriver::passFor(engine::Object ring, bool sky) {
    Pass p;
    p.ring = ring;
    p.centre = ring.position();
    p.dir = StreetGrid::along(StreetGrid::headingOf(flatten(ring.forward())));
    p.sky = sky;
    return p;
}

glm::vec3 RoadAirDriver::carPos() {
    engine::Object v = car_.activeInScene() ? car_ : flyer_;
    return v.position();
}

glm::vec3 RoadAirDriver::carHeading() {
    engine::Object v = car_.activeInScene() ? car_ : flyer_;
    return flatten(v.forward());
}

float RoadAirDriver::carSpeed() {
    engine::Object v = car_.activeInScene() ? car_ : flyer_;
    return glm::length(v.get<engine::RigidBody>()->velocity());
}

float RoadAirDriver::forwardSpeed() {
    engine::Object v = car_.activeInScene() ? car_ : flyer_;
    return glm::dot(v.get<engine::RigidBody>()->velocity(), v.forward());
}

// The signed angle, in degrees, from `nose` to the point seen from `from` (+: right).
float RoadAirDriver::bearingFrom(glm::vec3 from, glm::vec3 nose, glm::vec3 to) const {
    glm::vec3 d = to - from;
    float a = std::atan2(d.x, d.z) - std::atan2(nose.x, nose.z);
    return std::remainder(glm::degrees(a), 360.0f);
}

bool RoadAirDriver::clearLine(glm::vec3 a, glm::vec3 b) {
    glm::vec3 d = b - a;
    float len = glm::length(d);
    if (len < 0.5f) return true;
    auto hit = engine::raycast(world_, a, d / len, len);
    return !hit || hit->body;
}

// The top of whatever stands at (x, z): roofs, bridges, trees and the fail zones over
// building sites; cars, coins and rings do not count.
float RoadAirDriver::roofAt(float x, float z) {
    // The city does not move: one look for each 2 m square.
    const auto cx = static_cast<int64_t>(std::floor(x / 2.0f)),
               cz = static_cast<int64_t>(std::floor(z / 2.0f));
    const int64_t key = cx * 100003 + cz;
    if (auto it = roofs_.find(key); it != roofs_.end()) return it->second;
    float top =
        lookDown(static_cast<float>(cx) * 2.0f + 1.0f, static_cast<float>(cz) * 2.0f + 1.0f);
    roofs_.emplace(key, top);
    return top;
}

float RoadAirDriver::lookDown(float x, float z) {
    glm::vec3 from(x, 260.0f, z);
    for (int k = 0; k < 6; ++k) {
        auto hit = engine::raycast(world_, from, {0, -1, 0}, from.y + 10.0f, true);
        if (!hit) return 0.0f;
        // Triggers let the car through, but a fail zone ends the level as a wall would.
        auto collider = hit->object.get<engine::Collider>();
        bool trigger = collider && collider->isTrigger() && !hit->object.compareTag("fail");
        if (!hit->body && !trigger) return hit->point.y;
        from.y = hit->point.y - 0.2f;
    }
    return from.y;
}

// The highest top under the line from a to b and a few metres either side of it.
float RoadAirDriver::roofsAlong(glm::vec3 a, glm::vec3 b) {
    glm::vec3 d = b - a;
    d.y = 0.0f;
    float len = glm::length(d);
    glm::vec3 side = len > 1e-3f ? glm::vec3(d.z, 0, -d.x) / len : glm::vec3(1, 0, 0);
    int n = std::max(1, static_cast<int>(len / 8.0f));
    float top = 0.0f;
    for (int k = 0; k <= n; ++k) {
        glm::vec3 p = a + d * (static_cast<float>(k) / static_cast<float>(n));
        for (float s : {-3.5f, 0.0f, 3.5f}) {
            glm::vec3 q = p + side * s;
            top = std::max(top, roofAt(q.x, q.z));
        }
    }
    return top;
}

// The highest top within `radius` of a point.
float RoadAirDriver::roofsAround(glm::vec3 at, float radius) {
    float top = 0.0f;
    for (float dx = -radius; dx <= radius; dx += 8.0f)
        for (float dz = -radius; dz <= radius; dz += 8.0f)
            if (dx * dx + dz * dz <= radius * radius)
                top = std::max(top, roofAt(at.x + dx, at.z + dz));
    return top;
}

// Metres from `from` along `dir` to the edge of the city.
float RoadAirDriver::roomAlong(glm::vec3 from, glm::vec3 dir) const {
    float room = 1e6f;
    if (dir.x > 0.1f) room = std::min(room, (kCityEdge - from.x) / dir.x);
    if (dir.x < -0.1f) room = std::min(room, (-kCityEdge - from.x) / dir.x);
    if (dir.z > 0.1f) room = std::min(room, (kCityEdge - from.z) / dir.z);
    if (dir.z < -0.1f) room = std::min(room, (-kCityEdge - from.z) / dir.z);
    return std::max(0.0f, room);
}

// ------------------------------------------------------------------ on the road

std::vector<StreetPlanner::Start> RoadAirDriver::starts() {
    glm::vec3 p = carPos(), f = carHeading();
    p.y = 0.0f;
    const float pace = std::min(0.7f * topSpeed_, 22.0f);
    int i = StreetGrid::nearest(p.x), j = StreetGrid::nearest(p.z);
    float dx = std::abs(p.x - StreetGrid::road(i)), dz = std::abs(p.z - StreetGrid::road(j));
    std::vector<StreetPlanner::Start> out;
    auto add = [&](int ii, int jj, int h, float extra) {
        if (!StreetGrid::inside(ii, jj)) return;
        out.push_back({ii, jj, h, groundDistance(p, StreetGrid::junction(ii, jj)) / pace + extra});
    };
    const float turnRound = 14.0f;
    if (dx < 14.0f && dz < 14.0f) {
        int h = StreetGrid::headingOf(f);
        for (int d = 0; d < 4; ++d) {
            if (!StreetGrid::linked(i, j, d)) continue;
            float extra = d == h ? 0.0f : (d == (h + 2) % 4 ? turnRound : 2.5f);
            add(i + StreetGrid::kDi[static_cast<size_t>(d)],
                j + StreetGrid::kDj[static_cast<size_t>(d)], d, extra + StreetGrid::kPitch / pace);
        }
        return out;
    }
    bool northSouth = dx <= dz;
    float lane = northSouth ? f.z : f.x;
    int ahead = northSouth ? (lane >= 0 ? 0 : 2) : (lane >= 0 ? 1 : 3);
    for (int h : {ahead, (ahead + 2) % 4}) {
        int ii = i, jj = j;
        if (northSouth)
            jj = static_cast<int>(
                h == 0 ? std::ceil((p.z - StreetGrid::kFirst) / StreetGrid::kPitch)
                       : std::floor((p.z - StreetGrid::kFirst) / StreetGrid::kPitch));
        else
            ii = static_cast<int>(
                h == 1 ? std::ceil((p.x - StreetGrid::kFirst) / StreetGrid::kPitch)
                       : std::floor((p.x - StreetGrid::kFirst) / StreetGrid::kPitch));
        add(ii, jj, h, h == ahead ? 0.0f : turnRound);
    }
    return out;
}

// The lane line from the car to the point `to` on a street, passing it in direction `dir`
// (or against it, unless `oneWay`), and one block on.
std::vector<glm::vec3> RoadAirDriver::roadLine(glm::vec3 to, glm::vec3 dir, bool oneWay) {
    glm::vec3 p = carPos(), f = carHeading();
    p.y = 0.0f;
    to.y = 0.0f;
    std::vector<glm::vec3> best;
    float bestCost = StreetPlanner::kNone;
    const float pace = std::min(0.7f * topSpeed_, 22.0f);
    StreetPlanner plan(pace, 2.5f);
    plan.run(starts());
    std::vector<glm::vec3> dirs{dir};
    if (!oneWay) dirs.push_back(-dir);
    for (glm::vec3 d : dirs) {
        int h = StreetGrid::headingOf(d);
        glm::vec3 lane = StreetGrid::rightOf(h) * kLane;
        // On that street already, heading that way, short of the point: straight on.
        glm::vec3 rel = to - p;
        float along = glm::dot(rel, d);
        float across = glm::length(rel - d * along);
        if (across < 6.0f && along > 3.0f && glm::dot(f, d) > 0.8f) {
            float cost = along / pace;
            if (cost < bestCost) {
                bestCost = cost;
                best = {p, to, to + lane + d * StreetGrid::kPitch};
            }
            continue;
        }
        // Else from the junction behind the point on its street.
        glm::vec3 back = to - d * 1.0f;
        int bi = StreetGrid::nearest(back.x), bj = StreetGrid::nearest(back.z);
        // The junction at or behind `to` along -d.
        if (h % 2 == 0) {
            float k = (back.z - StreetGrid::kFirst) / StreetGrid::kPitch;
            bj = static_cast<int>(h == 0 ? std::floor(k) : std::ceil(k));
        } else {
            float k = (back.x - StreetGrid::kFirst) / StreetGrid::kPitch;
            bi = static_cast<int>(h == 1 ? std::floor(k) : std::ceil(k));
        }
        if (!StreetGrid::inside(bi, bj)) continue;
        auto [c, with] = plan.readyToLeave(bi, bj, h);
        if (with < 0 || c >= StreetPlanner::kNone) continue;
        float cost = c + groundDistance(StreetGrid::junction(bi, bj), to) / pace;
        if (cost >= bestCost) continue;
        bestCost = cost;
        std::vector<glm::vec3> line{p};
        // Off the street (a yard, a corner): back to it first, where it is in sight.
        if (StreetGrid::offRoad(p) > 8.0f) line.push_back(wayBack());
        std::vector<std::array<int, 3>> way = plan.way(bi, bj, with);
        for (size_t k = 0; k + 1 < way.size(); ++k) {
            int hin = way[k][2], hout = way[k + 1][2];
            glm::vec3 off = StreetGrid::rightOf(hin) * kLane;
            if (hout != hin) off += StreetGrid::rightOf(hout) * kLane;
            line.push_back(StreetGrid::junction(way[k][0], way[k][1]) + off);
        }
        glm::vec3 last = StreetGrid::junction(bi, bj);
        glm::vec3 off = lane;
        if (with != h) off += StreetGrid::rightOf(with) * kLane;
        line.push_back(last + off);
        // Through the middle of the ring: the lane is for the way there.
        if (groundDistance(last, to) > 35.0f) line.push_back(to - d * 25.0f + lane);
        line.push_back(to);
        line.push_back(to + lane + d * StreetGrid::kPitch);
        best = std::move(line);
    }
    return best;
}

// The foot of the perpendicular on one of the four streets round the block, the nearest one
// in clear sight first (the next one each time the car got stuck).
glm::vec3 RoadAirDriver::wayBack() {
    glm::vec3 p = carPos();
    p.y = 0.0f;
    float cx = StreetGrid::kFirst +
               StreetGrid::kPitch * std::floor((p.x - StreetGrid::kFirst) / StreetGrid::kPitch);
    float cz = StreetGrid::kFirst +
               StreetGrid::kPitch * std::floor((p.z - StreetGrid::kFirst) / StreetGrid::kPitch);
    std::vector<glm::vec3> feet = {{cx, 0, p.z},
                                   {cx + StreetGrid::kPitch, 0, p.z},
                                   {p.x, 0, cz},
                                   {p.x, 0, cz + StreetGrid::kPitch}};
    std::vector<std::pair<bool, glm::vec3>> ranked;
    for (glm::vec3 f : feet)
        ranked.push_back({clearLine(carPos() + glm::vec3(0, 1, 0), f + glm::vec3(0, 1, 0)), f});
    std::stable_sort(ranked.begin(), ranked.end(), [&](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first;
        return groundDistance(p, a.second) < groundDistance(p, b.second);
    });
    return ranked[static_cast<size_t>(stuck_) % (ranked[0].first ? 1 : 4)].second;
}

// A coin on the road a little ahead, close to the lane line and in clear sight: the aim
// point for it (none while getting unstuck).
std::optional<glm::vec3> RoadAirDriver::coinNear(glm::vec3 aim) {
    (void)aim;
    const auto& line = lane_.path();
    size_t k0 = lane_.along();
    if (k0 + 1 >= line.size() || world_.time().time - stuckAt_ < 8.0) return std::nullopt;
    glm::vec3 a = line[k0], b = line[k0 + 1];
    glm::vec3 ab = (b - a) * glm::vec3(1, 0, 1);
    float len = glm::length(ab);
    if (len < 1.0f) return std::nullopt;
    ab /= len;
    glm::vec3 p = carPos(), f = carHeading();
    if (glm::dot(f, ab) < 0.9f) return std::nullopt;
    std::optional<glm::vec3> best;
    float bestAhead = 1e9f;
    for (int k = 0; k < level_.childCount(); ++k) {
        engine::Object c = level_.child(k);
        if (!c || !c.activeInScene() || !c.compareTag("coin")) continue;
        glm::vec3 q = c.position();
        if (q.y > 4.0f) continue;
        glm::vec3 rel = (q - p) * glm::vec3(1, 0, 1);
        float ahead = glm::dot(rel, ab);
        glm::vec3 fromLine = (q - a) * glm::vec3(1, 0, 1);
        float off = glm::length(fromLine - ab * glm::dot(fromLine, ab));
        if (ahead < 6.0f || ahead > 35.0f || off > 3.0f || glm::dot(q - a, ab) > len) continue;
        if (!clearLine(p + glm::vec3(0, 0.8f, 0), q + glm::vec3(0, 0.3f, 0))) continue;
        if (ahead < bestAhead) bestAhead = ahead, best = q;
    }
    return best;
}

void RoadAirDriver::drive(float steer, float throttle) {
    run_(axisLine("Horizontal", steer));
    run_(axisLine("Vertical", throttle));
    run_("wait " + std::to_string(kTickFrames));
}

float RoadAirDriver::throttleFor(float want) {
    float v = forwardSpeed();
    if (v < want - 0.5f) return std::min(1.0f, 0.25f * (want - v) + 0.3f);
    if (v > want + 2.0f && v > 2.0f) return -1.0f;
    return 0.0f;
}

void RoadAirDriver::watchStuck(double t) {
    if (carSpeed() > 1.5f) sinceMoving_ = t;
    if (t - sinceMoving_ > 1.5) {
        glm::vec3 aim = lane_.path().empty() ? target_.position() : lane_.path().back();
        recoverSteer_ = bearingFrom(carPos(), carHeading(), aim) > 0 ? -1.0f : 1.0f;
        recoverUntil_ = t + 1.2;
        sinceMoving_ = t;
        stuckAt_ = t;
        ++stuck_;
        lane_.clear();
    }
}

// On the ring's street, heading through it, far enough back to climb to it.
bool RoadAirDriver::readyToLaunch(const Pass& next) {
    glm::vec3 p = carPos();
    glm::vec3 rel = next.centre - p;
    rel.y = 0.0f;
    float along = glm::dot(rel, next.dir);
    float across = glm::length(rel - next.dir * along);
    float climb = (next.centre.y - 2.0f) / kLaunch;
    return across < 6.0f && glm::dot(carHeading(), next.dir) > 0.97f && along > 0.55f * climb &&
           along < climb + 120.0f && forwardSpeed() > 6.0f;
}

void RoadAirDriver::roadTick(const Pass& next) {
    const double t = world_.time().time;
    if (t < recoverUntil_) {
        drive(recoverSteer_, -1.0f);
        return;
    }
    glm::vec3 goal = next.centre, dir = next.dir;
    if (next.sky) {
        // The take-off point: on the ring's street, far enough back to climb to it, with
        // the city going on behind it; the way through picked where there is that room.
        float climb = (next.centre.y - 2.0f) / kLaunch + 40.0f;
        glm::vec3 pick = next.dir;
        float best = -1e9f;
        for (glm::vec3 d : {next.dir, -next.dir}) {
            float behind = roomAlong(next.centre, -d), ahead = roomAlong(next.centre, d);
            float score = std::min(behind - climb, ahead - 60.0f) -
                          0.2f * groundDistance(carPos(), next.centre - d * climb);
            if (score > best) best = score, pick = d;
        }
        float back = std::min(climb, roomAlong(next.centre, -pick) - 30.0f);
        goal = next.centre - pick * back;
        dir = pick;
        Pass through = next;
        through.dir = pick;
        if (readyToLaunch(through)) {
            drive(0.0f, 0.6f);
            run_("tap FlyingButton");
            run_("wait 2");
            if (narrate_) std::fprintf(narrate_, "TAKE-OFF at %.1f\n", now());
            ++conversions_;
            launchAt_ = carPos();
            tell("take-off");
            phase_ = Phase::ToAir;
            return;
        }
    }
    bool nearJunction = StreetGrid::junctionAt(carPos(), 22.0f).has_value();
    if (lane_.path().size() < 2 || (t - planned_ > 1.5 && !nearJunction) || t - planned_ > 5.0) {
        lane_.set(roadLine(goal, dir, next.sky));
        planned_ = t;
    }
    if (lane_.path().size() < 2) {
        drive(0.0f, throttleFor(0.0f));
        return;
    }
    auto [aim, allowed] = lane_.follow(carPos() * glm::vec3(1, 0, 1), carSpeed(), topSpeed_);
    if (auto coin = coinNear(aim)) aim = *coin;
    // A car ahead in the lane: slow behind it.
    glm::vec3 nose = carPos() + glm::vec3(0, 0.8f, 0) + carHeading() * 2.6f;
    if (auto hit = engine::raycast(world_, nose, carHeading(), 30.0f); hit && hit->body) {
        float theirs = 0.0f;
        if (auto rb = hit->body.get<engine::RigidBody>())
            theirs = std::max(0.0f, glm::dot(rb->velocity(), carHeading()));
        allowed = std::min(allowed, theirs + std::max(0.0f, hit->distance - 8.0f) * 0.6f);
    }
    float angle = bearingFrom(carPos(), carHeading(), aim);
    if (std::abs(angle) > 45.0f) allowed = std::min(allowed, 7.0f);
    // The river's banks end the streets that have no bridge: slow well before them.
    {
        glm::vec3 p = carPos(), f = carHeading();
        const float south = StreetGrid::road(StreetGrid::kRiverRow) + 12.0f,
                    north = StreetGrid::road(StreetGrid::kRiverRow + 1) - 12.0f;
        float toBank = f.z > 0.7f ? south - p.z : f.z < -0.7f ? p.z - north : 1e9f;
        if (toBank > -20.0f && toBank < 60.0f && p.z > south - 80.0f && p.z < north + 80.0f)
            allowed = std::min(allowed, 6.0f + std::max(0.0f, toBank) * 0.3f);
    }
    if (narrate_ && ticks_ % 15 == 0) {
        glm::vec3 p = carPos();
        std::fprintf(narrate_, "t %.1f road (%.0f %.0f) v %.1f aim (%.0f %.0f) goal (%.0f %.0f)\n",
                     now(), p.x, p.z, carSpeed(), aim.x, aim.z, goal.x, goal.z);
    }
    drive(angle / 25.0f, throttleFor(std::max(allowed, 3.0f)));
    watchStuck(t);
}

// ------------------------------------------------------------------ in the air

// The line to fly to the next ring: over the roofs (where the way is not down a street) to a
// point on the ring's street far enough back to come down to it, then along the street
// through it. For a road ring, down the street to the road short of it.
std::vector<glm::vec3> RoadAirDriver::flightLine(const Pass& next) {
    glm::vec3 p = carPos(), f = carHeading();
    float goalY = next.sky ? next.centre.y : kTouchDown;
    float bestScore = -1e9f;
    std::vector<glm::vec3> best;
    for (glm::vec3 d : {next.dir, -next.dir}) {
        glm::vec3 rel = next.centre - p;
        rel.y = 0.0f;
        float along = glm::dot(rel, d);
        float across = glm::length(rel - d * along);
        // A road ring is met on the road: touch down short of it.
        float stop = next.sky ? 0.0f : 150.0f;
        glm::vec3 target = next.centre - d * stop;
        target.y = goalY;
        std::vector<glm::vec3> line{p};
        float score = 0.0f;
        if (across < 8.0f && glm::dot(f, d) > 0.9f &&
            along - stop > std::max(40.0f, (p.y - goalY) / kClimb * 0.8f)) {
            // Lined up on the street already.
            score = 1000.0f - along;
        } else {
            float cruise = std::max(p.y, roofsAlong(p, next.centre - d * 150.0f) + kRoofMargin);
            float glide = next.sky ? std::max(60.0f, (cruise - goalY) / kClimb) + kFinal
                                   : std::max(60.0f, (cruise - goalY) / kGlide) + 40.0f;
            float room = roomAlong(target, -d);
            if (room < 40.0f) continue;
            glide = std::min(glide, room - 10.0f);
            glm::vec3 entry = target - d * glide;
            // High enough to turn onto the street there over whatever stands round it.
            entry.y = std::max({cruise, roofsAlong(p, entry) + kRoofMargin,
                                roofsAround(entry, 60.0f) + kRoofMargin});
            // A ring between towers is met down a canyon: onto the street's line well before
            // the way down begins, to settle on it.
            glm::vec3 lineUp = entry;
            if (next.sky && roofsAround(next.centre, 40.0f) > next.centre.y) {
                lineUp = entry - d * std::min(120.0f, std::max(0.0f, room - glide - 10.0f));
                lineUp.y = std::max(entry.y, roofsAround(lineUp, 60.0f) + kRoofMargin);
                entry.y = std::max(entry.y, lineUp.y);
                line.push_back(lineUp);
            }
            line.push_back(entry);
            score = -groundDistance(p, lineUp) - 2.0f * std::max(0.0f, -glm::dot(f, d)) * 60.0f;
            if (!next.sky) {
                // Touch down on the road, not on water or a roof.
                auto ground = engine::raycast(world_, target + glm::vec3(0, 20, 0), {0, -1, 0}, 30);
                if (!ground || !ground->object.compareTag("Land")) score -= 5000.0f;
            }
        }
        line.push_back(target);
        if (next.sky) {
            glm::vec3 out = next.centre + d * 80.0f;
            out.y = goalY;
            line.insert(line.end() - 1, next.centre - d * kFinal);
            line.push_back(out);
        } else {
            // On past the ring, in case the way down takes longer.
            glm::vec3 on = next.centre + d * 120.0f;
            on.y = goalY;
            line.push_back(on);
        }
        if (score > bestScore) bestScore = score, best = std::move(line);
    }
    return best;
}

void RoadAirDriver::fly(glm::vec3 aim, float altitude, float cruise) {
    if (cruise != cruise_) {
        run_(fmt::format("slider CruiseSlider {}", cruise));
        cruise_ = cruise;
    }
    engine::Object v = flyer_;
    glm::vec3 p = v.position();
    glm::vec3 fwd = v.forward();
    float nose = glm::degrees(std::asin(std::clamp(fwd.y, -1.0f, 1.0f)));
    glm::vec3 right = v.right(), up = v.up();
    float bank = glm::degrees(std::atan2(-right.y, up.y));
    float err = bearingFrom(p, flatten(fwd), aim);
    float wantBank = std::clamp(err * 1.3f, -55.0f, 55.0f);
    float roll = std::clamp((wantBank - bank) / 30.0f, -1.0f, 1.0f);
    float wantNose = std::clamp((altitude - p.y) * 0.9f, -30.0f, 30.0f);
    // Banked, the wings lift less: the nose comes up to hold the height.
    float pitch = std::clamp((nose - wantNose) / 12.0f, -1.0f, 1.0f);
    float yaw = std::clamp(err / 15.0f, -1.0f, 1.0f);
    run_(axisLine("Mouse X", stickFor(roll, 2.0f)));
    run_(axisLine("Mouse Y", stickFor(pitch, 1.2f)));
    run_(axisLine("Horizontal", yaw));
    run_("wait " + std::to_string(kTickFrames));
}

void RoadAirDriver::airTick(const Pass& next) {
    glm::vec3 p = flyer_.position();
    const double t = world_.time().time;
    // Stalled against a wall or down on the ground: the HUD's reset lifts the car clear.
    if (carSpeed() > 14.0f || t - phaseAt_ < 2.0) sinceMoving_ = t;
    if (t - sinceMoving_ > 1.5 && t - lastReset_ > 4.0) {
        run_("tap ResetButton");
        if (narrate_) std::fprintf(narrate_, "RESET at %.1f\n", now());
        lastReset_ = t;
        sinceMoving_ = t;
        flight_.clear();
        fly(p + flyer_.forward() * 50.0f, p.y + 120.0f, kCruise);
        return;
    }
    if (flight_.size() < 2) {
        flight_ = flightLine(next);
        flightAlong_ = 0;
        landing_ = !next.sky;
    }
    // Along the line: past the end of a segment, on to the next.
    while (flightAlong_ + 1 < flight_.size()) {
        glm::vec3 a = flight_[flightAlong_], b = flight_[flightAlong_ + 1];
        glm::vec3 ab = (b - a) * glm::vec3(1, 0, 1);
        float len = glm::length(ab);
        // Past its end, or near enough to it to be turning onto the next one.
        bool turning = flightAlong_ + 2 < flight_.size() && groundDistance(p, b) < 30.0f;
        if (len < 0.5f || turning || glm::dot((p - a) * glm::vec3(1, 0, 1), ab) / len >= len - 2.0f)
            ++flightAlong_;
        else
            break;
    }
    if (flightAlong_ + 1 >= flight_.size()) {
        // Past the end of the line without the ring: a fresh line from here.
        flight_.clear();
        fly(p + flyer_.forward() * 50.0f, p.y, kCruise);
        return;
    }
    glm::vec3 a = flight_[flightAlong_], b = flight_[flightAlong_ + 1];
    glm::vec3 ab = (b - a) * glm::vec3(1, 0, 1);
    float len = std::max(0.5f, glm::length(ab));
    float s = std::clamp(glm::dot((p - a) * glm::vec3(1, 0, 1), ab) / len, 0.0f, len);
    glm::vec3 foot = a + (b - a) * (s / len);
    // Look ahead along the line, more on the way to a street than down it.
    float look = flightAlong_ == 0 && flight_.size() > 3 ? 60.0f : 45.0f;
    glm::vec3 aim = foot;
    float left = look;
    glm::vec3 from = foot;
    for (size_t k = flightAlong_ + 1; k < flight_.size(); ++k) {
        float seg = groundDistance(from, flight_[k]);
        if (seg >= left) {
            aim = from + (flight_[k] - from) * (left / seg);
            break;
        }
        left -= seg;
        from = aim = flight_[k];
    }
    // The height: the line's, but never lower than what stands ahead of us.
    float altitude = aim.y;
    glm::vec3 going = flatten(flyer_.get<engine::RigidBody>()->velocity());
    float toAim = roofsAlong(p, p + flatten(aim - p) * 80.0f) + 6.0f;
    float straight = roofsAlong(p, p + going * 80.0f) + 6.0f;
    if (toAim > p.y && straight <= p.y) {
        // Between walls lower than the way on: straight on and up until clear of them.
        aim = p + going * 60.0f;
        altitude = std::max(altitude, toAim + 4.0f);
    } else {
        altitude = std::max(altitude, std::max(toAim, straight) + 4.0f);
    }
    // Low over the road on the way down to it: back into the road car.
    bool overRoad = false;
    // (Low already and down a street on the way to a road ring: any road will do.)
    bool downStreet = StreetGrid::offRoad(p) < 4.0f &&
                      glm::dot(flatten(flyer_.forward()),
                               StreetGrid::along(StreetGrid::headingOf(flyer_.forward()))) > 0.97f;
    if (!next.sky && p.y < 10.0f && StreetGrid::offRoad(p) < 4.5f &&
        (downStreet || (landing_ && flightAlong_ + 3 >= flight_.size()))) {
        auto ground = engine::raycast(world_, p, {0, -1, 0}, 14.0f);
        overRoad = ground && ground->object.compareTag("Land");
    }
    if (overRoad) {
        run_(axisLine("Mouse X", 0));
        run_(axisLine("Mouse Y", 0));
        run_(axisLine("Horizontal", 0));
        run_("tap RoadButton");
        run_("wait 2");
        if (narrate_) std::fprintf(narrate_, "LANDING at %.1f\n", now());
        ++conversions_;
        tell("landing");
        phase_ = Phase::ToRoad;
        flight_.clear();
        return;
    }
    if (narrate_ && ticks_ % 15 == 0) {
        std::fprintf(narrate_,
                     "t %.1f air (%.0f %.0f %.0f) v %.1f aim (%.0f %.0f %.0f) alt %.0f seg %zu/%zu "
                     "ring (%.0f %.0f %.0f)\n",
                     now(), p.x, p.y, p.z, carSpeed(), aim.x, aim.y, aim.z, altitude, flightAlong_,
                     flight_.size(), next.centre.x, next.centre.y, next.centre.z);
    }
    // Faster on the long way to a street, slow down the street to the ring.
    float cruise = flightAlong_ == 0 && flight_.size() > 3 && groundDistance(p, flight_[1]) > 250.0f
                       ? kTransit
                       : kCruise;
    fly(aim, altitude, cruise);
}

}  // namespace autoplay
