"""The helicopter mode: for each of the eight vehicles the helicopter (the car's body on skids
with a rotor mast out of the roof and a tail boom), the two transformations between car and
helicopter, the missile, the flying opponents and the twenty helicopter levels.

The helicopter's origin is on the ground under the middle of the body, like the car's, so the
swaps line up. Flight tuning (engine slider 0..ENGINE_MAX, lift fading to 0 at
EFFECTIVE_HEIGHT): full engine climbs from the street to a 30 m roof in about 2.5 s and levels
off near 140 m; a slider left alone holds the helicopter at the height where the lift that
remains balances its weight (about 50 m at 620), so it hovers hands-off.

Opponents: two more than the level's goal, slow loops over the low southern districts in the
first levels, more and more of them weaving round the downtown blocks between the towers
later, 40 m up at first and up to 120 m by the last level.
"""

import math
import random

from scene import box_collider, comp, inst, node, part, target_mark, vec, yaw_towards
import city as C
import vehicles as V

ENGINE_MAX = 1200.0
EFFECTIVE_HEIGHT = 240.0
TRIM = V.TRIM
ROTOR_GREY = (0.16, 0.17, 0.19)
ENEMY_BODY = (0.22, 0.23, 0.2)
ENEMY_ACCENT = (0.75, 0.12, 0.08)


# ------------------------------------------------------------------ the player's helicopter


def mast_height(s):
    return s["yt"] + 0.75


def heli_parts(s, shown):
    """Skids, rotor mast and rotor, tail boom with fin and tail rotor; `shown` False gives the
    folded pose the car-to-helicopter animation starts from (all but invisible)."""
    L, W, yc, yt = s["L"], s["W"], s["yc"], s["yt"]
    hide = (0.02, 0.02, 0.02)
    full = (1, 1, 1)
    skid_x = W / 2 - 0.15
    skids = node("Skids", scale=full if shown else (1, 0.02, 1), children=[
        part("SkidL", "box", TRIM, (-skid_x, 0.06, 0), (0.12, 0.12, L * 0.8)),
        part("SkidR", "box", TRIM, (skid_x, 0.06, 0), (0.12, 0.12, L * 0.8)),
        part("StrutLF", "box", TRIM, (-skid_x, 0.3, L * 0.22), (0.1, 0.5, 0.1)),
        part("StrutLR", "box", TRIM, (-skid_x, 0.3, -L * 0.22), (0.1, 0.5, 0.1)),
        part("StrutRF", "box", TRIM, (skid_x, 0.3, L * 0.22), (0.1, 0.5, 0.1)),
        part("StrutRR", "box", TRIM, (skid_x, 0.3, -L * 0.22), (0.1, 0.5, 0.1)),
    ])
    mh = mast_height(s)
    mast = node("Mast", pos=(0, yt - 0.05, 0), scale=full if shown else (1, 0.02, 1), children=[
        part("Shaft", "cylinder", TRIM, (0, (mh - yt) / 2, 0), (0.22, mh - yt + 0.1, 0.22)),
    ])
    span = max(8.0, L * 1.75)
    rotor = node("Rotor", pos=(0, mh, 0), scale=full if shown else hide, children=[
        part("Hub", "cylinder", TRIM, (0, 0, 0), (0.5, 0.16, 0.5)),
        part("BladeA", "box", ROTOR_GREY, (0, 0.05, 0), (span, 0.06, 0.32)),
        part("BladeB", "box", ROTOR_GREY, (0, 0.05, 0), (0.32, 0.06, span)),
        part("Tip", "box", s["accent"], (span / 2 - 0.3, 0.06, 0), (0.6, 0.07, 0.33)),
        part("Tip", "box", s["accent"], (-span / 2 + 0.3, 0.06, 0), (0.6, 0.07, 0.33)),
    ])
    boom_len = L * 0.75
    tail = node("Boom", pos=(0, yc + 0.1, -L / 2 + 0.1), scale=full if shown else (1, 1, 0.02), children=[
        part("Tube", "box", s["body"], (0, 0, -boom_len / 2), (0.36, 0.36, boom_len)),
        part("Stripe", "box", s["accent"], (0, 0.19, -boom_len / 2), (0.2, 0.04, boom_len * 0.9)),
        part("Fin", "wedge", s["accent"], (0, 0.45, -boom_len + 0.2), (0.1, 0.9, 0.8), rot=(0, 180, 0)),
        part("Stabiliser", "box", s["body"], (0, 0.05, -boom_len + 0.4), (1.6, 0.07, 0.45)),
        node("TailRotor", pos=(0.24, 0.45, -boom_len + 0.2),
             comps=[comp("RotorSpinner", {"speed": 1500, "axis": 0})] if shown else None, children=[
                 part("Blade", "box", ROTOR_GREY, (0, 0, 0), (0.05, 1.4, 0.16)),
                 part("Blade", "box", ROTOR_GREY, (0, 0, 0), (0.05, 0.16, 1.4))]),
        part("Beacon", "sphere", V.RED_LIGHT, (0, 0.95, -boom_len + 0.1), (0.16, 0.16, 0.16),
             emission=V.RED_LIGHT, strength=3, pulse=1.2),
    ])
    return {"Skids": skids, "Mast": mast, "Rotor": rotor, "Boom": tail}


def lifted_body(s):
    """The car body raised onto the skids (the helicopter has no wheels)."""
    return node("Body", pos=(0, 0.12, 0), children=V.body_parts(s))


def take_off_canvas():
    """The hand-back button of a helicopter landed at a zone: it runs ControlActive on its
    own helicopter (and only points the camera at the flight view while flying)."""
    rect = comp("RectTransform", {"anchorMin": [1, 0], "anchorMax": [1, 0], "pivot": [1, 0],
                                  "position": [-60, 700], "size": [260, 110]})
    return node("TakeOffCanvas", id="takeOff", comps=[comp("Canvas", {"sortOrder": 2})], children=[
        node("TakeOff", comps=[rect, comp("Image", {"sprite": "button", "colour": [0.1, 0.5, 0.25, 0.9]}),
                               comp("Button", {"onClick": [{"object": "heliRoot", "script": "HelicopterController",
                                                            "op": "ControlActive"}], "key": "G"})],
             children=[node("Label", comps=[
                 comp("RectTransform", {"anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]}),
                 comp("Text", {"text": "TAKE OFF", "fontSize": 40, "bold": True, "outline": True,
                               "colour": [1, 1, 1, 1]})])]),
    ])


def helicopter(v):
    s = V.SPECS[v]
    L, W, yt = s["L"], s["W"], s["yt"]
    hp = heli_parts(s, True)
    hp["Rotor"]["id"] = "rotor"
    hp["Rotor"]["components"] = [comp("RotorSpinner", {"speed": 120, "axis": 1})]
    top = yt + 0.25
    children = [
        lifted_body(s),
        hp["Skids"], hp["Mast"], hp["Rotor"], hp["Boom"],
        node("RotorDust", id="dust", active=False, comps=[
            comp("ParticleEffect", {"effect": "dust", "loop": True})]),
        # Follow-camera targets: the flight view, and the raised view at a parking zone.
        node("camTargetheli", id="camTargetheli", pos=(0, 2, 0)),
        node("ParkingView", id="camParking", pos=(0, 14, 12)),
        node("flyheliPos", id="flyheliPos"),
        # Launch points under the stub pylons, clear of the body.
        node("AimPoint1", id="aim1", pos=(-W / 2 - 0.9, 0.7, L * 0.2)),
        node("AimPoint2", id="aim2", pos=(W / 2 + 0.9, 0.7, L * 0.2)),
        part("PylonL", "box", TRIM, (-W / 2 - 0.45, 0.9, L * 0.15), (0.9, 0.08, 0.5)),
        part("PylonR", "box", TRIM, (W / 2 + 0.45, 0.9, L * 0.15), (0.9, 0.08, 0.5)),
        # The front checker: a long box ahead of the nose. Its own kinematic body keeps its
        # entries away from the helicopter's trigger handling.
        node("FrontChecker", id="front", pos=(0, 1, 8 + 80), comps=[
            comp("RigidBody", {"isKinematic": True, "useGravity": False}),
            box_collider(size=(60, 40, 160), trigger=True),
            comp("frontcheckCar")]),
        stars_node("stars1"),
        stars_node("stars2"),
        take_off_canvas(),
    ]
    fields = {
        "HeliParticale": "dust", "HelicamePostion1": "camTargetheli", "HelicamePostion2": "camParking",
        "HelicopterModel": "heliRoot", "MainRotorController": "rotor", "TakeOffButton": "takeOff",
        "TurnForce": 5, "ForwardForce": 10, "ForwardTiltForce": 20, "TurnTiltForce": 30,
        "EffectiveHeight": EFFECTIVE_HEIGHT, "turnTiltForcePercent": 1.5,
        "Look_heigh": 0.6, "Look_Lenght": 9, "downforce": 1,
    }
    comps = [
        comp("RigidBody", {"mass": round(s["mass"] * 0.8), "drag": 0.5, "angularDrag": 3.0,
                           "sleepAllowed": False}),
        box_collider(size=(W, top, L), center=(0, top / 2, 0)),
        comp("HelicopterController", fields),
        comp("Pickup", V.pickup_fields()),
        comp("distancecheckingAi", {"aimpoint1": "aim1", "aimpoint2": "aim2", "missle": "Missile",
                                    "frontObj": "front"}),
        comp("AudioSource", {"clip": "rotor", "loop": True, "volume": 1.0}),
        comp("levelFailed"),
        comp("Mode2Fail"),
    ]
    return node("Heli%d" % v, id="heliRoot", tag="Roadcar", comps=comps, children=children)


def stars_node(id_):
    return node("Stars", id=id_, active=False, pos=(0, 1.5, 0),
                comps=[comp("ParticleEffect", {"effect": "stars", "duration": 0.6})])


def _track(target, times, **keys):
    t = {"target": target, "times": [round(x, 3) for x in times]}
    for k, vs in keys.items():
        t[k] = [[round(float(c), 3) for c in v] for v in vs]
    return t


def conversion(v, to_heli):
    """Car to helicopter (1.5 s: the wheels tuck away, skids drop, the mast rises out of the
    roof, the blades unfold, the boom slides out) or back (2 s, the reverse)."""
    s = V.SPECS[v]
    road = V.wheel_points(s)
    hide = (0.02, 0.02, 0.02)
    full = (1, 1, 1)
    tracks = []
    duration = 1.5 if to_heli else 2.0

    def span(a, b, from_, to):
        """Keys holding `from_` until a, reaching `to` at b (times for the car-to-helicopter
        order; the way back plays them mirrored over its own length)."""
        if to_heli:
            return [0, a, b], [from_, from_, to]
        k = duration / 1.5
        return [0, duration - b * k, duration - a * k], [to, to, from_]

    for i, name in enumerate(V.WHEEL_NAMES):
        times, scales = span(0.05 + 0.05 * i, 0.45 + 0.05 * i, full, hide)
        tracks.append(_track(name, times, scale=scales))
    t, sc = span(0.2, 0.6, (1, 0.02, 1), full)
    tracks.append(_track("Skids", t, scale=sc))
    t, sc = span(0.1, 0.6, (0, 0, 0), (0, 0.12, 0))
    tracks.append(_track("Body", t, position=sc))
    t, sc = span(0.35, 0.85, (1, 0.02, 1), full)
    tracks.append(_track("Mast", t, scale=sc))
    t, sc = span(0.8, 1.4, hide, full)
    tracks.append(_track("Rotor", t, scale=sc))
    t, sc = span(0.5, 1.1, (1, 1, 0.02), full)
    tracks.append(_track("Boom", t, scale=sc))

    hp = heli_parts(s, not to_heli)
    hp["Rotor"]["components"] = [comp("RotorSpinner", {"speed": 300 if to_heli else 240})]
    kids = [node("Body", pos=(0, 0 if to_heli else 0.12, 0), children=V.body_parts(s))]
    for i, name in enumerate(V.WHEEL_NAMES):
        w = V.wheel(name, road[i], s["r"])
        if not to_heli:
            w["scale"] = vec(*hide)
        kids.append(w)
    kids += [hp["Skids"], hp["Mast"], hp["Rotor"], hp["Boom"]]
    anim = comp("KeyframeAnimation", {"duration": duration, "tracks": tracks})
    name = ("ToHeli" if to_heli else "HeliToCar") + str(v)
    return node(name, comps=[anim, comp("AudioSource", {"clip": "rotor", "volume": 0.35, "loop": True})],
                children=kids)


# ------------------------------------------------------------------ the missile


def missile():
    """Root with the mover and the smoke trail; child 0 the striking warhead (tagged
    "missle", a body and a collider); child 1 the lock-on flare of the first guided missile."""
    return node("Missile", comps=[
        comp("movetowardEnemy", {"speed": 75, "speed2": 1.6}),
        comp("ParticleEffect", {"effect": "smoke", "loop": True}),
        comp("AudioSource", {"clip": "missile", "volume": 0.8}),
    ], children=[
        node("Warhead", tag="missle", comps=[
            comp("RigidBody", {"mass": 8, "useGravity": False, "drag": 0, "angularDrag": 0}),
            box_collider(size=(0.7, 0.7, 2.6)),
        ], children=[
            part("Tube", "cylinder", (0.9, 0.9, 0.92), (0, 0, 0), (0.42, 2.2, 0.42), rot=(90, 0, 0)),
            part("Nose", "cone", (0.9, 0.15, 0.1), (0, 0, 1.35), (0.42, 0.55, 0.42), rot=(90, 0, 0)),
            part("FinA", "box", (0.3, 0.3, 0.32), (0, 0, -0.9), (1.1, 0.05, 0.45)),
            part("FinB", "box", (0.3, 0.3, 0.32), (0, 0, -0.9), (0.05, 1.1, 0.45)),
            part("Flame", "cone", (1, 0.75, 0.3), (0, 0, -1.45), (0.4, 0.8, 0.4), rot=(-90, 0, 0),
                 emission=(1, 0.6, 0.2), strength=5, pulse=8),
            part("Glow", "sphere", (1, 0.7, 0.3), (0, 0, -1.3), (0.8, 0.8, 0.8), alpha=0.5,
                 emission=(1, 0.55, 0.15), strength=4, pulse=5),
        ]),
        node("LockFlare", active=False, children=[
            part("Glow", "sphere", (1, 0.1, 0.05), (0, 0, 0), (1.6, 1.6, 1.6), alpha=0.6,
                 emission=(1, 0.1, 0.05), strength=6, pulse=6),
        ]),
    ])


# ------------------------------------------------------------------ flying opponents


ENEMY_MARK = (1.0, 0.3, 0.22)


def opponent(name, waypoints_id, speed, turn, rng):
    """Root with FlyingAi and bodymesh; child 0 the hull tagged "aiheli" (what the front
    checker sees, and what a missile strikes); spinning rotors; stub wings; the explosion."""
    body = (ENEMY_BODY[0] + rng.uniform(-0.03, 0.03), ENEMY_BODY[1], ENEMY_BODY[2])
    rotor = node("MainRotor", pos=(0, 1.9, 0), comps=[
        comp("AutoMoveAndRotate", {"rotateDegreesPerSecond": {"value": [0, 900, 0]}})], children=[
        part("Blade", "box", ROTOR_GREY, (0, 0, 0), (10, 0.08, 0.4)),
        part("Blade", "box", ROTOR_GREY, (0, 0, 0), (0.4, 0.08, 10))])
    tail_rotor = node("TailRotor", pos=(0.35, 0.7, -6.4), comps=[
        comp("AutoMoveAndRotate", {"rotateDegreesPerSecond": {"value": [1500, 0, 0]}})], children=[
        part("Blade", "box", ROTOR_GREY, (0, 0, 0), (0.06, 1.8, 0.2)),
        part("Blade", "box", ROTOR_GREY, (0, 0, 0), (0.06, 0.2, 1.8))])
    cabin = part("Cabin", "sphere", body, (0, 0, 0.4), (2.8, 2.8, 5.2))
    cabin["id"] = name + "Cabin"
    hull = node("Hull", tag="aiheli", comps=[box_collider(size=(3.4, 3.4, 9), center=(0, 0.2, -1.2))], children=[
        cabin,
        part("Canopy", "sphere", (0.85, 0.55, 0.15), (0, 0.35, 1.9), (1.7, 1.3, 2.0), alpha=0.9,
             emission=(1, 0.55, 0.1), strength=0.5),
        part("SkidL", "box", TRIM, (-1.1, -1.6, 0.2), (0.12, 0.12, 3.8)),
        part("SkidR", "box", TRIM, (1.1, -1.6, 0.2), (0.12, 0.12, 3.8)),
        part("Beacon", "sphere", ENEMY_ACCENT, (0, 1.45, -0.6), (0.35, 0.35, 0.35),
             emission=(1, 0.1, 0.05), strength=4, pulse=1.6),
    ])
    # Everything that burns with the cabin: stub wings, pods, the boom and its fin.
    wings = node("Wings", id=name + "Wings", children=[
        part("Boom", "box", body, (0, 0.45, -3.8), (0.5, 0.6, 5.2)),
        part("Fin", "box", ENEMY_ACCENT, (0, 1.1, -6.2), (0.12, 1.5, 1.0)),
        part("WingL", "box", ENEMY_ACCENT, (-1.9, -0.2, 0.3), (1.6, 0.12, 0.9)),
        part("WingR", "box", ENEMY_ACCENT, (1.9, -0.2, 0.3), (1.6, 0.12, 0.9)),
        part("PodL", "cylinder", TRIM, (-2.4, -0.45, 0.3), (0.35, 1.4, 0.35), rot=(90, 0, 0)),
        part("PodR", "cylinder", TRIM, (2.4, -0.45, 0.3), (0.35, 1.4, 0.35), rot=(90, 0, 0)),
    ])
    # The strike: a white flash, the fireball burst turning to smoke, then the wreck burns
    # and smokes all the way down (the particles stay where they were shed, a trail).
    explosion = node("Explosion", id=name + "Explosion", active=False, comps=[
        comp("ParticleEffect", {"effect": "explosion", "duration": 1.0, "colour": [1, 1, 1, 1]})],
        children=[
            node("Flash", comps=[comp("ParticleEffect", {"effect": "flash", "duration": 0.05})]),
            node("Fire", comps=[comp("ParticleEffect", {"effect": "wreckfire", "loop": True})]),
            node("Smoke", comps=[comp("ParticleEffect", {"effect": "wrecksmoke", "loop": True})]),
        ])
    return node(name, id=name, comps=[
        comp("RigidBody", {"isKinematic": True, "useGravity": False}),
        comp("FlyingAi", {"WayPoints": waypoints_id, "MoveSpeed": speed, "RotationSpeed": turn}),
        comp("bodymesh", {"bodyMesh": name + "Cabin", "explosion": name + "Explosion",
                          "wingParent": name + "Wings"}),
    ], children=[hull, rotor, tail_rotor, wings, explosion,
                 target_mark("helicopter", ENEMY_MARK, done_when=name + "Explosion")])


def loop_points(centre, radius, height, count, phase, clockwise):
    pts = []
    for k in range(count):
        a = phase + (-1 if clockwise else 1) * 2 * math.pi * k / count
        pts.append((centre[0] + radius * math.cos(a), height, centre[1] + radius * math.sin(a)))
    return pts


def loop_clear(town, pts, margin):
    for a, b in zip(pts, pts[1:] + pts[:1]):
        for k in range(12):
            t = k / 12
            x, y, z = (a[i] + (b[i] - a[i]) * t for i in range(3))
            if not town.clear_of_solids(x, y, z, margin):
                return False
    return True


# Where the opponents circle: over the low southern districts, ahead of the start on the
# avenue.
AREAS = [(-20, -380), (120, -330), (-150, -300), (60, -250), (-90, -220), (190, -420), (-210, -420),
         (10, -300), (150, -230), (-200, -210), (240, -300), (-260, -330)]
# The downtown and mid-rise blocks whose surrounding streets the later opponents weave along.
STREET_BLOCKS = [(i, j) for i in range(2, 8) for j in range(2, 8) if j != C.RIVER_ROW]


def heights(level):
    """The band an opponent of this level flies in: 40 m at first, up to 120 m at the end."""
    lo = 40.0 + 2.0 * level
    return lo, min(120.0, lo + 15.0 + 2.2 * level)


def circle_loop(town, rng, level, k):
    """Eight waypoints on a circle clear of every building by 10 m: the preferred area first,
    then the others, smaller circles on later rounds."""
    lo, hi = heights(level)
    first = (level * 5 + k * 7) % len(AREAS)
    for attempt in range(len(AREAS) * 3):
        cx, cz = AREAS[(first + attempt) % len(AREAS)]
        centre = (cx + rng.uniform(-25, 25), cz + rng.uniform(-25, 25))
        radius = rng.uniform(45, 85) * (1 - 0.15 * (attempt // len(AREAS)))
        phase = rng.uniform(0, 2 * math.pi)
        clockwise = rng.random() < 0.5
        height = rng.uniform(lo, (lo + hi) / 2)
        while height <= hi:
            pts = loop_points(centre, radius, height, 8, phase, clockwise)
            if loop_clear(town, pts, 10):
                return pts
            height += 4
    raise RuntimeError("no clear loop for level %d opponent %d" % (level, k))


def street_loop(town, rng, level, k):
    """Round one block along the middle of its four streets, between the towers: the corners
    and the middle of each side, clear of the buildings by 7 m."""
    lo, hi = heights(level)
    order = list(STREET_BLOCKS)
    rng.shuffle(order)
    for i, j in order:
        x0, x1, z0, z1 = C.ROADS[i], C.ROADS[i + 1], C.ROADS[j], C.ROADS[j + 1]
        ring = [(x0, z0), ((x0 + x1) / 2, z0), (x1, z0), (x1, (z0 + z1) / 2), (x1, z1),
                ((x0 + x1) / 2, z1), (x0, z1), (x0, (z0 + z1) / 2)]
        if rng.random() < 0.5:
            ring.reverse()
        shift = rng.randrange(len(ring))
        ring = ring[shift:] + ring[:shift]
        height = rng.uniform(lo, hi)
        pts = [(x, height, z) for x, z in ring]
        if loop_clear(town, pts, 7):
            return pts
    return None


def level_group(town, level, goal):
    rng = random.Random(500 + level)
    count = goal + 2
    weaving = max(0.0, (level - 5) / 14.0)
    kids = []
    for k in range(count):
        pts = street_loop(town, rng, level, k) if rng.random() < weaving else None
        turn = 2.5 if pts else 1.2
        if pts is None:
            pts = circle_loop(town, rng, level, k)
        wp_id = "heliL%dR%d" % (level, k)
        route = node("Route%d" % k, id=wp_id, children=[node("WP%d" % i, pos=p) for i, p in enumerate(pts)])
        speed = round(9 + level * 0.35 + rng.uniform(-1, 1), 1)
        start = pts[0]
        nxt = pts[1]
        opp = opponent("heliL%dAi%d" % (level, k), wp_id, speed, turn, rng)
        opp["position"] = vec(*start)
        opp["rotation"] = vec(0, yaw_towards(nxt[0] - start[0], nxt[2] - start[2]), 0)
        kids += [route, opp]
    kids += landing_zones(town, level)
    return node("HeliLevel_%02d" % level, id="heliLevel%d" % level, active=False, children=kids)


PICKING_LEVELS = (2, 5, 8, 11, 14, 17)
PARKING_LEVELS = (7, 8, 10)


def rooftops(town):
    """Flat roofs 10 to 45 m up, at least 16 m across, in the southern half of the city."""
    out = []
    for b in town.solids:
        w, d, top = b[1] - b[0], b[5] - b[4], b[3]
        cx, cz = (b[0] + b[1]) / 2, (b[4] + b[5]) / 2
        if 10 <= top <= 45 and w >= 16 and d >= 16 and -520 < cz < 0 and abs(cx) < 400:
            if town.roof_height(cx, cz) <= top + 0.01 and town.local_height(cx, cz, 12) <= top + 0.01:
                out.append((cx, top, cz))
    out.sort()
    return out


def zone(name, at, rgb, marked=False):
    x, y, z = at
    # A zone the helicopter lands on shows on the minimap and the HUD; "Parking1" only takes
    # the helicopter in rescue levels, so it is not sent there.
    mark = [target_mark("helipad", (0.3, 1.0, 0.45), pos=(0, 2, 0))] if marked else []
    return node(name, pos=(x, y, z), comps=[box_collider(size=ZONE_SIZE, center=(0, ZONE_SIZE[1] / 2, 0), trigger=True)], children=[
        part("Pad", "cylinder", (0.2, 0.22, 0.25), (0, 0.08, 0), (12, 0.16, 12)),
        part("Ring", "cylinder", rgb, (0, 0.18, 0), (9, 0.05, 9), emission=rgb, strength=1.2, pulse=0.8),
        part("BarA", "box", (0.95, 0.95, 0.95), (-1.5, 0.22, 0), (0.7, 0.05, 5)),
        part("BarB", "box", (0.95, 0.95, 0.95), (1.5, 0.22, 0), (0.7, 0.05, 5)),
        part("BarC", "box", (0.95, 0.95, 0.95), (0, 0.22, 0), (3, 0.05, 0.7)),
        part("Beam", "cylinder", rgb, (0, 20, 0), (1.2, 40, 1.2), alpha=0.25, emission=rgb, strength=1.5,
             pulse=0.5),
    ] + mark)


ZONE_SIZE = (12, 6, 12)  # the trigger volume, standing on the roof


def zone_clear(town, at, margin=2.0):
    """True when a landing zone at `at` keeps `margin` metres from every fail zone: the
    helicopter snapped onto it must not touch one."""
    x, y, z = at
    w, h, d = ZONE_SIZE
    box = (x - w / 2 - margin, x + w / 2 + margin, y - margin, y + h + margin,
           z - d / 2 - margin, z + d / 2 + margin)
    return not any(box[0] < f[1] and f[0] < box[1] and box[2] < f[3] and f[2] < box[3] and
                   box[4] < f[5] and f[4] < box[5] for f in town.fail_boxes)


def pick_roof(town, roofs, k):
    """Roof k of the list, or the first after it that is clear of the fail zones."""
    for step in range(len(roofs)):
        at = roofs[(k + step) % len(roofs)]
        if zone_clear(town, at):
            return at
    raise ValueError("no rooftop clear of the fail zones")


def landing_zones(town, level):
    roofs = rooftops(town)
    out = []
    if not roofs:
        return out
    if level in PICKING_LEVELS:
        out.append(zone("Picking", pick_roof(town, roofs, level * 3), (0.2, 0.9, 0.4), marked=True))
    if level in PARKING_LEVELS:
        out.append(zone("Parking1", pick_roof(town, roofs, level * 7 + 1), (0.3, 0.6, 1.0)))
    return out


def heli_ai(town, goals):
    return node("HeliAi", id="heliAi", active=False,
                children=[level_group(town, k, goals[k]) for k in range(len(goals))])


def templates():
    out = {"Missile": missile()}
    for v in range(len(V.SPECS)):
        out["Heli%d" % v] = helicopter(v)
        out["ToHeli%d" % v] = conversion(v, True)
        out["HeliToCar%d" % v] = conversion(v, False)
    return out
