#include "autoplay/ChaseDriver.h"

#include <algorithm>
#include <cmath>

#include "autoplay/EndPanel.h"
#include "autoplay/StreetGrid.h"
#include "combat/FlyingAi.h"
#include "combat/enemyHit.h"
#include "combat/hitdestroy.h"
#include "level/GameControl.h"
#include "platform/ads.h"
#include "platform/kits.h"
#include "platform/physics.h"
#include "traffic/TrafficCar.h"

namespace autoplay {

namespace {

game::GameControl& chaseControl(engine::World& world) {
    return *world.find("GameControl").get<game::GameControl>();
}

float flat(glm::vec3 a, glm::vec3 b) {
    a.y = b.y = 0.0f;
    return glm::distance(a, b);
}

}  // namespace

LevelReport ChaseDriver::play(int level) {
    LevelReport r;
    r.mode = 3;
    r.level = level;
    game::GameControl& gc = chaseControl(world_);
    r.goal = gc.thiefGoal(level);
    waitForBriefing(r.goal);
    closeAds();
    tell("briefing");
    run_("tap typingTxt.okBtn_mode3");
    run_("wait 2");
    start_ = world_.time().time;
    car_ = gc.chosenVehicle()[2];
    if (float top = engine::kits::carTopSpeed(car_); top > 0.0f) topSpeed_ = top;
    healthTaken();
    while (now() < limit_) {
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
            lane_.clear();
        }
        lastBusted_ = bustedNow;
        if (taken > 0) {
            if (narrate_) {
                glm::vec3 f = alive(target_) ? target_.forward() : glm::vec3(0.0f);
                std::fprintf(narrate_, "RAM at %.2f thief heading (%.1f %.1f)\n", now(), f.x, f.z);
            }
            if (r.actions == 0) tell("first-ram");
            r.actions += taken / 10;
            lastRam_ = world_.time().time;
            ramAt_ = pos();
            if (mode_ == Mode::Attack || mode_ == Mode::Travel) mode_ = Mode::BackOff;
        }
    }
    run_("axis Horizontal 0");
    run_("axis Vertical 0");
    // The win panel opens 4 s after the last bust: wait for it rather than call it undone.
    for (int k = 0; k < 6 * 60 && !ended(); ++k) run_("wait 1");
    r.secondsUsed = now();
    r.reached = game::hitdestroy::destroyCars.in(world_);
    EndPanel::fill(world_, r);
    return r;
}

double ChaseDriver::now() const {
    return world_.time().time - start_;
}

void ChaseDriver::tell(const std::string& what) {
    if (event_) event_(what);
}

// The cut scene draws one thief car every 5 s; the briefing's CHASE shows 4 s in. The game
// stands paused meanwhile, so wait for the last draw as a player can: every thief the level
// wants is then in the city from the start (and where it wants every slot, none busted
// before it is drawn could never come).
void ChaseDriver::waitForBriefing(int goal) {
    run_("wait 4.5s");
    for (int k = 0; k < 600; ++k) {
        int drawn = 0;
        for (engine::Object t : chaseControl(world_).theif_cars) drawn += t && t.activeInScene();
        if (drawn >= goal) break;
        run_("wait 0.5s");
    }
}

float ChaseDriver::speed() {
    return glm::length(car_.get<engine::RigidBody>()->velocity());
}

float ChaseDriver::forwardSpeed() {
    return glm::dot(car_.get<engine::RigidBody>()->velocity(), car_.forward());
}

float ChaseDriver::pace() const {
    return std::min(0.7f * topSpeed_, 24.0f);
}

bool ChaseDriver::ended() {
    return EndPanel::shown(world_);
}

void ChaseDriver::closeAds() {
    if (world_.ads().interstitialOpen()) run_("ads close");
}

bool ChaseDriver::alive(engine::Object t) {
    return t && t.activeInScene() && t.compareTag("theif_car");
}

std::vector<engine::Object> ChaseDriver::thieves() {
    std::vector<engine::Object> out;
    for (engine::Object t : chaseControl(world_).theif_cars)
        if (alive(t)) out.push_back(t);
    return out;
}

// Health taken off the thief cars since the last look, each car against its own last
// reading (a car that has just come into the city adds nothing; a busted one still
// counts the ram that busted it).
int ChaseDriver::healthTaken() {
    game::GameControl& gc = chaseControl(world_);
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

glm::vec3 ChaseDriver::pos() {
    glm::vec3 p = car_.position();
    p.y = 0.0f;
    return p;
}

glm::vec3 ChaseDriver::heading() {
    glm::vec3 f = car_.forward();
    f.y = 0.0f;
    float l = glm::length(f);
    return l > 1e-3f ? f / l : glm::vec3(0, 0, 1);
}

// The signed angle, in degrees, from the car's nose to the point (positive: to the right).
float ChaseDriver::bearing(glm::vec3 to) {
    glm::vec3 d = to - car_.position();
    glm::vec3 f = car_.forward();
    float a = std::atan2(d.x, d.z) - std::atan2(f.x, f.z);
    return std::remainder(glm::degrees(a), 360.0f);
}

// Nothing solid between the two points a metre above the road but cars.
bool ChaseDriver::clearLine(glm::vec3 a, glm::vec3 b) {
    a.y = b.y = 1.0f;
    glm::vec3 d = b - a;
    float len = glm::length(d);
    if (len < 0.5f) return true;
    auto hit = engine::raycast(world_, a, d / len, len);
    return !hit || hit->body;
}

// Where the car can start from on the street graph: the junction ahead on the road it is
// on, and the one behind it at the price of turning round.
std::vector<StreetPlanner::Start> ChaseDriver::starts() {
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

// The quickest meeting with thief `t`, given the plan from where the car is.
ChaseDriver::Meeting ChaseDriver::meet(const StreetPlanner& plan, engine::Object t) {
    Meeting m;
    auto& ai = *t.get<game::FlyingAi>();
    engine::Object loop = ai.WayPoints;
    int n = loop.childCount();
    if (n < 2) return m;
    auto wp = [&](int k) { return loop.child(((ai.pointer + k) % n + n) % n).position(); };
    // A thief speeds up once the chase car is near: plan for its fast pace unless it is
    // far off and slow.
    float far = flat(t.position(), pos());
    float thiefPace = ai.enabled() ? (ai.MoveSpeed > 20.0f || far < 250.0f ? 28.0f : 18.0f) : 0.0f;
    glm::vec3 prev = t.position();
    float along = 0.0f;
    // Be there well first: the pace is a guess, turns and traffic cost more than planned,
    // and a thief met late is chased round its loop.
    const float margin = 6.0f;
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
            if (with >= 0 && ours + margin < theirs) {
                // Both drive on until they meet between that junction and the thief.
                float gap = along - thiefPace * ours;
                float seconds = ours + gap / (thiefPace + 12.0f);
                if (seconds < m.seconds) {
                    m.seconds = seconds;
                    m.line = lineTo(plan, at->first, at->second, with);
                    for (int q = k; q >= 0; --q) m.line.push_back(wp(q) * glm::vec3(1, 0, 1));
                    m.line.push_back(t.position() * glm::vec3(1, 0, 1));
                }
                // A touch moves a thief 4 m north, so one met driving south hops away and
                // stays held in its sensor: look no further than such a meeting, but weigh
                // the junctions before it.
                if (out == 0) break;
            }
        }
        prev = p;
    }
    return m;
}

// The lane line along the planned junctions (our lane: just right of the centre line),
// ending before the last junction, where the thief's lane takes over.
std::vector<glm::vec3> ChaseDriver::lineTo(const StreetPlanner& plan, int i, int j, int h) {
    std::vector<std::array<int, 3>> way = plan.way(i, j, h);
    std::vector<glm::vec3> out{pos()};
    // Off the road (in a plaza or a yard): back to the street first, the way in sight.
    if (StreetGrid::offRoad(pos()) > 8.0f) out.push_back(wayBack());
    for (size_t k = 0; k + 1 < way.size(); ++k) {
        int hin = way[k][2], hout = way[k + 1][2];
        glm::vec3 c = StreetGrid::junction(way[k][0], way[k][1]);
        glm::vec3 off = StreetGrid::rightOf(hin) * kOurLane;
        if (hout != hin) off += StreetGrid::rightOf(hout) * kOurLane;
        out.push_back(c + off);
    }
    return out;
}

// The foot of the perpendicular on one of the four streets round the block, the nearest
// one in clear sight first.
glm::vec3 ChaseDriver::wayBack() {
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
void ChaseDriver::replan() {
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
    lane_.set(std::move(best.line));
}

void ChaseDriver::drive(float steer, float throttle) {
    run_("axis Horizontal " + std::to_string(std::clamp(steer, -1.0f, 1.0f)));
    run_("axis Vertical " + std::to_string(std::clamp(throttle, -1.0f, 1.0f)));
    run_("wait " + std::to_string(kTickFrames));
}

// Throttle for a wanted speed: full on below it, brakes well above it, never the brake
// near a standstill (held there, it reverses).
float ChaseDriver::throttleFor(float want) {
    float v = forwardSpeed();
    if (v < want - 0.5f) return std::min(1.0f, 0.25f * (want - v) + 0.3f);
    if (v > want + 2.0f && v > 2.0f) return -1.0f;
    return 0.0f;
}

void ChaseDriver::tick() {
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
    takeHeldInFront(list);
    if (!alive(target_) && mode_ != Mode::Recover) mode_ = Mode::Travel;
    if (mode_ == Mode::Recover && recover(t)) return;
    if (mode_ == Mode::BackOff && backOff(t)) return;
    if (mode_ != Mode::Attack && alive(target_)) {
        // Close enough to go straight in: it stands, or comes at us in our sight.
        glm::vec3 to = target_.position();
        float d = flat(to, pos());
        bool standing = !target_.get<game::FlyingAi>()->enabled();
        if (d < kAttack && std::abs(bearing(to)) < 35.0f && (standing || d < 10.0f) &&
            clearLine(car_.position(), to))
            mode_ = Mode::Attack;
    }
    if (mode_ == Mode::Attack && attack(t)) return;
    travel(t);
}

// A thief held in its sensor right in front of us is the one to ram.
void ChaseDriver::takeHeldInFront(const std::vector<engine::Object>& list) {
    for (engine::Object o : list) {
        if (o == target_) continue;
        if (!o.get<game::FlyingAi>()->enabled() && flat(o.position(), pos()) < 12.0f &&
            std::abs(bearing(o.position())) < 40.0f) {
            target_ = o;
            mode_ = mode_ == Mode::BackOff ? Mode::BackOff : Mode::Attack;
        }
    }
}

// Backed into something (a wall behind, a thief that hopped behind us): out the other way,
// wheels the other way. False once it is over.
bool ChaseDriver::recover(double t) {
    if (t >= recoverUntil_) {
        mode_ = Mode::Travel;
        lane_.clear();
        return false;
    }
    if (speed() > 1.0f) sinceMoving_ = t;
    if (t - sinceMoving_ > 0.6) {
        recoverThrottle_ = -recoverThrottle_;
        recoverSteer_ = -recoverSteer_;
        sinceMoving_ = t;
    }
    drive(recoverSteer_, recoverThrottle_);
    return true;
}

// After a ram: part from the thief, nose towards it, until there is a run-up and the
// cooldown is out (false: in again now).
bool ChaseDriver::backOff(double t) {
    glm::vec3 to = target_.position();
    float d = flat(to, pos());
    bool cooled = t - lastRam_ >= kCooldown;
    bool held = !target_.get<game::FlyingAi>()->enabled();
    sinceMoving_ = t;  // backing off and waiting is not being stuck
    // Let go (it hopped out of its sensor's reach of us): no use backing off from it.
    if (!held && t - lastRam_ > 0.2) {
        mode_ = Mode::Travel;
        lane_.clear();
        drive(0.0f, throttleFor(0.0f));
        return true;
    }
    if (narrate_ && ticks_ % 15 == 0) {
        glm::vec3 r = to - pos();
        std::fprintf(narrate_, "  backoff t %.2f held %d rel (%.2f %.2f) head (%.2f %.2f)\n", now(),
                     held, r.x, r.z, heading().x, heading().z);
    }
    // Hopped away up the street in front of us and still held: straight in again, timed
    // to touch just as the cooldown ends (a touch before it only hops it on).
    float gap = d - kTouch;
    if (gap > 1.5f && heading().z > 0.9f && std::abs(bearing(to)) < 20.0f && t - lastRam_ < 3.0) {
        double left = kCooldown - (t - lastRam_);
        float v = std::max(0.0f, forwardSpeed());
        float eta = (std::sqrt(v * v + 2.0f * kPull * gap) - v) / kPull;
        if (eta >= left)
            drive(bearing(to) / 25.0f, 1.0f);
        else
            drive(bearing(to) / 25.0f, v > 1.0f ? -1.0f : 0.0f);
        return true;
    }
    if (d < kRunUp || flat(pos(), ramAt_) < kPartFrom) {
        // Back far enough to part from it (a ram on a corner parts at a greater distance
        // between centres), not so far as to leave its sensor.
        if (t - lastRam_ < 2.0) {
            drive(-bearing(to) / 20.0f, -1.0f);
            return true;
        }
    }
    if (!cooled) {
        float back = -forwardSpeed();
        drive(-bearing(to) / 20.0f, back > 0.5f ? 0.5f : 0.0f);
        return true;
    }
    mode_ = Mode::Attack;
    return false;
}

// Straight at it at a ramming pace (false: it is too far or too far round; travel on).
bool ChaseDriver::attack(double t) {
    glm::vec3 to = target_.position();
    float d = flat(to, pos());
    if (d > 2.0f * kAttack || std::abs(bearing(to)) > 70.0f) {
        mode_ = Mode::Travel;
        lane_.clear();
        return false;
    }
    drive(bearing(ramPoint()) / 25.0f, throttleFor(kRamPace));
    watchStuck(t, 1.0f);
    return true;
}

// Keeps the plan fresh and follows it, meeting the target as a ram wants it.
void ChaseDriver::travel(double t) {
    bool nearJunction = StreetGrid::junctionAt(pos(), 22.0f).has_value();
    if (lane_.path().size() < 2 || !alive(target_) || (t - planned_ > 1.0 && !nearJunction) ||
        t - planned_ > 4.0)
        replan();
    if (lane_.path().size() < 2) {
        drive(0.0f, throttleFor(0.0f));
        return;
    }
    auto [aim, allowed] = lane_.follow(pos(), speed(), topSpeed_);
    // Coming up the thief's lane towards it: slow to a ramming pace as it nears.
    glm::vec3 to = target_.position();
    float d = flat(to, pos());
    if (lane_.along() + 1 >= lane_.path().size() - 1 || d < 60.0f) {
        float gap = std::max(0.0f, d - 10.0f);
        allowed = std::min(allowed, std::sqrt(kRamPace * kRamPace + 2.0f * 5.0f * gap));
    }
    if (std::optional<glm::vec3> head = headOn(to, d)) {
        aim = *head;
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
    if (std::abs(angle) > 45.0f) allowed = std::min(allowed, kSharpPace);
    if (narrate_ && ticks_ % 15 == 0) {
        glm::vec3 p = pos();
        std::fprintf(narrate_,
                     "t %.1f car (%.0f %.0f) v %.1f thief (%.0f %.0f) d %.0f aim (%.0f %.0f) "
                     "angle %.0f allowed %.0f seg %zu/%zu\n",
                     now(), p.x, p.z, speed(), to.x, to.z, d, aim.x, aim.z, angle, allowed,
                     lane_.along(), lane_.path().size());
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

// Where to steer when the target comes at us down this street: into its lane in front of
// it, where it stops.
std::optional<glm::vec3> ChaseDriver::headOn(glm::vec3 to, float d) {
    glm::vec3 toUs = pos() - to;
    toUs.y = 0.0f;
    glm::vec3 its = target_.forward();
    its.y = 0.0f;
    if (d < 80.0f && d > 3.0f && glm::dot(glm::normalize(toUs), glm::normalize(its)) > 0.85f &&
        std::abs(bearing(to)) < 30.0f && clearLine(car_.position(), to))
        return to * glm::vec3(1, 0, 1) + sideOffset(target_.forward()) +
               glm::normalize(its) * (0.6f * d);
    return std::nullopt;
}

// A thief driving east or west hops sideways (+z) when touched: met nose to nose a little
// to that side, the chase car still overlaps its sensor after the hop, so it stays held.
glm::vec3 ChaseDriver::sideOffset(glm::vec3 f) {
    // One driving north hops into the chase car and drives through it: met corner to
    // corner, on our right, it hops past our side instead.
    if (f.z > 0.9f) return StreetGrid::rightOf(StreetGrid::headingOf(heading())) * kPastSide;
    if (std::abs(f.x) < 0.9f) return glm::vec3(0.0f);
    return glm::vec3(0.0f, 0.0f, kSideways);
}

// Where to steer for a ram: the thief's nose line, offset to the side it hops to.
glm::vec3 ChaseDriver::ramPoint() {
    glm::vec3 to = target_.position() * glm::vec3(1, 0, 1);
    glm::vec3 off = sideOffset(target_.forward());
    if (off == glm::vec3(0.0f)) return to;
    glm::vec3 f = target_.forward();
    f.y = 0.0f;
    f = glm::normalize(f);
    // Along its nose line, a few metres short of the car, so the car comes onto the line.
    float s = glm::dot(pos() - to - off, f);
    return to + off + f * std::max(0.0f, s - 4.0f);
}

// A traffic car ahead in our path that drives towards us: which way to step aside (+1 to
// the right), as it cannot stop for us.
std::optional<float> ChaseDriver::oncoming() {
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

void ChaseDriver::startRecover(double t, float steer, double seconds) {
    mode_ = Mode::Recover;
    recoverSteer_ = steer;
    recoverThrottle_ = -1.0f;
    recoverUntil_ = t + seconds;
    sinceMoving_ = t;
    ++recoveries_;
}

// Pushing against something without moving: back out for a moment, wheels the other way.
void ChaseDriver::watchStuck(double t, float slow) {
    if (speed() > slow + 0.5f) sinceMoving_ = t;
    if (t - sinceMoving_ > 1.2) {
        glm::vec3 aim = lane_.path().empty() ? target_.position() : lane_.path().back();
        startRecover(t, bearing(aim) > 0 ? -1.0f : 1.0f, 1.0);
    }
}

}  // namespace autoplay
