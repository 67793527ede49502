"""The twenty road-and-air levels: a route of checkpoint rings from the start marker through
the street grid and up between the towers, with coins along it, plus the goal tables and the
ambient flying traffic.

A route is walked junction to junction on the street grid. Road checkpoints stand across the
road at the middle of a block; sky checkpoints hang over the streets at 35 to 105 m, where a
car cannot reach them, each checked clear of every building. Coins follow the route: on the
driving lane on the road legs, along the flight path in the air.
"""

import math
import random

import city as C
from scene import box_collider, comp, inst, node, part, vec, yaw_towards

LEVELS = 20
START = (4.5, 0.1, -530.0)   # the start marker: northbound lane of the avenue
START_NODE = (C.AVENUE, 1)   # the first junction ahead of it
ROAD_RING = 12.0             # diameter of a ring across a 12 m road
AVENUE_RING = 21.0
SKY_RING = 18.0
SKY_MIN, SKY_MAX = 35.0, 105.0
COIN_Y = 1.1


def goal(level):
    return 3 + round(level * 9 / 19)


def sky_count(level):
    if level < 3:
        return 0
    return max(1, round(goal(level) * level / 38))


def coin_count(level):
    return 10 + round(level * 20 / 19)


def car_destroy(level):
    return 2 + round(level * 8 / 19)


def chase_destroy(level):
    return 1 + round(level * 12 / 19)


def node_pos(n):
    return (C.ROADS[n[0]], C.ROADS[n[1]])


def neighbours(n, flying):
    i, j = n
    out = []
    for di, dj in ((1, 0), (-1, 0), (0, 1), (0, -1)):
        a, b = i + di, j + dj
        if not (0 <= a <= C.N and 0 <= b <= C.N):
            continue
        if dj != 0 and min(j, b) == C.RIVER_ROW and i not in C.BRIDGES and not flying:
            continue
        out.append((a, b))
    return out


class Route:
    """One level's walk: junctions visited and the checkpoints placed on the way."""

    def __init__(self, town, level):
        self.town = town
        self.level = level
        self.rng = random.Random(1000 + level * 37)
        self.path = [START_NODE]
        self.heading = (0, 1)
        self.used = {((C.AVENUE, 0), START_NODE)}
        self.checkpoints = []   # (kind, position, yaw, diameter)
        self.points = [(START[0], COIN_Y, START[2] + 20, "road")]  # the flight of the coins

    def step(self, flying, straight=0.55, prefer_centre=0.0):
        cur = self.path[-1]
        prev = self.path[-2] if len(self.path) > 1 else (C.AVENUE, 0)
        options = [n for n in neighbours(cur, flying) if n != prev]
        fresh = [n for n in options if (cur, n) not in self.used and (n, cur) not in self.used]
        if fresh:
            options = fresh

        def weight(n):
            d = (n[0] - cur[0], n[1] - cur[1])
            w = straight * 3 if d == self.heading else 1.0
            if prefer_centre:
                # Lean towards downtown, where the towers are.
                before = abs(cur[0] - 4.5) + abs(cur[1] - 4.5)
                after = abs(n[0] - 4.5) + abs(n[1] - 4.5)
                if after < before:
                    w *= 1 + prefer_centre
            # Keep clear of the outermost ring road, where the city edge lies.
            if n[0] in (0, C.N) or n[1] in (0, C.N):
                w *= 0.3
            return w

        ws = [weight(n) for n in options]
        r = self.rng.uniform(0, sum(ws))
        for n, w in zip(options, ws):
            r -= w
            if r <= 0:
                break
        self.used.add((cur, n))
        self.heading = (n[0] - cur[0], n[1] - cur[1])
        self.path.append(n)
        return cur, n

    def lane(self, a, b, t):
        """A point on the right-hand lane of segment a -> b, t along it."""
        (ax, az), (bx, bz) = node_pos(a), node_pos(b)
        dx, dz = bx - ax, bz - az
        length = math.hypot(dx, dz)
        ux, uz = dx / length, dz / length
        avenue = a[0] == b[0] == C.AVENUE
        off = 4.5 if avenue else 3.0
        return (ax + dx * t + uz * off, az + dz * t - ux * off)

    def road_checkpoint(self, a, b):
        (ax, az), (bx, bz) = node_pos(a), node_pos(b)
        x, z = (ax + bx) / 2, (az + bz) / 2
        avenue = a[0] == b[0] == C.AVENUE
        d = AVENUE_RING if avenue else ROAD_RING
        yaw = yaw_towards(bx - ax, bz - az)
        self.checkpoints.append(("road", (x, d / 2, z), yaw, d))

    def sky_checkpoint(self, a, b, at_junction):
        (ax, az), (bx, bz) = node_pos(a), node_pos(b)
        if at_junction:
            x, z = bx, bz
        else:
            x, z = (ax + bx) / 2, (az + bz) / 2
        yaw = yaw_towards(bx - ax, bz - az)
        heights = [h for h in range(int(SKY_MIN), int(SKY_MAX) + 1, 10)]
        self.rng.shuffle(heights)
        # Between the towers where they stand, above the roofs elsewhere.
        around = self.town.local_height(x, z, 50)
        if around > SKY_MIN + 25:
            heights.sort(key=lambda h: (h > around - 15, self.rng.random()))
        else:
            heights.sort(key=lambda h: (h < around + 25, self.rng.random()))
        for h in heights:
            c = (x, h, z)
            if self.town.ring_clear(c, yaw, SKY_RING / 2, 3.0):
                self.checkpoints.append(("sky", c, yaw, SKY_RING))
                # The flight path passes through the ring.
                k = min(range(len(self.points)), key=lambda k: (self.points[k][0] - x) ** 2 + (self.points[k][2] - z) ** 2)
                px, _, pz, kind = self.points[k]
                self.points[k] = (px, h, pz, kind)
                return True
        return False

    def plan(self):
        level = self.level
        g = goal(level)
        a = sky_count(level)
        r = g - a
        legs = 0 if a == 0 else (1 if a < 4 else 2)
        sky = [a] if legs == 1 else ([a - a // 2, a // 2] if legs == 2 else [])
        road = [r]
        if legs == 1:
            road = [r - r // 2, r // 2]
        elif legs == 2:
            road = [r - 2 * (r // 3), r // 3, r // 3]
        seq = []
        for k, n in enumerate(road):
            seq += ["road"] * n
            if k < len(sky):
                seq += ["sky"] * sky[k]
        # Road spacing (blocks between checkpoints) grows with the level.
        road_gap = 1 if level < 2 else (2 if level < 9 else (3 if level < 15 else 4))
        sky_gap = 2 if level < 12 else 3
        straight = 1.0 if level == 0 else 0.55
        flying = False
        for idx, kind in enumerate(seq):
            if kind == "road":
                gap = road_gap
                if flying:
                    gap = max(road_gap, 2)  # room to come down and convert back
                flying = False
                for k in range(gap):
                    a_, b_ = self.step(False, straight=(1e6 if level == 0 else straight))
                    self.add_points(a_, b_, "road")
                self.road_checkpoint(a_, b_)
            else:
                first = not flying
                flying = True
                gap = sky_gap if not first else max(sky_gap, 2)
                placed = False
                tries = 0
                while not placed:
                    a_, b_ = self.step(True, straight=straight, prefer_centre=6.0)
                    gap -= 1
                    self.add_points(a_, b_, "sky")
                    if gap <= 0:
                        placed = self.sky_checkpoint(a_, b_, at_junction=(tries % 2 == 1))
                        tries += 1
        return self

    def add_points(self, a, b, kind):
        for t in (0.25, 0.5, 0.75, 1.0):
            x, z = self.lane(a, b, t)
            self.points.append((x, None, z, kind))

    # ------------------------------------------------------------ coins

    def coin_positions(self, count):
        """Evenly along the route: road legs on the lane, sky legs on the line between rings."""
        # Heights along the route: road points stay low; sky points follow the rings.
        cps = [c for c in self.checkpoints]
        # Road points lie on the lane and sky rings fix the height where the route passes
        # them; in between, the flight path climbs and descends evenly.
        ys = [COIN_Y if kind == "road" else y for (x, y, z, kind) in self.points]
        dist = [0.0]
        for p, q in zip(self.points, self.points[1:]):
            dist.append(dist[-1] + math.hypot(q[0] - p[0], q[2] - p[2]))
        known = [k for k, y in enumerate(ys) if y is not None]
        for k, y in enumerate(ys):
            if y is not None:
                continue
            before = max((a for a in known if a < k), default=None)
            after = min((a for a in known if a > k), default=None)
            if after is None:
                ys[k] = ys[before]
            else:
                t = (dist[k] - dist[before]) / max(1e-6, dist[after] - dist[before])
                ys[k] = ys[before] + (ys[after] - ys[before]) * t
        pts = [(x, ys[k], z, kind) for k, (x, _, z, kind) in enumerate(self.points)]
        # Fine samples along the polyline.
        samples = []
        for (p, q) in zip(pts, pts[1:]):
            length = math.dist((p[0], p[1], p[2]), (q[0], q[1], q[2]))
            n = max(1, int(length / 4))
            for k in range(n):
                t = k / n
                samples.append((p[0] + (q[0] - p[0]) * t, p[1] + (q[1] - p[1]) * t,
                                p[2] + (q[2] - p[2]) * t, q[3]))
        # Only as far as the last checkpoint.
        last = cps[-1][1]
        far = min(range(len(samples)), key=lambda k: (samples[k][0] - last[0]) ** 2 + (samples[k][2] - last[2]) ** 2
                  + (samples[k][1] - last[1]) ** 2)
        samples = samples[:far]

        def ok(s):
            x, y, z, kind = s
            for c in cps:
                if math.dist((x, y, z), c[1]) < c[3] / 2 + 6:
                    return False
            if kind == "road" or y < 6:
                if not self.town.on_road(x, z):
                    return False
            if math.hypot(x - START[0], z - START[2]) < 30:
                return False
            return self.town.clear_of_solids(x, y, z, 2.5)

        good = [s for s in samples if ok(s)]
        if len(good) < count:
            raise RuntimeError("level %d: only %d coin places for %d coins" % (self.level, len(good), count))
        chosen = [good[int((k + 0.5) * len(good) / count)] for k in range(count)]
        return [(x, y, z) for (x, y, z, _) in chosen]


def plan_all(town):
    return [Route(town, level).plan() for level in range(LEVELS)]


def level_group(route):
    kids = []
    for k, (kind, pos, yaw, d) in enumerate(route.checkpoints):
        tpl = "Checkpoint" if kind == "road" else "CheckpointSky"
        size = ROAD_RING if kind == "road" else SKY_RING
        s = d / size
        kids.append(inst(tpl, name="Checkpoint%d" % k, pos=pos, rot=(0, yaw, 0),
                         scale=(s, s, s) if abs(s - 1) > 1e-6 else None))
    for k, p in enumerate(route.coin_positions(coin_count(route.level))):
        sky = p[1] > 6
        kids.append(inst("CoinSky" if sky else "Coin", name="Coin%d" % k, pos=p))
    return node("Level_%02d" % route.level, id="level%d" % route.level, active=False, children=kids)


# ------------------------------------------------------------------ templates


def templates():
    amber = (1.0, 0.72, 0.18)
    cyan = (0.3, 0.85, 1.0)
    gold = (1.0, 0.78, 0.2)

    def ring(name, diameter, rgb, beacon):
        r = diameter / 2
        kids = [
            part("Ring", "ring", rgb, (0, 0, 0), (diameter, diameter, diameter * 0.35), alpha=0.75,
                 emission=rgb, strength=1.6, pulse=1.0),
            part("Halo", "ring", rgb, (0, 0, 0), (diameter * 0.86, diameter * 0.86, diameter * 0.1), alpha=0.3,
                 emission=rgb, strength=0.8, pulse=1.0, phase=0.5),
        ]
        if beacon:
            kids.append(part("Beacon", "cylinder", rgb, (0, r + 30, 0), (0.8, 60, 0.8), alpha=0.3,
                             emission=rgb, strength=1.2, pulse=1.0))
        comps = [
            box_collider(size=(diameter, diameter, 4 if beacon else 6), trigger=True),
            comp("checkpointPos", {"partcleGlow": "CheckpointGlow"}),
            comp("MinimapMarker", {"sprite": "checkpoint", "colour": list(vec(*rgb)) + [1], "size": 40}),
        ]
        return node(name, tag="checkpoint", comps=comps, children=kids)

    def coin(name, scale):
        return node(name, tag="coin", scale=(scale, scale, scale), comps=[
            comp("SphereCollider", {"isTrigger": True, "radius": 1.4}),
            comp("coinsrotation")], children=[
            part("Face", "cylinder", gold, (0, 0, 0), (1.3, 0.16, 1.3), rot=(90, 0, 0),
                 emission=gold, strength=0.5),
            part("Rim", "ring", (0.95, 0.65, 0.12), (0, 0, 0), (1.4, 1.4, 0.9), emission=gold, strength=0.3),
        ])

    glow = node("CheckpointGlow", comps=[comp("ParticleEffect", {"effect": "glow", "loop": True})])
    return {
        "Checkpoint": ring("Checkpoint", ROAD_RING, amber, True),
        "CheckpointSky": ring("CheckpointSky", SKY_RING, cyan, False),
        "CheckpointGlow": glow,
        "Coin": coin("Coin", 1.0),
        "CoinSky": coin("CoinSky", 1.8),
    }


# ------------------------------------------------------------------ the sky above the city


def orbit(name, centre, radius, height, period, craft, clockwise=False, phase=0.0):
    """A pivot turning once a period with the craft out at `radius`, facing along its path."""
    sign = -1 if clockwise else 1
    times = [period * k / 4 for k in range(5)]
    rots = [(0, phase + sign * 90 * k, 0) for k in range(5)]
    craft["position"] = vec(radius, 0, 0)
    craft["rotation"] = vec(0, 180 if not clockwise else 0, 0)
    return node(name, pos=(centre[0], height, centre[1]), rot=(0, phase, 0),
                comps=[comp("KeyframeAnimation", {"loop": True, "duration": period, "tracks": [
                    {"target": "", "times": [round(t, 3) for t in times], "rotation": [vec(*r) for r in rots]}]})],
                children=[craft])


def blimp():
    body = (0.88, 0.88, 0.85)
    return node("Blimp", children=[
        part("Envelope", "sphere", body, (0, 0, 0), (11, 11, 38)),
        part("Band", "cylinder", (0.15, 0.35, 0.65), (0, 0, 2), (11.2, 3, 11.2), rot=(90, 0, 0),
             emission=(0.4, 0.6, 1), strength=0.6, pulse=0.25),
        part("Gondola", "box", (0.3, 0.32, 0.35), (0, -6.2, 2), (2.6, 2, 7)),
        part("FinV", "box", (0.15, 0.35, 0.65), (0, 4, -16), (0.4, 6, 5)),
        part("FinH", "box", (0.15, 0.35, 0.65), (0, 0, -16), (12, 0.4, 5)),
        part("NavRed", "sphere", (1, 0.2, 0.15), (-5.6, 0, 0), (0.8, 0.8, 0.8), emission=(1, 0.1, 0.1), strength=3,
             pulse=1),
        part("NavGreen", "sphere", (0.2, 1, 0.3), (5.6, 0, 0), (0.8, 0.8, 0.8), emission=(0.1, 1, 0.2), strength=3,
             pulse=1),
    ])


def plane(rgb):
    return node("LightPlane", children=[
        part("Fuselage", "box", rgb, (0, 0, 0), (1.3, 1.3, 8)),
        part("Nose", "cone", rgb, (0, 0, 4.6), (1.3, 1.4, 1.3), rot=(90, 0, 0)),
        part("Wing", "box", (0.9, 0.9, 0.92), (0, 0.5, 0.8), (11, 0.18, 1.8)),
        part("Tail", "box", (0.9, 0.9, 0.92), (0, 0.2, -3.6), (3.6, 0.15, 1)),
        part("Rudder", "box", rgb, (0, 1.0, -3.6), (0.15, 1.8, 1.1)),
        node("Prop", pos=(0, 0, 5.3), comps=[comp("RotorSpinner", {"speed": 1800, "axis": 2})], children=[
            part("Blade", "box", (0.2, 0.2, 0.2), (0, 0, 0), (2.4, 0.15, 0.1))]),
        part("Strobe", "sphere", (1, 1, 1), (0, 0.9, -3.2), (0.3, 0.3, 0.3), emission=(1, 1, 1), strength=4,
             pulse=1.5),
    ])


def news_heli():
    return node("NewsHeli", children=[
        part("Cabin", "sphere", (0.95, 0.6, 0.1), (0, 0, 0), (2.6, 2.4, 4)),
        part("Boom", "box", (0.95, 0.6, 0.1), (0, 0.3, -3.6), (0.4, 0.4, 4)),
        part("TailRotor", "box", (0.2, 0.2, 0.2), (0.3, 0.6, -5.5), (0.1, 1.8, 0.2)),
        part("Skids", "box", (0.25, 0.25, 0.27), (0, -1.4, 0), (2, 0.15, 3.4)),
        node("Rotor", pos=(0, 1.5, 0), comps=[comp("RotorSpinner", {"speed": 1400})], children=[
            part("Blade", "box", (0.2, 0.2, 0.22), (0, 0, 0), (9, 0.08, 0.35)),
            part("Blade", "box", (0.2, 0.2, 0.22), (0, 0, 0), (0.35, 0.08, 9))]),
        part("Nav", "sphere", (1, 0.2, 0.15), (0, -1.2, 1.5), (0.3, 0.3, 0.3), emission=(1, 0.1, 0.1), strength=3,
             pulse=1.2),
    ])


def drone(name, at, bob):
    body = node("Drone", children=[
        part("Frame", "box", (0.15, 0.15, 0.17), (0, 0, 0), (1.2, 0.3, 1.2)),
        part("ArmA", "box", (0.15, 0.15, 0.17), (0, 0, 0), (2.2, 0.1, 0.15), rot=(0, 45, 0)),
        part("ArmB", "box", (0.15, 0.15, 0.17), (0, 0, 0), (2.2, 0.1, 0.15), rot=(0, -45, 0)),
        part("Eye", "sphere", (1, 0.2, 0.1), (0, -0.15, 0.5), (0.3, 0.3, 0.3), emission=(1, 0.15, 0.1), strength=3,
             pulse=2),
    ])
    x, y, z = at
    keys = [(x, y, z), (x, y + bob, z + 6), (x, y, z + 12), (x, y - bob * 0.5, z + 6), (x, y, z)]
    return node(name, pos=at, comps=[comp("KeyframeAnimation", {"loop": True, "duration": 12, "tracks": [
        {"target": "", "times": [0, 3, 6, 9, 12], "position": [vec(*k) for k in keys]}]})],
                children=[body])


def birds(centre, height):
    flock = []
    rng = random.Random(99)
    for k in range(7):
        flock.append(node("Bird", pos=(rng.uniform(-6, 6), rng.uniform(-2, 2), rng.uniform(-6, 6)), children=[
            part("WingA", "box", (0.2, 0.2, 0.22), (-0.45, 0, 0), (0.9, 0.05, 0.3), rot=(0, 0, 15)),
            part("WingB", "box", (0.2, 0.2, 0.22), (0.45, 0, 0), (0.9, 0.05, 0.3), rot=(0, 0, -15))]))
    return orbit("Birds", centre, 60, height, 40, node("Flock", children=flock))


def aero_ai(town):
    kids = [
        orbit("BlimpOrbit", (0, 0), 380, 190, 300, blimp()),
        orbit("PlaneOrbitA", (60, -40), 520, 240, 70, plane((0.85, 0.2, 0.15))),
        orbit("PlaneOrbitB", (-80, 120), 470, 210, 62, plane((0.2, 0.45, 0.8)), clockwise=True, phase=140),
        orbit("NewsHeliOrbit", (20, -60), 110, 185, 36, news_heli(), phase=60),
        drone("DroneA", (-150, 62, 40), 3),
        drone("DroneB", (180, 75, -150), 4),
        birds((-450, 470), 45),
        # A searchlight turning on the tallest roof.
        node("Searchlight", pos=town.tallest_roof(), comps=[comp("autorotate")], children=[
            part("Beam", "cylinder", (1, 0.95, 0.75), (0, 0, 18), (1.6, 36, 1.6), rot=(60, 0, 0), alpha=0.2,
                 emission=(1, 0.95, 0.7), strength=1.2)]),
    ]
    return node("AeroTraffic", id="aeroAi", active=False, children=kids)
