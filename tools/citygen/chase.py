"""The chase mode: for each of the eight vehicles the chase car (the road car with the ram
handling `hitdestroy` in place of the pickups), the thirteen thief slots (thief car, its loop
through downtown and the harbour, the traffic car of the same slot it replaces and its copy in
the cut-scene lot), the rest of the traffic, the cut-scene camera and set, the police drones
that shadow the chase car, and the chase briefing and HUD pieces.

Thief car layout, which the busting relies on: the root is tagged "theif_car" and carries a
kinematic body, a trigger volume the size of the chassis (a touch there makes `FlyingAi` hop aside), `enemyHit`,
`FlyingAi` and `KeepDistance` (it slows behind traffic); child 0 the chassis (mesh and box collider), children
1 to 4 the wheels (kinematic bodies that fall free when busted), child 5 the stop sensor with
`carStop`, child 6 the health bar (a small HUD canvas of its own), child 7 the tail lights,
child 8 the cabin and the red marker above it, hidden when the car is busted.
"""

import copy
import math
import random

from scene import box_collider, comp, inst, node, part, target_mark, vec, yaw_towards
import city as C
import levels as LV
import vehicles as V

SLOTS = 13
LANE = 3.0                  # metres right of the road's centre line
ROAD_Y = 0.05
THIEF_SPEED = 12.0          # FlyingAi's own pace rule takes over once the chase is on
THIEF_TURN = 5.0
OVERHEAD_Y = 24.0           # height of the chase car's overhead view, which the drones follow
LOT = (-150.0, 0.1, -612.0)  # the cut-scene lot, south of the city, its towers behind
THIEF_COLOURS = [(0.06, 0.06, 0.07), (0.38, 0.05, 0.07), (0.26, 0.08, 0.36)]
TRAFFIC_COLOURS = [(0.55, 0.57, 0.6), (0.72, 0.7, 0.62), (0.33, 0.42, 0.5), (0.5, 0.32, 0.26),
                   (0.3, 0.45, 0.36), (0.8, 0.78, 0.74), (0.42, 0.4, 0.46)]
EXTRA_TRAFFIC = 12
# The thieves' row under the goal counter (whose bottom edge is 228 below the top of the
# screen): the label, then each slot's icon and health bar. Thirteen places of HUD_BAR_W plus
# HUD_BAR_GAP span 1136 units round the centre, which keeps the row clear of the minimap
# (its right edge 320 units in from the left) on the narrowest screen, 1920 units wide.
HUD_BAR_W = 80
HUD_BAR_GAP = 8
LABEL_TOP = -236
BAR_Y = -332


def chase_ids(fmt):
    return [fmt % v for v in range(len(V.SPECS))]


# ------------------------------------------------------------------ loops


def rect_loop(i0, i1, j0, j1, clockwise):
    """Round the blocks i0..i1 x j0..j1 on the right-hand lane, a waypoint at every junction
    and half way between."""
    corners = [(C.ROADS[i0], C.ROADS[j0]), (C.ROADS[i0], C.ROADS[j1]), (C.ROADS[i1], C.ROADS[j1]),
               (C.ROADS[i1], C.ROADS[j0])]
    if not clockwise:
        corners.reverse()
    pts = []
    n = len(corners)
    for k in range(n):
        a, b = corners[k], corners[(k + 1) % n]
        steps = int(round(max(abs(b[0] - a[0]), abs(b[1] - a[1])) / (C.PITCH / 2)))
        for s in range(steps):
            t = s / steps
            pts.append((a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, k, s == 0))
    out = []
    for idx, (x, z, leg, corner) in enumerate(pts):
        a, b = corners[leg], corners[(leg + 1) % n]
        d = (b[0] - a[0], b[1] - a[1])
        ln = math.hypot(*d)
        d = (d[0] / ln, d[1] / ln)
        right = (d[1], -d[0])
        ox, oz = right[0] * LANE, right[1] * LANE
        if corner:
            pa = corners[(leg - 1) % n]
            e = (a[0] - pa[0], a[1] - pa[1])
            le = math.hypot(*e)
            e = (e[0] / le, e[1] / le)
            ox += e[1] * LANE
            oz += -e[0] * LANE
        out.append((x + ox, ROAD_Y, z + oz))
    return out


# The thief district: the downtown blocks between these roads, north of the start on the
# avenue. Small loops packed into it cross and share each other's streets, so a chase car that
# has busted one thief meets the next within a block or two.
DISTRICT_I = (4, 7)
DISTRICT_J = (1, 4)


def loop_streets(i0, i1, j0, j1):
    """The street segments (junction pairs) a loop round blocks i0..i1 x j0..j1 drives on."""
    out = set()
    for i in range(i0, i1):
        out |= {((i, j0), (i + 1, j0)), ((i, j1), (i + 1, j1))}
    for j in range(j0, j1):
        out |= {((i0, j), (i0, j + 1)), ((i1, j), (i1, j + 1))}
    return out


def thief_shapes():
    rng = random.Random(1300)
    small, large = [], []
    (a, b), (c, d) = DISTRICT_I, DISTRICT_J
    for i0 in range(a, b):
        for j0 in range(c, d):
            for wi in (1, 2):
                for wj in (1, 2):
                    i1, j1 = i0 + wi, j0 + wj
                    if i1 <= b and j1 <= d:
                        (small if wi * wj == 1 else large).append((i0, i1, j0, j1))
    rng.shuffle(small)
    rng.shuffle(large)
    # Every single block first, so that each street of the district has thieves on it, then
    # the larger loops that run them past each other.
    return (small + large)[:SLOTS], rng


def thief_streets():
    shapes, _ = thief_shapes()
    out = set()
    for shape in shapes:
        out |= loop_streets(*shape)
    return out


def thief_loops():
    """Thirteen loops round the district's blocks, either way round, each starting where no
    other car starts and away from the others' starts, so the gang is spread along the loops
    when the chase begins."""
    shapes, rng = thief_shapes()
    starts = [loop[0] for loop in extra_loops()]
    loops = []
    for i0, i1, j0, j1 in shapes:
        clockwise = rng.random() < 0.5
        pts = rect_loop(i0, i1, j0, j1, clockwise)
        shift = max(range(len(pts)), key=lambda s: (min(math.dist(pts[s], o) for o in starts)
                                                    if starts else 0.0, -s))
        starts.append(pts[shift])
        loops.append(pts[shift:] + pts[:shift])
    return loops


def extra_loops():
    """The other traffic: loops round the rest of the city that never use a thief street nor
    the avenue from the start to the district, so nothing drives against a chase car coming
    up a thief's lane."""
    rng = random.Random(1400)
    closed = thief_streets() | {((C.AVENUE, 0), (C.AVENUE, 1))}
    loops = []
    while len(loops) < EXTRA_TRAFFIC:
        i0 = rng.randrange(0, 9)
        j0 = rng.randrange(0, 5)
        i1 = min(10, i0 + rng.choice((1, 2, 3)))
        j1 = min(6, j0 + rng.choice((1, 2)))
        if loop_streets(i0, i1, j0, j1) & closed:
            continue
        pts = rect_loop(i0, i1, j0, j1, rng.random() < 0.5)
        shift = rng.randrange(len(pts))
        loops.append(pts[shift:] + pts[:shift])
    return loops


def route_node(name, id, pts):
    return node(name, id=id, children=[node("WP%d" % i, pos=p) for i, p in enumerate(pts)])


def heading(pts):
    a, b = pts[0], pts[1]
    return (0, yaw_towards(b[0] - a[0], b[2] - a[2]), 0)


# ------------------------------------------------------------------ models


def sedan_shell(body, L=4.4, W=1.85):
    return [
        part("Cabin", "box", body, (0, 1.28, -0.2), (W * 0.86, 0.5, L * 0.5)),
        part("Glass", "box", V.GLASS, (0, 1.3, -0.2), (W * 0.88, 0.36, L * 0.46)),
        part("Bumper", "box", V.TRIM, (0, 0.5, L / 2), (W, 0.22, 0.16)),
        part("BumperRear", "box", V.TRIM, (0, 0.5, -L / 2), (W, 0.22, 0.16)),
    ]


def wheel_parts(L=4.4, W=1.85, r=0.36):
    out = []
    for k, (sx, sz) in enumerate(((-1, 1), (1, 1), (-1, -1), (1, -1))):
        out.append(node("Wheel%d" % k, pos=(sx * (W / 2 - 0.1), r, sz * L * 0.32), comps=[
            comp("RigidBody", {"mass": 20, "isKinematic": True}),
            comp("SphereCollider", {"radius": r}),
        ], children=[part("Tyre", "cylinder", V.TYRE, (0, 0, 0), (0.26, r * 2, r * 2), rot=(0, 0, 90))]))
    return out


THIEF_MARK = (1.0, 0.3, 0.22)


def health_bar(slot):
    """A small bar in a row under the goal counter, one place per slot; it lives on the car,
    so it shows while the car is in the city."""
    x = (slot - (SLOTS - 1) / 2) * (HUD_BAR_W + HUD_BAR_GAP)
    rect = lambda pos, size, pivot=(0.5, 0.5): comp("RectTransform", {
        "anchorMin": [0.5, 1], "anchorMax": [0.5, 1], "pivot": vec(*pivot), "position": vec(*pos),
        "size": vec(*size)})
    # Under the HUD canvas (like the minimap), so the fade, the briefing and the panels cover it.
    # Each slot is a dark card with the car's icon and a thick bar: HUD, not sky.
    return node("HealthBar", comps=[comp("Canvas", {"sortOrder": -1})], children=[
        node("Card", comps=[rect((x, BAR_Y + 14), (HUD_BAR_W, 74)),
                            comp("Image", {"sprite": "panel", "colour": [0.07, 0.09, 0.13, 0.9],
                                           "raycastTarget": False})]),
        node("Back", comps=[rect((x, BAR_Y), (HUD_BAR_W - 12, 22)),
                            comp("Image", {"sprite": "button", "colour": [0.02, 0.02, 0.03, 1],
                                           "raycastTarget": False})]),
        node("Fill", id="bar", comps=[rect((x - HUD_BAR_W / 2 + 10, BAR_Y), (HUD_BAR_W - 20, 14), pivot=(0, 0.5)),
                                      comp("Image", {"colour": [1, 0.3, 0.22, 1], "raycastTarget": False})]),
        node("Icon", comps=[rect((x, BAR_Y + 30), (40, 40)),
                            comp("Image", {"sprite": "car", "colour": [1, 0.45, 0.4, 1], "raycastTarget": False})]),
    ])


def thief_prop(colour):
    """The cut-scene copy: the same car with nothing that drives, counts or collides."""
    L, W = 4.4, 1.85
    kids = [part("Chassis", "box", colour, (0, 0.72, 0), (W, 0.62, L))] + sedan_shell(colour, L, W)
    for k, (sx, sz) in enumerate(((-1, 1), (1, 1), (-1, -1), (1, -1))):
        kids.append(part("Wheel%d" % k, "cylinder", V.TYRE, (sx * (W / 2 - 0.1), 0.36, sz * L * 0.32),
                         (0.26, 0.72, 0.72), rot=(0, 0, 90)))
    kids.append(part("Headlights", "box", V.HEAD_LIGHT, (0, 0.8, L / 2 + 0.02), (W * 0.8, 0.12, 0.05),
                     emission=V.HEAD_LIGHT, strength=2.5))
    return node("ThiefProp", children=kids)


def thief_car(colour, slot):
    L, W = 4.4, 1.85
    chassis = part("Chassis", "box", colour, (0, 0.72, 0), (W, 0.62, L))
    chassis["components"].append(box_collider())
    # The stop sensor has a kinematic body of its own, so its entries reach only `carStop`:
    # the car's driver would otherwise take the chase car in front for a touch and hop away
    # from it, again and again, and a thief met head-on could never be rammed.
    sensor = node("StopSensor", pos=(0, 1, L / 2 + 4), comps=[
        comp("RigidBody", {"isKinematic": True, "useGravity": False}),
        box_collider(size=(4, 2, 6), trigger=True), comp("carStop")])
    lights = node("TailLights", children=[
        part("TailL", "box", (0.9, 0.1, 0.08), (-0.65, 0.85, -L / 2 - 0.02), (0.35, 0.14, 0.05),
             emission=(1, 0.1, 0.05), strength=2),
        part("TailR", "box", (0.9, 0.1, 0.08), (0.65, 0.85, -L / 2 - 0.02), (0.35, 0.14, 0.05),
             emission=(1, 0.1, 0.05), strength=2)])
    shell = node("Shell", children=sedan_shell(colour, L, W) + [
        part("Marker", "cone", (1, 0.15, 0.1), (0, 3.4, 0), (0.9, 1.1, 0.9), rot=(180, 0, 0),
             emission=(1, 0.12, 0.08), strength=3, pulse=1.5),
        part("MaskStripe", "box", (0.95, 0.95, 0.9), (0, 1.55, -0.2), (W * 0.6, 0.03, L * 0.3)),
        # On the minimap and the HUD's target indicators; it goes with the shell when busted.
        target_mark("car", THIEF_MARK, pos=(0, 1.4, 0), health_bar="bar")])
    kids = [chassis] + wheel_parts(L, W) + [sensor, health_bar(slot), lights, shell]
    return node("ThiefCar", tag="theif_car", comps=[
        comp("RigidBody", {"mass": 1200, "isKinematic": True}),
        # The driver's own touch volume: the chassis exactly, so a car that touches the thief
        # makes it hop aside in the same step as the ram lands, never before.
        box_collider(size=(W, 0.62, L), center=(0, 0.72, 0), trigger=True),
        comp("enemyHit", {"health_bar": "bar"}),
        comp("FlyingAi", {"MoveSpeed": THIEF_SPEED, "RotationSpeed": THIEF_TURN}),
        comp("KeepDistance", {"noseOffset": L / 2 + 0.2}),
    ], children=kids)


def traffic_car(colour, van=False):
    L, W = (5.0, 2.0) if van else (4.3, 1.8)
    h = 1.35 if van else 0.6
    kids = [
        part("Chassis", "box", colour, (0, 0.4 + h / 2 + 0.1, 0), (W, h, L)),
        part("Cabin", "box", colour, (0, 1.25 + (0.5 if van else 0), -0.2 if not van else 0.6),
             (W * 0.86, 0.5, L * (0.45 if not van else 0.3))),
        part("Glass", "box", V.GLASS, (0, 1.27 + (0.5 if van else 0), -0.2 if not van else 0.6),
             (W * 0.88, 0.34, L * (0.42 if not van else 0.28))),
    ]
    for k, (sx, sz) in enumerate(((-1, 1), (1, 1), (-1, -1), (1, -1))):
        kids.append(part("Wheel%d" % k, "cylinder", V.TYRE, (sx * (W / 2 - 0.1), 0.34, sz * L * 0.32),
                         (0.26, 0.68, 0.68), rot=(0, 0, 90)))
    top = 0.4 + h + (0.8 if van else 0.6)
    return node("TrafficCar", comps=[
        comp("RigidBody", {"mass": 1200, "isKinematic": True}),
        box_collider(size=(W, top - 0.3, L), center=(0, (top + 0.3) / 2, 0)),
        comp("TrafficCar", {"MoveSpeed": 10, "RotationSpeed": 3}),
        comp("KeepDistance", {"noseOffset": L / 2 + 0.2}),
    ], children=kids)


def chase_car(v):
    """The road car of vehicle v with the ram handling in place of the pickups."""
    car = copy.deepcopy(V.road_car(v))
    car["name"] = "Chase%d" % v
    car["components"] = [c for c in car["components"] if c["type"] != "Pickup"]
    car["components"].append(comp("hitdestroy", {
        "blackMat": [0.08, 0.07, 0.07, 1], "Explosion": "Wreck", "hit_sound": "ramSound", "hit": "ram"}))
    car["components"].append(comp("RamImpact", {"sparks": "ramSparks"}))
    car["children"] = [c for c in car["children"] if c["name"] not in ("stars1", "stars2")]
    car["children"].append(node("RamSound", id="ramSound", comps=[
        comp("AudioSource", {"playOnAwake": False, "volume": 1.0})]))
    car["children"].append(node("RamSparks", id="ramSparks", pos=(0, 0.8, 2.4), comps=[
        comp("ParticleEffect", {"effect": "sparks", "playOnAwake": False, "duration": 0.3})]))
    return car


def wreck():
    """What a busted car leaves: the fireball, sparks and dark smoke, with the explosion sound."""
    return node("Wreck", comps=[comp("AudioSource", {"clip": "explosion", "playOnAwake": True, "volume": 1.0})],
                children=[
                    node("Fire", comps=[comp("ParticleEffect", {"effect": "explosion", "duration": 0.6})]),
                    node("Sparks", comps=[comp("ParticleEffect", {"effect": "sparks", "duration": 0.5})]),
                    node("Smoke", comps=[comp("ParticleEffect", {"effect": "wrecksmoke", "duration": 2.5})]),
                ])


def drone():
    return node("PoliceDrone", comps=[comp("ChasethePlayer", {"walkingDistance": 400, "smoothTime": 1})], children=[
        part("Body", "box", (0.1, 0.12, 0.18), (0, 0, 0), (1.4, 0.35, 1.4)),
        part("ArmA", "box", (0.16, 0.17, 0.2), (0, 0, 0), (3.2, 0.12, 0.2), rot=(0, 45, 0)),
        part("ArmB", "box", (0.16, 0.17, 0.2), (0, 0, 0), (3.2, 0.12, 0.2), rot=(0, -45, 0)),
        part("Red", "sphere", (1, 0.1, 0.1), (-0.45, 0.25, 0), (0.3, 0.3, 0.3), emission=(1, 0.1, 0.1),
             strength=3, pulse=2),
        part("Blue", "sphere", (0.1, 0.3, 1), (0.45, 0.25, 0), (0.3, 0.3, 0.3), emission=(0.15, 0.35, 1),
             strength=3, pulse=2, phase=0.5),
        part("Lamp", "cone", (1, 1, 0.9), (0, -0.35, 0.4), (0.4, 0.4, 0.4), emission=(1, 1, 0.85), strength=2),
    ])


def templates():
    out = {"Wreck": wreck(), "PoliceDrone": drone()}
    for v in range(len(V.SPECS)):
        out["Chase%d" % v] = chase_car(v)
    for k in range(SLOTS):
        out["ThiefCar%d" % k] = thief_car(THIEF_COLOURS[k % len(THIEF_COLOURS)], k)
    for k, rgb in enumerate(THIEF_COLOURS):
        out["ThiefProp%d" % k] = thief_prop(rgb)
    for k, rgb in enumerate(TRAFFIC_COLOURS):
        out["Traffic%d" % k] = traffic_car(rgb, van=(k % 3 == 2))
    return out


# ------------------------------------------------------------------ scene pieces


def chase_cars():
    start = LV.START
    kids = []
    for v in range(len(V.SPECS)):
        kids.append(inst("Chase%d" % v, name="ChaseCar%d" % v, id="chasecar%d" % v, active=False, pos=start,
                         fields={"hitdestroy": {"health": "chaseHealth", "busted_img": "bustedBanner",
                                                "camera": "chaseOverhead", "destroyTxt": "chaseCount"}}))
        kids.append(node("ChasePos%d" % v, id="chasepos%d" % v, pos=start))
    kids.append(node("ChaseOverhead", id="chaseOverhead", pos=(start[0], OVERHEAD_Y, start[2])))
    return node("ChaseCars", children=kids)


def thief_slots(loops):
    """The thief cars sit under an active group, so that a slot drawn twice in the cut scene is
    seen as taken; each starts inactive until the cut scene brings it in."""
    kids = []
    for k, pts in enumerate(loops):
        rid = "thiefRoute%d" % k
        kids.append(route_node("ThiefRoute%d" % k, rid, pts))
        kids.append(inst("ThiefCar%d" % k, name="ThiefCar%d" % k, id="thief%d" % k,
                         active=False, pos=pts[0], rot=heading(pts),
                         fields={"FlyingAi": {"WayPoints": rid, "Player": chase_ids("chasecar%d")}}))
    return node("ThiefCars", children=kids)


def traffic(loops):
    kids = []
    for k, pts in enumerate(loops):
        kids.append(inst("Traffic%d" % (k % len(TRAFFIC_COLOURS)), name="TrafficSlot%d" % k, id="traffic%d" % k,
                         pos=pts[0], rot=heading(pts), fields={"TrafficCar": {"WayPoints": "thiefRoute%d" % k}}))
    for k, pts in enumerate(extra_loops()):
        rid = "trafficRoute%d" % k
        kids.append(route_node("TrafficRoute%d" % k, rid, pts))
        kids.append(inst("Traffic%d" % ((k + 3) % len(TRAFFIC_COLOURS)), name="Traffic%d" % k, pos=pts[0],
                         rot=heading(pts), fields={"TrafficCar": {"WayPoints": rid, "MoveSpeed": 8 + k % 4}}))
    return node("TrafficCars", id="TrafficCars", active=False, children=kids)


def cutscene_set():
    """The lot where the gang's cars line up while the briefing types: floodlights, a fence,
    and a place for each slot's copy, which the cut scene switches on."""
    x0, y, z0 = LOT
    kids = [
        part("Apron", "box", (0.24, 0.25, 0.27), (x0, y - 0.04, z0), (70, 0.1, 34)),
        part("Back", "box", (0.35, 0.2, 0.18), (x0, y + 4, z0 + 16), (70, 8, 1)),
        part("Sign", "box", (0.95, 0.7, 0.15), (x0, y + 6.5, z0 + 15.4), (20, 2.2, 0.3), emission=(1, 0.65, 0.1),
             strength=1.5, pulse=0.5),
    ]
    for k in range(4):
        kids.append(part("Flood%d" % k, "sphere", (1, 0.95, 0.8), (x0 - 27 + 18 * k, y + 7.5, z0 + 15),
                         (0.8, 0.8, 0.8), emission=(1, 0.95, 0.8), strength=4))
    for k in range(SLOTS):
        row, col = divmod(k, 7)
        pos = (x0 - 27 + col * 9, y, z0 + 6 - row * 11)
        kids.append(inst("ThiefProp%d" % (k % len(THIEF_COLOURS)), name="CutsceneCar%d" % k,
                         id="cutscenecar%d" % k, active=False, pos=pos, rot=(0, 180 + (col - 3) * 6, 0)))
    kids.append(portraits())
    return node("SceneCars", id="Scene_car", active=False, children=kids)


def portraits():
    """The gang's portraits over the cut scene, one after another; they go with the set."""
    import hud as H
    faces = [H.w("charac%d" % (k + 1), H.rect(anchor=(0, 1), pivot=(0, 1), pos=(60, -200), size=(300, 370)),
                 [H.image("criminal_%d" % k)], [
                     H.label("Name", "WANTED #%d" % (k + 1), 40, H.rect(anchor=(0.5, 0), pivot=(0.5, 1), pos=(0, -6),
                                                                      size=(300, 50)), rgba=H.RED)],
                 id="charac%d" % (k + 1), active=False) for k in range(5)]
    return node("Portraits", id="portraits", comps=[comp("Canvas", {"sortOrder": 2})], children=faces)


def cutscene_camera():
    """A slow crane shot over the lot and back, in real time, while the gang's cars come in:
    far enough back to hold the whole lot's width, and looking down so that both rows of
    cars stand in the band of the screen between the top HUD and the briefing panel, the
    floodlit back wall behind them."""
    x0, y, z0 = LOT
    eye = (x0 - 14, y + 12, z0 - 28)
    return node("CutsceneCam", id="cutscene_cam", active=False, pos=eye,
                rot=(36, 0, 0), comps=[comp("Camera", {"depth": 1, "fieldOfView": 55, "near": 0.3, "far": 1500}),
                                       comp("CutScene_Cam", {"Scene_cars": "Scene_car"}),
                                       comp("CutSceneSweep", {"startPoint": vec(*eye),
                                                              "endPoint": vec(x0 + 14, y + 12.5, z0 - 27.5),
                                                              "focus": vec(x0 - 7, y, z0 - 11.5),
                                                              "focusEnd": vec(x0 + 7, y, z0 - 11.5),
                                                              "duration": 16})])


def chase_level(k, goal):
    """A chase level: the police drones shadowing the chase car (more in later levels)."""
    kids = []
    for d in range(1 + k // 7):
        at = (LV.START[0] - 12 + 24 * d, OVERHEAD_Y, LV.START[2] - 20)
        kids.append(inst("PoliceDrone", name="PoliceDrone%d" % d, pos=at, fields={
            "ChasethePlayer": {"player": ["chaseOverhead"], "smoothTime": 0.8 + 0.5 * d}}))
    return node("ChaseLevel_%02d" % k, id="chaseLevel%d" % k, active=False, children=kids)


def chase_levels():
    return node("ChaseLevels", children=[chase_level(k, LV.chase_destroy(k)) for k in range(LV.LEVELS)])


# ------------------------------------------------------------------ the chase HUD


def briefing_panel():
    """The chase briefing: the thieves' record typed out, the CHASE button after it."""
    import hud as H
    gc = (H.GC, "GameControl", "Objective_okBtn")
    close = ("objectivePanel_Mode3", "Canvas", "hide")
    typed = H.w("BriefingText", H.rect(pos=(0, 30), size=(1040, 400)), [
        H.text("", 44, "middleCenter", H.WHITE, fit=True),
        comp("typingTxt", {"okBtn_mode3": "objectiveOk3"}),
        comp("AudioSource", {"clip": "typing", "loop": True, "volume": 0.6}),
    ])
    ok = H.w("OK", H.rect(anchor=(0.5, 0), pivot=(0.5, 0), pos=(0, 36), size=(340, 140)),
             [H.image("button", H.AMBER), H.button([gc, close], key="Enter")],
             [H.label("Label", "CHASE", 60, H.stretch(), rgba=(0.1, 0.08, 0.02, 1))], id="objectiveOk3",
             active=False)
    briefing = H.w("objectivePanel_Mode3", H.stretch(), [comp("Canvas", {"sortOrder": 3})], [
        H.w("Window", H.rect(anchor=(0.5, 0), pivot=(0.5, 0), pos=(0, 40), size=(1160, 620)),
            [H.image("panel", H.PANEL)], [
                H.label("Title", "WANTED", 84, H.rect(anchor=(0.5, 1), pivot=(0.5, 1), pos=(0, -24), size=(1100, 100)),
                        rgba=H.RED),
                typed,
                ok,
            ]),
    ], id="objectivePanel_Mode3", active=False)
    return briefing


def hud_pieces():
    """The play HUD of the chase (the chase car's health and the thieves' row, switched on
    with the play) and the busted banner."""
    import hud as H
    health = H.w("ChaseHealth", H.rect(anchor=(0, 1), pivot=(0, 1), pos=(480, -64), size=(300, 92)),
                 [H.image("panel", H.PANEL)], [
                     H.icon("car", 56, pos=(-110, 0)),
                     H.w("Back", H.rect(pos=(34, 0), size=(200, 30)), [H.image("button", (0.05, 0.05, 0.07, 0.9),
                                                                                raycast=False)]),
                     H.w("Fill", H.rect(pos=(34, 0), size=(192, 22)),
                         [comp("Image", {"colour": [0.2, 0.85, 0.35, 1], "raycastTarget": False})], id="chaseHealth"),
                 ])
    thieves = H.w("ThievesLabel", H.rect(anchor=(0.5, 1), pos=(0, LABEL_TOP), size=(220, 40)),
                  [H.image("panel", H.PANEL, raycast=False)],
                  [H.label("Label", "THIEVES", 30, H.stretch())])
    play = H.w("ChaseHud", H.stretch(), children=[health, thieves], id="theif_car", active=False)
    banner = H.w("BustedBanner", H.rect(pos=(0, 120), size=(900, 200)), [H.image("panel", (0.05, 0.06, 0.12, 0.8),
                                                                               raycast=False)], [
        H.w("Red", H.rect(pos=(-380, 0), size=(70, 150)), [H.image("button", (1, 0.15, 0.1, 0.95), raycast=False)]),
        H.w("Blue", H.rect(pos=(380, 0), size=(70, 150)), [H.image("button", (0.15, 0.35, 1, 0.95), raycast=False)]),
        H.label("Text", "BUSTED!", 130, H.stretch(), rgba=H.AMBER),
    ], id="bustedBanner", active=False)
    return [play, banner]
