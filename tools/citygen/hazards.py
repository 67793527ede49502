"""Where a level ends, told and shown: the fail panel's reason, the splash, and the striped
barriers and warning signs that mark every way into a fail zone."""

from grid import BRIDGES, RIVER_Z, ROADS, hw_x, hw_z
from scene import comp, node, part

def fail_reason(why, effect=None):
    """The line the level-failed panel shows when this object ends the level, and the effect
    (an object id) played where the car met it."""
    f = {"reason": why}
    if effect:
        f["effect"] = effect
    return comp("FailReason", f)


def splash():
    """White water where a car goes in; it plays on real time, under the frozen fail panel."""
    return node("Splash", id="splash", comps=[comp("ParticleEffect", {
        "effect": "splash", "playOnAwake": False, "realTime": True, "duration": 0.35})])


RED, WHITE, AMBER = (0.85, 0.16, 0.12), (0.95, 0.95, 0.92), (1.0, 0.35, 0.1)


def striped_barrier(name, pos, turn, width, sign=None):
    """Red and white boards across a way in, on two posts, with a flashing lamp on top
    (decoration, no collider: it marks the fail zone behind it, it does not stop the car).
    `sign` adds a warning board on a tall post beside it, in that colour."""
    stripes = 6 if width < 20 else 10
    boards = []
    for s in range(stripes):
        off = -width / 2 + width * (s + 0.5) / stripes
        boards.append(part("Board", "box", RED if s % 2 == 0 else WHITE, (off, 1.5, 0),
                           (width / stripes, 0.9, 0.2)))
    boards.append(part("PostL", "box", WHITE, (-width / 2 - 0.2, 1.1, 0), (0.25, 2.2, 0.25)))
    boards.append(part("PostR", "box", WHITE, (width / 2 + 0.2, 1.1, 0), (0.25, 2.2, 0.25)))
    boards.append(part("Lamp", "sphere", AMBER, (0, 2.3, 0), (0.5, 0.5, 0.5),
                       emission=AMBER, strength=2.0, pulse=1.0))
    if sign:
        edge = width / 2 + 1.2
        boards.append(part("SignPost", "box", WHITE, (edge, 1.8, 0), (0.2, 3.6, 0.2)))
        boards.append(part("Sign", "box", sign, (edge, 3.6, -0.15), (1.8, 1.8, 0.12),
                           emission=sign, strength=0.6))
        boards.append(part("SignBand", "box", (0.08, 0.08, 0.09), (edge, 3.6, -0.22),
                           (1.8, 0.35, 0.05)))
    return node(name, pos=pos, rot=(0, turn, 0), children=boards)


def edge_barriers():
    """Striped barriers across the end of every street at the city's edge: the way out of
    the city reads as closed before the fail zone begins."""
    end = ROADS[-1] + 14  # just past the last cross street, where the road stops
    ends = [(x, z, 0) for x in ROADS for z in (-end, end)]
    ends += [(-end, z, 90) for z in ROADS]
    out = []
    for k, (x, z, turn) in enumerate(ends):
        i = ROADS.index(x) if turn == 0 else 0
        width = 2 * (hw_x(i) if turn == 0 else hw_z(0)) + 4
        out.append(striped_barrier("EdgeBarrier%d" % k, (x, 0, z), turn, width))
    return node("EdgeBarriers", children=out)


WATER_SIGN = (0.15, 0.45, 0.95)   # blue: water ahead
DANGER_SIGN = (1.0, 0.78, 0.1)    # yellow: a building site


def river_barriers():
    """A striped barrier and a blue warning sign at the end of every street that stops at the
    river (all but the bridges), on both banks, just short of the railing."""
    z0, z1 = RIVER_Z
    out = []
    for i, x in enumerate(ROADS):
        if i in BRIDGES:
            continue
        width = 2 * hw_x(i) + 4
        out.append(striped_barrier("RiverBarrierS%d" % i, (x, 0, z0 - 3), 0, width, WATER_SIGN))
        out.append(striped_barrier("RiverBarrierN%d" % i, (x, 0, z1 + 3), 180, width, WATER_SIGN))
    return node("RiverBarriers", children=out)
