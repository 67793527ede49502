"""The street grid: where the roads run, how wide they are, and what each block between them
holds (towers, homes, the park, the river, the harbour, the building sites)."""

N = 10
PITCH = 112.0
ROADS = [-560.0 + PITCH * i for i in range(N + 1)]
# The ground south of the city where the chase's cut scene is set: x0, x1, z0, z1.
CUTSCENE_CLEAR = (-205.0, -95.0, -660.0, -585.0)
AVENUE = 5                      # index of the wide north-south avenue (x = 0)
RIVER_ROW = 7                   # block row the river replaces
RIVER_Z = (240.0, 320.0)        # water between these
BRIDGES = (2, 5, 8)             # north-south roads that cross the river
GROUND_SLAB = 6.0               # depth of the ground's solid slab
QUAY_X = 600.0                  # harbour quay edge; the sea lies beyond
EDGE = 640.0                    # city-edge fail zones begin here (west, north, south)
EAST_EDGE = 900.0               # and here over the sea
WATER_Y = -1.6
PAVEMENT = 5.0
HARBOUR_COL = 9
PARK = {(0, 8), (1, 8), (0, 9), (1, 9)}
SITES = [(2, 2), (7, 8), (1, 4)]  # fenced building sites (fail zones)


def hw_x(i):
    """Half width of the north-south road i."""
    return 12.0 if i == AVENUE else 6.0


def hw_z(j):
    return 6.0


def road_x(i):
    return ROADS[i]


def road_z(j):
    return ROADS[j]


def block_rect(i, j):
    """The block between roads i..i+1 and j..j+1, kerb to kerb."""
    return (ROADS[i] + hw_x(i), ROADS[i + 1] - hw_x(i + 1),
            ROADS[j] + hw_z(j), ROADS[j + 1] - hw_z(j + 1))


def block_kind(i, j):
    if j == RIVER_ROW:
        return "river"
    if (i, j) in PARK:
        return "park"
    if (i, j) in SITES:
        return "site"
    if i == HARBOUR_COL and j < RIVER_ROW:
        return "harbour"
    d = max(abs(i - 4.5), abs(j - 4.5))
    if d < 1:
        return "tower"
    if d < 2:
        return "downtown"
    if d < 3:
        return "mid"
    if d < 4:
        return "low"
    return "edge"
