"""What the minimap draws of the city: the streets and the water, as `MinimapShape` bands.

Each band is an invisible object at the centre of a straight piece, its forward along the
piece. The minimap cuts a band by its centre line, so wide water is laid as several bands no
more than 40 m across, and the map's edge never misses water that is in range.
"""

from scene import comp, node, vec
import city as C

STREET = (0.62, 0.64, 0.68, 0.95)
AVENUE = (0.8, 0.78, 0.7, 0.95)
WATER = (0.16, 0.52, 0.66, 1.0)
STREET_WIDTH = 16.0             # a little wider than the road, so it reads on a small map
WATER_BAND = 40.0


def band(name, x, z, length, width, rgba, along_x):
    return node(name, pos=(x, 0, z), rot=(0, 90 if along_x else 0, 0),
                comps=[comp("MinimapShape", {"length": length, "width": width, "colour": vec(*rgba)})])


def streets():
    lo, hi = C.ROADS[0] - 6, C.ROADS[-1] + 6
    z0, z1 = C.RIVER_Z
    out = []
    for j, z in enumerate(C.ROADS):
        out.append(band("MapStreetEW%d" % j, 0.0, z, hi - lo, STREET_WIDTH, STREET, True))
    for i, x in enumerate(C.ROADS):
        rgba, width = (AVENUE, 2 * C.hw_x(i) + 4) if i == C.AVENUE else (STREET, STREET_WIDTH)
        if i in C.BRIDGES:
            pieces = [(lo, hi)]
        else:
            pieces = [(lo, z0 - 10), (z1 + 10, hi)]  # the streets end at the riverside roads
        for k, (a, b) in enumerate(pieces):
            out.append(band("MapStreetNS%d_%d" % (i, k), x, (a + b) / 2, b - a, width, rgba, False))
    return out


def water():
    z0, z1 = C.RIVER_Z
    x0, x1 = -1600.0, C.QUAY_X
    out = []
    n = int((z1 - z0) // WATER_BAND)
    for k in range(n):
        z = z0 + WATER_BAND * (k + 0.5)
        out.append(band("MapRiver%d" % k, (x0 + x1) / 2, z, x1 - x0, WATER_BAND, WATER, True))
    # The sea east of the quay, as far as the map can see from the city's edge.
    for k in range(8):
        x = C.QUAY_X + WATER_BAND * (k + 0.5)
        out.append(band("MapSea%d" % k, x, 0.0, 3200.0, WATER_BAND, WATER, False))
    return out


def map_shapes():
    return node("MapShapes", children=water() + streets())
