"""The eight player vehicles of the road-and-air mode: for each, the drivable road car, the
flying car, and the two transformation animations between them (road to air 1.5 s, air to
road 2 s), all built from the same body so that the swaps line up.

Every model's origin is on the ground under the middle of the car, +Z ahead. Vehicles 4
and 7 are the low riders: level control places their flying car 2 m below the animation
it replaces, so their flying car carries its whole model 2 m up from its origin.
"""

from scene import box_collider, comp, node, part

LOW_RIDERS = (4, 7)
LOW_RIDER_DROP = 2.0
RESET_LIFT = 120  # metres the flying car's position reset lifts it along its own up

WHITE = (0.93, 0.94, 0.95)
POLICE = (0.1, 0.24, 0.62)
NAVY = (0.07, 0.12, 0.3)
SKY = (0.35, 0.62, 0.9)
GLASS = (0.1, 0.14, 0.2)
TRIM = (0.14, 0.15, 0.17)
TYRE = (0.08, 0.08, 0.09)
HUB = (0.7, 0.72, 0.75)
RED_LIGHT = (1.0, 0.12, 0.1)
BLUE_LIGHT = (0.15, 0.35, 1.0)
HEAD_LIGHT = (1.0, 0.95, 0.8)
THRUST = (0.35, 0.85, 1.0)

# name, style, body, accent, length, width, chassis top, roof, wheel radius, road and air tuning
# Dearer vehicles (later in the list) are faster, quicker off the mark and grip better,
# on the road and in the air; the upper half drive all four wheels.
ALL_WHEEL_FROM = 4
SPECS = [
    dict(name="Patrol", style="sedan", body=WHITE, accent=POLICE, L=4.6, W=1.9, yc=1.0, yt=1.5,
         r=0.36, mass=1350, speed=27, accel=7.5, steer=32, grip=1.35, fly=48, roll=100),
    dict(name="Interceptor", style="coupe", body=POLICE, accent=WHITE, L=4.5, W=1.9, yc=0.95, yt=1.38,
         r=0.36, mass=1300, speed=29, accel=8.0, steer=31, grip=1.38, fly=50, roll=104),
    dict(name="Ranger", style="suv", body=WHITE, accent=NAVY, L=4.8, W=2.0, yc=1.15, yt=1.85,
         r=0.42, mass=1800, speed=31, accel=8.6, steer=30, grip=1.41, fly=52, roll=107),
    dict(name="Vigilant", style="muscle", body=NAVY, accent=WHITE, L=4.8, W=1.95, yc=1.0, yt=1.4,
         r=0.38, mass=1500, speed=33, accel=9.2, steer=29, grip=1.44, fly=55, roll=110),
    dict(name="Warden", style="van", body=WHITE, accent=POLICE, L=5.2, W=2.05, yc=1.15, yt=2.25,
         r=0.4, mass=2100, speed=35, accel=9.8, steer=29, grip=1.47, fly=58, roll=113),
    dict(name="Falcon", style="sports", body=SKY, accent=WHITE, L=4.5, W=1.95, yc=0.85, yt=1.22,
         r=0.35, mass=1250, speed=38, accel=10.4, steer=28, grip=1.5, fly=61, roll=117),
    dict(name="Raptor", style="pickup", body=POLICE, accent=WHITE, L=5.3, W=2.05, yc=1.15, yt=1.9,
         r=0.44, mass=2000, speed=41, accel=11.0, steer=28, grip=1.52, fly=64, roll=121),
    dict(name="Specter", style="concept", body=WHITE, accent=(0.2, 0.55, 1.0), L=4.7, W=2.0, yc=0.8,
         r=0.36, yt=1.2, mass=1300, speed=44, accel=11.6, steer=27, grip=1.55, fly=68, roll=125),
]

# ------------------------------------------------------------------ the body


def body_parts(s):
    """The body shell: chassis, cabin, glass, lights, light bar and style details."""
    L, W, yc, yt = s["L"], s["W"], s["yc"], s["yt"]
    yb = s["r"] + 0.08
    body, accent = s["body"], s["accent"]
    style = s["style"]
    p = []
    ch = yc - yb
    p.append(part("Chassis", "box", body, (0, yb + ch / 2, 0), (W, ch, L)))
    p.append(part("Stripe", "box", accent, (0, yb + ch * 0.45, 0.05), (W + 0.03, ch * 0.35, L * 0.86)))
    # Cabin by style: its length, where it sits and how much glass shows.
    cab = {"sedan": (0.48, -0.1), "coupe": (0.4, -0.2), "suv": (0.62, -0.2), "muscle": (0.38, -0.25),
           "van": (0.86, -0.05), "sports": (0.34, -0.1), "pickup": (0.36, 0.6), "concept": (0.42, -0.05)}
    fl, off = cab[style]
    lc = L * fl
    zc = off * (L / 4.6) if style != "pickup" else L * 0.12
    hc = yt - yc
    roof_col = body if style not in ("sedan", "muscle") else (WHITE if body != WHITE else body)
    p.append(part("Cabin", "box", roof_col, (0, yc + hc / 2, zc), (W * 0.86, hc, lc)))
    p.append(part("Glass", "box", GLASS, (0, yc + hc * 0.42, zc), (W * 0.88, hc * 0.62, lc * 1.03)))
    p.append(part("Windscreen", "wedge", GLASS, (0, yc + hc * 0.45, zc + lc / 2 + 0.3),
                  (W * 0.84, hc * 0.9, 0.6), rot=(0, 180, 0)))
    # Bumpers and lights.
    p.append(part("BumperF", "box", TRIM, (0, yb + 0.12, L / 2 + 0.06), (W * 0.96, 0.26, 0.16)))
    p.append(part("BumperR", "box", TRIM, (0, yb + 0.12, -L / 2 - 0.06), (W * 0.96, 0.26, 0.16)))
    for sx in (-1, 1):
        p.append(part("Headlight", "box", HEAD_LIGHT, (sx * W * 0.36, yc - 0.12, L / 2 + 0.01),
                      (0.36, 0.14, 0.05), emission=HEAD_LIGHT, strength=1.5))
        p.append(part("Taillight", "box", RED_LIGHT, (sx * W * 0.38, yc - 0.12, -L / 2 - 0.01),
                      (0.32, 0.12, 0.05), emission=RED_LIGHT, strength=1.2))
    if style in ("muscle", "sports", "concept"):
        p.append(part("BonnetStripe", "box", accent, (0, yc + 0.01, L * 0.3), (0.5, 0.03, L * 0.38)))
    if style == "muscle":
        p.append(part("Scoop", "box", TRIM, (0, yc + 0.08, L * 0.28), (0.7, 0.16, 0.8)))
    if style in ("sports", "concept"):
        p.append(part("Spoiler", "box", accent if style == "sports" else TRIM, (0, yc + 0.32, -L / 2 + 0.25),
                      (W * 0.9, 0.07, 0.45)))
        for sx in (-1, 1):
            p.append(part("SpoilerPost", "box", TRIM, (sx * W * 0.32, yc + 0.15, -L / 2 + 0.25),
                          (0.08, 0.3, 0.2)))
    if style == "pickup":
        for sx in (-1, 1):
            p.append(part("BedSide", "box", body, (sx * (W / 2 - 0.06), yc + 0.25, -L * 0.27), (0.12, 0.5, L * 0.44)))
        p.append(part("Tailgate", "box", body, (0, yc + 0.25, -L / 2 + 0.06), (W, 0.5, 0.12)))
        p.append(part("Rollbar", "box", TRIM, (0, yt - 0.1, -L * 0.07), (W * 0.9, 0.12, 0.12)))
    if style == "suv":
        p.append(part("RoofRack", "box", TRIM, (0, yt + 0.06, zc), (W * 0.7, 0.08, lc * 0.8)))
        p.append(part("Spare", "cylinder", TYRE, (0, yc + 0.1, -L / 2 - 0.15), (0.7, 0.22, 0.7), rot=(90, 0, 0)))
    if style == "van":
        p.append(part("Band", "box", accent, (0, yc + 0.35, zc), (W * 0.865, 0.3, lc * 0.98)))
    if style == "concept":
        for sx in (-1, 1):
            p.append(part("Neon", "box", accent, (sx * (W / 2 + 0.01), yb + 0.05, 0), (0.04, 0.06, L * 0.8),
                          emission=THRUST, strength=2.0))
    # The light bar: red and blue halves pulsing half a cycle apart.
    bz = zc
    by = yt + 0.06
    bw = W * (0.7 if style == "van" else 0.58)
    p.append(part("LightBarBase", "box", TRIM, (0, by, bz), (bw, 0.1, 0.3)))
    p.append(part("LightRed", "box", RED_LIGHT, (-bw / 4, by + 0.09, bz), (bw / 2 - 0.04, 0.12, 0.26),
                  emission=RED_LIGHT, strength=3.0, pulse=2.0))
    p.append(part("LightBlue", "box", BLUE_LIGHT, (bw / 4, by + 0.09, bz), (bw / 2 - 0.04, 0.12, 0.26),
                  emission=BLUE_LIGHT, strength=3.0, pulse=2.0, phase=0.5))
    return p


def wheel_base(s):
    return s["L"] * 0.33


def wheel_points(s):
    """Wheel centres in the road pose: front left, front right, rear left, rear right."""
    x = s["W"] / 2 - 0.12
    z = wheel_base(s)
    r = s["r"]
    return [(-x, r, z), (x, r, z), (-x, r, -z), (x, r, -z)]


WHEEL_NAMES = ["WheelFL", "WheelFR", "WheelRL", "WheelRR"]


GLOW_SHOWN = (1, 1, 1)
GLOW_HIDDEN = (0.02, 0.02, 0.02)


# The tyres stand out past the body's sides and are wider than the body hides, so they show
# from the chase camera behind the car: each sits this far outboard of its wheel point, on
# its own axle.
TYRE_WIDTH = 0.4
WHEEL_OUTBOARD = 0.16


def wheel_outboard(x):
    """The tyre's offset along the axle from a wheel at side position `x`."""
    return WHEEL_OUTBOARD if x > 0 else -WHEEL_OUTBOARD


def wheel(name, pos, r, rot=None, glow=None):
    """A wheel: tyre and hub on its own X axis, outboard of the wheel's point; `glow` (shown,
    hidden or None for no glow) is the thruster disc under a folded wheel (on the wheel's -X
    side, which points down once the wheel has folded flat)."""
    out = wheel_outboard(pos[0])
    kids = [part("Tyre", "cylinder", TYRE, (out, 0, 0), (2 * r, TYRE_WIDTH, 2 * r), rot=(0, 0, 90)),
            part("Hub", "cylinder", HUB, (out, 0, 0), (r * 1.1, TYRE_WIDTH + 0.02, r * 1.1), rot=(0, 0, 90))]
    if glow is not None:
        kids.append(node("Glow", pos=(out - TYRE_WIDTH / 2 - 0.04, 0, 0), scale=glow, children=[
            part("Disc", "cylinder", THRUST, (0, 0, 0), (2 * r * 0.8, 0.04, 2 * r * 0.8), rot=(0, 0, 90),
                 emission=THRUST, strength=2.5, pulse=3)]))
    return node(name, pos=pos, rot=rot, children=kids)


def folded_wheel_pose(s, i):
    """Folded flat (its axle upright), the tyre where it always folded to: the wheel's point
    moves against the tyre's outboard offset, which now points up."""
    x, y, z = wheel_points(s)[i]
    return (x * 0.82, y + 0.12 - wheel_outboard(x), z), (0, 0, 90)


# Wings, fin and thrusters: the flying car's extra parts, with their road (stowed) and air
# (deployed) poses.
def flight_parts(s):
    L, W, yc = s["L"], s["W"], s["yc"]
    span = 1.9 if s["style"] not in ("van", "pickup") else 2.2
    chord = L * 0.3
    wing_y = yc - 0.18
    wing_z = -L * 0.05
    out = {}
    for side, name in ((-1, "WingL"), (1, "WingR")):
        nav = RED_LIGHT if side < 0 else (0.1, 1.0, 0.3)
        out[name] = dict(
            node=lambda deployed, side=side, name=name, nav=nav: node(
                name, pos=(side * (W / 2 if deployed else W / 2 - 0.5), wing_y, wing_z),
                rot=(0, 0, 0) if deployed else (0, 0, side * 70),
                scale=(1, 1, 1) if deployed else (0.02, 1, 0.5),
                children=[
                    part("Panel", "box", s["body"], (side * span / 2, 0, 0), (span, 0.09, chord)),
                    part("Edge", "box", s["accent"], (side * span / 2, 0, chord / 2 - 0.08), (span, 0.1, 0.16)),
                    part("NavLight", "sphere", nav, (side * (span - 0.05), 0, 0), (0.16, 0.16, 0.16),
                         emission=nav, strength=3, pulse=1.0),
                ]),
            stowed=dict(pos=(side * (W / 2 - 0.5), wing_y, wing_z), rot=(0, 0, side * 70), scale=(0.02, 1, 0.5)),
            deployed=dict(pos=(side * W / 2, wing_y, wing_z), rot=(0, 0, 0), scale=(1, 1, 1)),
        )
    fin_y = s["yt"] if s["style"] not in ("pickup", "van") else s["yt"]
    out["Fin"] = dict(
        node=lambda deployed: node("Fin", pos=(0, fin_y - 0.05, -L * 0.36), scale=(1, 1, 1) if deployed else (1, 0.02, 1),
                                   children=[part("Blade", "wedge", s["accent"], (0, 0.35, 0), (0.12, 0.7, 0.9),
                                                  rot=(0, 180, 0))]),
        stowed=dict(pos=(0, fin_y - 0.05, -L * 0.36), rot=(0, 0, 0), scale=(1, 0.02, 1)),
        deployed=dict(pos=(0, fin_y - 0.05, -L * 0.36), rot=(0, 0, 0), scale=(1, 1, 1)),
    )
    thr_pos = (0, yc - 0.25, -L / 2 - 0.1)
    out["Thrusters"] = dict(
        node=lambda deployed: node("Thrusters", pos=thr_pos, scale=(1, 1, 1) if deployed else (0.02, 0.02, 0.02), children=[
            part("NozzleL", "cylinder", TRIM, (-0.45, 0, 0), (0.42, 0.5, 0.42), rot=(90, 0, 0)),
            part("NozzleR", "cylinder", TRIM, (0.45, 0, 0), (0.42, 0.5, 0.42), rot=(90, 0, 0)),
            part("FlameL", "cone", THRUST, (-0.45, 0, -0.45), (0.34, 0.6, 0.34), rot=(-90, 0, 0), alpha=0.8,
                 emission=THRUST, strength=3, pulse=6),
            part("FlameR", "cone", THRUST, (0.45, 0, -0.45), (0.34, 0.6, 0.34), rot=(-90, 0, 0), alpha=0.8,
                 emission=THRUST, strength=3, pulse=6, phase=0.5),
        ]),
        stowed=dict(pos=thr_pos, rot=(0, 0, 0), scale=(0.02, 0.02, 0.02)),
        deployed=dict(pos=thr_pos, rot=(0, 0, 0), scale=(1, 1, 1)),
    )
    return out


def model(s, flying):
    """Body, wheels and flight parts in the road pose or the flying pose."""
    kids = [node("Body", children=body_parts(s))]
    fp = flight_parts(s)
    for i, name in enumerate(WHEEL_NAMES):
        if flying:
            pos, rot = folded_wheel_pose(s, i)
            kids.append(wheel(name, pos, s["r"], rot=rot, glow=GLOW_SHOWN))
        else:
            kids.append(wheel(name, wheel_points(s)[i], s["r"]))
    if flying:
        for name in ("WingL", "WingR", "Fin", "Thrusters"):
            kids.append(fp[name]["node"](True))
    return kids


def stars(id_):
    return node("Stars", id=id_, active=False, pos=(0, 1.5, 0),
                comps=[comp("ParticleEffect", {"effect": "stars", "duration": 0.6})])


def pickup_fields():
    return {"pickupclip": "coin", "checkpointclip": "checkpoint",
            "star_partcles_1": "stars1", "star_partcles_2": "stars2"}


# ------------------------------------------------------------------ the four objects


def road_car(v):
    s = SPECS[v]
    L, W, r = s["L"], s["W"], s["r"]
    top = s["yt"]
    anchors = []
    anchor_y = r + 0.22
    for i, (x, _, z) in enumerate(wheel_points(s)):
        anchors.append(node("Anchor" + WHEEL_NAMES[i][5:], id="anchor%d" % i, pos=(x, anchor_y, z)))
    wheels = [wheel(WHEEL_NAMES[i], p, r) for i, p in enumerate(wheel_points(s))]
    for i, w in enumerate(wheels):
        w["id"] = "wheel%d" % i
    bottom = anchor_y + 0.12
    children = [
        # Child 0: the indicator shown while a thief car is near (off until then).
        node("Indicator", active=False, pos=(0, top + 1.6, 0), children=[
            part("Arrow", "cone", (1, 0.2, 0.15), (0, 0, 0), (0.9, 0.9, 0.9), rot=(180, 0, 0),
                 emission=(1, 0.15, 0.1), strength=2.5, pulse=2)]),
        node("Body", children=body_parts(s)),
    ] + wheels + anchors + [
        node("roadcarpos", id="roadcarpos"),
        node("roadcarpos1", id="roadcarpos1"),
        node("roadcarpos2", id="roadcarpos2"),
        stars("stars1"),
        stars("stars2"),
    ]
    fields = {
        "maxSpeed": s["speed"], "motorForce": round(s["mass"] * s["accel"]), "brakeForce": s["mass"] * 11,
        "handbrakeForce": s["mass"] * 4.5, "maxSteerAngle": s["steer"],
        "highSpeedSteerAngle": 9 if s["speed"] < 35 else 7.5, "driveWheels": 2 if v >= ALL_WHEEL_FROM else 1,
        "wheels": ["anchor%d" % i for i in range(4)], "wheelVisuals": ["wheel%d" % i for i in range(4)],
        "wheelRadius": r, "suspensionLength": 0.3,
        "suspensionStiffness": round(s["mass"] * 27), "suspensionDamping": round(s["mass"] * 2.7),
        "grip": s["grip"], "antiRoll": round(s["mass"] * 6), "centreOfMass": [0, 0.35, 0],
        "noGroundTag": "water",
    }
    comps = [
        comp("RigidBody", {"mass": s["mass"], "drag": 0.02, "angularDrag": 0.5, "sleepAllowed": False}),
        box_collider(size=(W, top - bottom, L + 0.2), center=(0, (top + bottom) / 2, 0)),
        comp("CarController", fields),
        comp("AudioSource", {"clip": "engine", "loop": True, "volume": 1.0}),
        comp("Pickup", pickup_fields()),
        comp("levelFailed"),
    ]
    return node("Car" + str(v), tag="Roadcar", comps=comps, children=children)


def lift(v):
    return LOW_RIDER_DROP if v in LOW_RIDERS else 0.0


def flying_car(v):
    s = SPECS[v]
    L, W = s["L"], s["W"]
    up = lift(v)
    bottom, top = s["r"] + 0.1, s["yt"]
    children = [
        node("Model", pos=(0, up, 0), children=model(s, True)),
        node("flycarpos", id="flycarpos", pos=(0, up, 0)),
        stars("stars1"),
        stars("stars2"),
    ] + wall_bump_parts()
    comps = [
        comp("RigidBody", {"mass": s["mass"] * 0.8, "angularDrag": 2.0, "sleepAllowed": False}),
        box_collider(size=(W, top - bottom, L), center=(0, up + (top + bottom) / 2, 0)),
        comp("AeroplaneController", {"maxSpeed": s["fly"], "maxThrust": round(s["fly"] * 0.27, 2),
                                     "rollRate": s["roll"], "liftSpeed": 16, "launchSpeed": 20,
                                     "resetLift": RESET_LIFT}),
        comp("AeroplaneUserControl", {"schemeKey": "control"}),
        comp("AudioSource", {"clip": "thrust", "loop": True, "volume": 0.75}),
        comp("Pickup", pickup_fields()),
        comp("levelFailed"),
        wall_bump(),
    ]
    return node("FlyingCar" + str(v), tag="flyingcar", comps=comps, children=children)


# ---- A flying car bounces off towers with sparks and a thud.

def wall_bump_parts():
    return [node("WallSparks", id="wallSparks",
                 comps=[comp("ParticleEffect", {"effect": "sparks", "playOnAwake": False, "duration": 0.25})]),
            node("WallSound", id="wallSound", comps=[comp("AudioSource", {"volume": 0.9})])]


def wall_bump():
    return comp("WallBump", {"hitEffect": "wallSparks", "hitSound": "wallSound", "hitClip": "ram"})

# ----


def _track(target, times, **keys):
    t = {"target": target, "times": [round(x, 3) for x in times]}
    for k, vs in keys.items():
        t[k] = [[round(float(c), 3) for c in v] for v in vs]
    return t


def transformation(v, to_air):
    """The model in its start pose with the keyframes that carry it to the other one."""
    s = SPECS[v]
    fp = flight_parts(s)
    road = wheel_points(s)
    tracks = []
    duration = 1.5 if to_air else 2.0
    for i, name in enumerate(WHEEL_NAMES):
        fpos, frot = folded_wheel_pose(s, i)
        a = 0.1 + 0.1 * (i // 2)
        if to_air:
            times = [0, a, a + 0.6]
            pos = [road[i], road[i], fpos]
            rot = [(0, 0, 0), (0, 0, 0), frot]
        else:
            a = 0.8 + 0.1 * (i // 2)
            times = [0, a, a + 0.8]
            pos = [fpos, fpos, road[i]]
            rot = [frot, frot, (0, 0, 0)]
        tracks.append(_track(name, times, position=pos, rotation=rot))
        glow = [GLOW_HIDDEN, GLOW_HIDDEN, GLOW_SHOWN] if to_air else [GLOW_SHOWN, GLOW_SHOWN, GLOW_HIDDEN]
        gt = [times[1], times[2], times[2] + 0.2] if to_air else [0, 0.5, 0.9]
        tracks.append(_track(name + "/Glow", [0] + gt[1:] if to_air else gt, scale=glow))
    for name in ("WingL", "WingR", "Fin", "Thrusters"):
        st, dp = fp[name]["stowed"], fp[name]["deployed"]
        if to_air:
            start = {"WingL": 0.3, "WingR": 0.3, "Fin": 0.8, "Thrusters": 0.9}[name]
            times = [0, start, min(duration, start + 0.9)]
            a, b = st, dp
        else:
            start = {"WingL": 0.2, "WingR": 0.2, "Fin": 0.0, "Thrusters": 0.0}[name]
            times = [0, start, start + 0.9]
            a, b = dp, st
        tracks.append(_track(name, times, position=[a["pos"], a["pos"], b["pos"]],
                             rotation=[a["rot"], a["rot"], b["rot"]],
                             scale=[a["scale"], a["scale"], b["scale"]]))
    # The body bobs while it changes shape.
    if to_air:
        tracks.append(_track("Body", [0, 0.5, 1.0, 1.5], position=[(0, 0, 0), (0, 0.18, 0), (0, 0.18, 0), (0, 0, 0)]))
    else:
        tracks.append(_track("Body", [0, 0.6, 1.4, 2.0], position=[(0, 0, 0), (0, -0.12, 0), (0, -0.12, 0), (0, 0, 0)]))
    kids = [node("Body", children=body_parts(s))]
    for i, name in enumerate(WHEEL_NAMES):
        if to_air:
            kids.append(wheel(name, road[i], s["r"], glow=GLOW_HIDDEN))
        else:
            pos, rot = folded_wheel_pose(s, i)
            kids.append(wheel(name, pos, s["r"], rot=rot, glow=GLOW_SHOWN))
    for name in ("WingL", "WingR", "Fin", "Thrusters"):
        kids.append(fp[name]["node"](not to_air))
    anim = comp("KeyframeAnimation", {"duration": duration, "tracks": tracks})
    name = ("ToAir" if to_air else "ToRoad") + str(v)
    # Thrust hiss while it changes shape.
    comps = [anim, comp("AudioSource", {"clip": "thrust", "volume": 0.44, "loop": True})]
    return node(name, comps=comps, children=kids)


def templates():
    out = {}
    for v in range(len(SPECS)):
        out["Car%d" % v] = road_car(v)
        out["FlyingCar%d" % v] = flying_car(v)
        out["ToAir%d" % v] = transformation(v, True)
        out["ToRoad%d" % v] = transformation(v, False)
    return out
