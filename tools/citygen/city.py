"""The city: street grid, blocks of buildings, river and harbour, bridges, park, decoration
and fail zones. Builds the scene objects and keeps the solid boxes and road geometry that the
level routes are checked against.

Layout (metres, +X east, +Z north, +Y up): eleven roads each way at 112 m spacing from -560
to 560, 12 m wide, except the central north-south avenue (x = 0), 24 m wide. The river takes
the block row between the roads at z = 224 and z = 336 and runs east into the sea past the
harbour quay at x = 600; three bridges carry the roads at x = -336, 0 and 336 across it.
"""

import math
import random

from scene import (box_collider, comp, inst, mesh, mesh_collider, node, part, vec)

from grid import (  # noqa: F401  (the layout the other builders read as C.*)
    AVENUE, BRIDGES, CUTSCENE_CLEAR, EAST_EDGE, EDGE, GROUND_SLAB, HARBOUR_COL, N, PARK,
    PAVEMENT, PITCH, QUAY_X, RIVER_ROW, RIVER_Z, ROADS, SITES, WATER_Y, block_kind, block_rect,
    hw_x, hw_z, road_x, road_z)
from hazards import (AMBER, DANGER_SIGN, edge_barriers, fail_reason, river_barriers, splash,
                     striped_barrier)

# Palette (sRGB).
ASPHALT = (0.17, 0.18, 0.2)
PAVE = (0.68, 0.68, 0.66)
KERB = (0.55, 0.55, 0.54)
GRASS = (0.42, 0.58, 0.3)
PARK_GRASS = (0.38, 0.6, 0.28)
YELLOW = (0.95, 0.78, 0.2)
WHITE = (0.95, 0.95, 0.92)
WATER = (0.07, 0.36, 0.4)
SHORE = (0.22, 0.55, 0.55)
STONE = (0.55, 0.5, 0.44)
SANDSTONE = (0.84, 0.72, 0.52)
BRICK = (0.62, 0.28, 0.2)
SLATE = (0.36, 0.45, 0.58)
CONCRETE = (0.63, 0.63, 0.61)
GLASS = (0.3, 0.57, 0.6)
DARK_GLASS = (0.2, 0.3, 0.36)
CREAM = (0.9, 0.85, 0.72)
WARM_LIGHT = (1.0, 0.84, 0.55)


def jitter(rng, rgb, amount=0.04):
    return tuple(min(1.0, max(0.0, c + rng.uniform(-amount, amount))) for c in rgb)


class City:
    def __init__(self, seed=7):
        self.rng = random.Random(seed)
        # Axis-aligned solid boxes (xmin, xmax, ymin, ymax, zmin, zmax) the routes avoid.
        self.solids = []
        # Fail zones as boxes of the same form, so landing zones can keep clear of them.
        self.fail_boxes = []
        self.roots = []
        self.lamp_count = 0
        self.tree_count = 0

    # ------------------------------------------------------------ queries

    def on_road(self, x, z):
        """True when (x, z) lies on a road surface or a bridge deck."""
        for i, rx in enumerate(ROADS):
            if abs(x - rx) <= hw_x(i) and -566 <= z <= 566:
                if RIVER_Z[0] < z < RIVER_Z[1] and i not in BRIDGES:
                    continue
                return True
        for j, rz in enumerate(ROADS):
            if abs(z - rz) <= hw_z(j) and -572 <= x <= 572:
                return True
        return False

    def clear_of_solids(self, x, y, z, radius):
        for b in self.solids:
            if (b[0] - radius < x < b[1] + radius and b[2] - radius < y < b[3] + radius
                    and b[4] - radius < z < b[5] + radius):
                return False
        return True

    def ring_clear(self, centre, yaw, radius, margin):
        """Every point of an upright ring (and its inside) keeps `margin` from the solids."""
        cx, cy, cz = centre
        rx, rz = math.cos(math.radians(yaw)), -math.sin(math.radians(yaw))
        for k in range(24):
            a = 2 * math.pi * k / 24
            for r in (radius, radius * 0.5):
                px = cx + rx * r * math.cos(a)
                pz = cz + rz * r * math.cos(a)
                py = cy + r * math.sin(a)
                if not self.clear_of_solids(px, py, pz, margin):
                    return False
        # And a clear run up to it and away from it along its facing.
        fx, fz = math.sin(math.radians(yaw)), math.cos(math.radians(yaw))
        for d in range(-36, 37, 3):
            for off in (-0.6, 0, 0.6):
                px = cx + fx * d + rx * radius * off
                pz = cz + fz * d + rz * radius * off
                for oy in (-0.6, 0, 0.6):
                    if not self.clear_of_solids(px, cy + radius * oy, pz, 1.0):
                        return False
        return self.clear_of_solids(cx, cy, cz, margin)

    def tallest_roof(self):
        b = max(self.solids, key=lambda s: s[3])
        return ((b[0] + b[1]) / 2, b[3] + 1.0, (b[4] + b[5]) / 2)

    def local_height(self, x, z, radius):
        """Highest solid top within `radius` of (x, z)."""
        h = 0.0
        for b in self.solids:
            dx = max(b[0] - x, 0, x - b[1])
            dz = max(b[4] - z, 0, z - b[5])
            if dx * dx + dz * dz <= radius * radius:
                h = max(h, b[3])
        return h

    def roof_height(self, x, z):
        """Highest solid top over (x, z), 0 on open ground."""
        h = 0.0
        for b in self.solids:
            if b[0] <= x <= b[1] and b[4] <= z <= b[5]:
                h = max(h, b[3])
        return h

    # ------------------------------------------------------------ building blocks

    def solid(self, name, shape, rgb, centre, size, bands=0.0, lit=0.0, collide=True,
              tag=None):
        """A box-shaped building part: renderer and, when solid, a box collider."""
        comps = [mesh(shape, rgb, emission=WARM_LIGHT if lit > 0 else None, strength=lit,
                      bands=bands)]
        if collide:
            comps.append(box_collider())
            x, y, z = centre
            w, h, d = size
            self.solids.append((x - w / 2, x + w / 2, y - h / 2, y + h / 2, z - d / 2, z + d / 2))
        return node(name, pos=centre, scale=size, comps=comps, tag=tag)

    def build(self):
        self.roots.append(self.ground())
        self.roots.append(self.roads())
        self.roots.append(self.blocks())
        self.roots.append(self.river())
        self.roots.append(self.bridges())
        self.roots.append(self.harbour_front())
        self.roots.append(self.decor())
        self.roots.append(self.fail_zones())
        return self.roots

    # ------------------------------------------------------------ ground

    def ground(self):
        # The physical ground: a solid slab either side of the river with its top at road
        # level. Solid, not a surface: a car shoved below the top (a traffic car running into
        # it head-on can do that) is pushed back up instead of staying wedged under the road.
        children = []
        for name, (x0, x1, z0, z1) in (("GroundSouth", (-720, QUAY_X, -720, RIVER_Z[0])),
                                       ("GroundNorth", (-720, QUAY_X, RIVER_Z[1], 720))):
            children.append(node(name, tag="Land", pos=((x0 + x1) / 2, -GROUND_SLAB / 2, (z0 + z1) / 2),
                                 comps=[box_collider(size=(x1 - x0, GROUND_SLAB, z1 - z0))]))
        # What is seen: grass out to the fog, asphalt under the street grid.
        grass = [(-1600, QUAY_X, -1600, RIVER_Z[0]), (-1600, QUAY_X, RIVER_Z[1], 1600)]
        for k, (x0, x1, z0, z1) in enumerate(grass):
            children.append(part("Grass%d" % k, "plane", GRASS, ((x0 + x1) / 2, -0.02, (z0 + z1) / 2),
                                 (x1 - x0, 1, z1 - z0)))
        paved = [(-572, 572, -572, RIVER_Z[0] - 10), (-572, 572, RIVER_Z[1] + 10, 572)]
        for k, (x0, x1, z0, z1) in enumerate(paved):
            children.append(part("Asphalt%d" % k, "plane", ASPHALT, ((x0 + x1) / 2, 0, (z0 + z1) / 2),
                                 (x1 - x0, 1, z1 - z0)))
        return node("Ground", children=children)

    # ------------------------------------------------------------ roads

    def roads(self):
        """Lane markings, one strip per road between two junctions."""
        kids = []
        y = 0.03
        for i, rx in enumerate(ROADS):
            for j in range(N):
                z0 = ROADS[j] + hw_z(j)
                z1 = ROADS[j + 1] - hw_z(j + 1)
                if j == RIVER_ROW and i not in BRIDGES:
                    # Roads end at the riverside road: only the stub beyond the kerb.
                    continue
                zc, length = (z0 + z1) / 2, z1 - z0
                if i == AVENUE:
                    kids.append(part("Centre", "plane", YELLOW, (rx, y, zc), (0.5, 1, length)))
                    for s in (-6, 6):
                        kids.append(part("Lane", "plane", WHITE, (rx + s, y, zc), (0.25, 1, length)))
                else:
                    kids.append(part("Centre", "plane", YELLOW, (rx, y, zc), (0.35, 1, length)))
        for j, rz in enumerate(ROADS):
            for i in range(N):
                x0 = ROADS[i] + hw_x(i)
                x1 = ROADS[i + 1] - hw_x(i + 1)
                kids.append(part("Centre", "plane", YELLOW, ((x0 + x1) / 2, y, rz), (x1 - x0, 1, 0.35)))
        # Zebra crossings on the avenue's downtown junctions.
        for j in range(2, 9):
            rz = ROADS[j]
            for side in (-1, 1):
                zc = rz + side * (hw_z(j) + 2.5)
                if RIVER_Z[0] - 12 < zc < RIVER_Z[1] + 12:
                    continue
                for k in range(-5, 6):
                    kids.append(part("Zebra", "plane", WHITE, (k * 2.2, y, zc), (1.1, 1, 4)))
        return node("Roads", children=kids)

    # ------------------------------------------------------------ blocks

    def blocks(self):
        kids = []
        for j in range(N):
            for i in range(N):
                kind = block_kind(i, j)
                if kind == "river":
                    continue
                x0, x1, z0, z1 = block_rect(i, j)
                b = [part("Pavement", "plane", PAVE, ((x0 + x1) / 2, 0.05, (z0 + z1) / 2),
                          (x1 - x0, 1, z1 - z0))]
                lot = (x0 + PAVEMENT, x1 - PAVEMENT, z0 + PAVEMENT, z1 - PAVEMENT)
                builder = getattr(self, "block_" + kind)
                b += builder(i, j, lot)
                kids.append(node("Block_%d_%d" % (i, j), children=b))
        return node("Blocks", children=kids)

    def cells(self, lot, nx, nz, gap):
        x0, x1, z0, z1 = lot
        cw = (x1 - x0 - gap * (nx - 1)) / nx
        cd = (z1 - z0 - gap * (nz - 1)) / nz
        for a in range(nx):
            for c in range(nz):
                cx0 = x0 + a * (cw + gap)
                cz0 = z0 + c * (cd + gap)
                yield (cx0, cx0 + cw, cz0, cz0 + cd)

    def tower(self, name, cell, height, palette, storey, inset=(1.0, 5.0), crown=0.4, lit=0.4,
              antenna=False):
        rng = self.rng
        x0, x1, z0, z1 = cell
        ix, iz = rng.uniform(*inset), rng.uniform(*inset)
        w, d = (x1 - x0) - 2 * ix, (z1 - z0) - 2 * iz
        cx = (x0 + x1) / 2 + rng.uniform(-ix, ix) * 0.5
        cz = (z0 + z1) / 2 + rng.uniform(-iz, iz) * 0.5
        rgb = jitter(rng, rng.choice(palette))
        light = rng.uniform(0.15, 0.5) if rng.random() < lit else 0.0
        out = []
        body_h = height
        if rng.random() < crown and height > 40:
            body_h = height * rng.uniform(0.72, 0.85)
        out.append(self.solid(name, "box", rgb, (cx, body_h / 2, cz), (w, body_h, d), bands=storey,
                              lit=light))
        top = body_h
        if body_h < height:
            f = rng.uniform(0.55, 0.75)
            ch = height - body_h
            out.append(self.solid(name + "Crown", "box", jitter(rng, rgb, 0.03),
                                  (cx, body_h + ch / 2, cz), (w * f, ch, d * f), bands=storey,
                                  lit=light))
            top = height
            # A thin cap so the setback reads as a ledge.
            out.append(part("Ledge", "box", CONCRETE, (cx, body_h + 0.4, cz), (w + 0.6, 0.8, d + 0.6)))
        else:
            out.append(part("Parapet", "box", jitter(rng, CONCRETE), (cx, top + 0.5, cz),
                            (w + 0.4, 1.0, d + 0.4)))
            if rng.random() < 0.5:
                out.append(part("RoofUnit", "box", (0.5, 0.52, 0.55),
                                (cx + w * 0.2, top + 2, cz - d * 0.15), (w * 0.3, 3, d * 0.3)))
        if antenna:
            out.append(part("Mast", "cylinder", (0.7, 0.7, 0.72), (cx, top + 10, cz), (0.8, 20, 0.8)))
            out.append(part("MastLight", "sphere", (1, 0.2, 0.15), (cx, top + 20.5, cz), (1.4, 1.4, 1.4),
                            emission=(1, 0.15, 0.1), strength=2.5, pulse=0.8))
        return out

    def block_tower(self, i, j, lot):
        rng = self.rng
        pal = [GLASS, DARK_GLASS, SLATE, GLASS, CONCRETE]
        out = []
        layout = rng.choice(["four", "pair", "podium"])
        if layout == "four":
            hs = [rng.uniform(100, 160) for _ in range(4)]
            top = max(hs)
            for k, c in enumerate(self.cells(lot, 2, 2, 8)):
                out += self.tower("Tower", c, hs[k], pal, 3.6, antenna=hs[k] == top)
        elif layout == "pair":
            for k, c in enumerate(self.cells(lot, 2, 1, 10)):
                out += self.tower("Tower", c, rng.uniform(110, 160), pal, 3.6, inset=(3, 8),
                                  antenna=k == 0)
        else:
            x0, x1, z0, z1 = lot
            out.append(self.solid("Podium", "box", jitter(rng, SANDSTONE),
                                  ((x0 + x1) / 2, 7, (z0 + z1) / 2), (x1 - x0, 14, z1 - z0),
                                  bands=4.5, lit=0.3))
            cx, cz = (x0 + x1) / 2, (z0 + z1) / 2
            h = rng.uniform(130, 160)
            w = (x1 - x0) * 0.5
            out.append(self.solid("Tower", "box", jitter(rng, rng.choice(pal)), (cx, 14 + h / 2, cz),
                                  (w, h, w), bands=3.6, lit=0.35))
            out.append(part("Mast", "cylinder", (0.7, 0.7, 0.72), (cx, 14 + h + 12, cz), (1, 24, 1)))
            out.append(part("MastLight", "sphere", (1, 0.2, 0.15), (cx, 14 + h + 24.5, cz),
                            (1.5, 1.5, 1.5), emission=(1, 0.15, 0.1), strength=2.5, pulse=0.8))
            # Rooftop helipad on the podium corner.
            out.append(part("Helipad", "cylinder", (0.25, 0.27, 0.3), (x0 + 14, 14.15, z0 + 14),
                            (18, 0.3, 18)))
            out.append(part("HelipadMark", "cylinder", YELLOW, (x0 + 14, 14.32, z0 + 14), (12, 0.05, 12)))
        return out

    def block_downtown(self, i, j, lot):
        rng = self.rng
        pal = [GLASS, SLATE, SANDSTONE, CONCRETE, DARK_GLASS]
        out = []
        if rng.random() < 0.5:
            for c in self.cells(lot, 2, 2, 8):
                out += self.tower("Tower", c, rng.uniform(60, 110), pal, 3.5)
        else:
            for c in self.cells(lot, 2, 1, 8):
                out += self.tower("Tower", c, rng.uniform(65, 110), pal, 3.5, inset=(2, 6))
        return out

    def block_mid(self, i, j, lot):
        rng = self.rng
        pal = [BRICK, SANDSTONE, CONCRETE, SLATE, BRICK]
        out = []
        nx, nz = rng.choice([(2, 3), (3, 2), (2, 2)])
        for c in self.cells(lot, nx, nz, 4):
            out += self.tower("Building", c, rng.uniform(18, 45), pal, 3.2, inset=(0.5, 3),
                              crown=0.15, lit=0.3)
        return out

    def block_low(self, i, j, lot):
        rng = self.rng
        pal = [BRICK, SANDSTONE, CREAM, CONCRETE]
        out = []
        for c in self.cells(lot, 3, 3, 4):
            if rng.random() < 0.12:
                out += self.yard_trees(c)
                continue
            out += self.tower("Building", c, rng.uniform(8, 20), pal, 3.0, inset=(0.5, 2.5),
                              crown=0.0, lit=0.2)
        return out

    def yard_trees(self, cell):
        rng = self.rng
        x0, x1, z0, z1 = cell
        out = [part("Yard", "plane", GRASS, ((x0 + x1) / 2, 0.12, (z0 + z1) / 2), (x1 - x0, 1, z1 - z0))]
        for _ in range(rng.randint(1, 3)):
            out.append(self.tree(rng.uniform(x0 + 3, x1 - 3), rng.uniform(z0 + 3, z1 - 3)))
        return out

    def house(self, cell):
        rng = self.rng
        x0, x1, z0, z1 = cell
        w = min(x1 - x0 - 4, rng.uniform(9, 13))
        d = min(z1 - z0 - 4, rng.uniform(8, 11))
        h = rng.uniform(4.5, 7.5)
        cx, cz = (x0 + x1) / 2, (z0 + z1) / 2
        wall = jitter(rng, rng.choice([CREAM, (0.78, 0.84, 0.9), (0.86, 0.74, 0.62),
                                       (0.8, 0.86, 0.74), (0.9, 0.9, 0.88)]))
        roof = jitter(rng, rng.choice([(0.55, 0.22, 0.17), (0.32, 0.33, 0.36), (0.45, 0.3, 0.22)]))
        out = [part("Garden", "plane", GRASS, (cx, 0.12, cz), (x1 - x0, 1, z1 - z0)),
               self.solid("House", "box", wall, (cx, h / 2, cz), (w, h, d), bands=2.8)]
        # A gable: a long box turned 45 degrees about its ridge, half above the walls.
        s = d / math.sqrt(2)
        out.append(part("Roof", "box", roof, (cx, h, cz), (w + 0.8, s, s), rot=(45, 0, 0)))
        if rng.random() < 0.5:
            out.append(self.tree(x0 + 2.5, z1 - 2.5))
        return out

    def block_edge(self, i, j, lot):
        rng = self.rng
        out = []
        for c in self.cells(lot, 4, 4, 2):
            if rng.random() < 0.15:
                out += self.yard_trees(c)
            else:
                out += self.house(c)
        return out

    def block_park(self, i, j, lot):
        rng = self.rng
        x0, x1, z0, z1 = lot
        cx, cz = (x0 + x1) / 2, (z0 + z1) / 2
        out = [part("Lawn", "plane", PARK_GRASS, (cx, 0.12, cz), (x1 - x0 + 8, 1, z1 - z0 + 8)),
               part("Path", "plane", (0.8, 0.72, 0.55), (cx, 0.16, cz), (4, 1, z1 - z0 + 8)),
               part("Path", "plane", (0.8, 0.72, 0.55), (cx, 0.17, cz), (x1 - x0 + 8, 1, 4))]
        if (i, j) == (1, 8):
            out.append(part("FountainBasin", "cylinder", STONE, (cx, 0.4, cz), (14, 0.8, 14)))
            out.append(part("FountainWater", "cylinder", SHORE, (cx, 0.82, cz), (12.5, 0.05, 12.5)))
            out.append(part("FountainJet", "cone", (0.75, 0.9, 0.95), (cx, 2.5, cz), (1.6, 4, 1.6),
                            alpha=0.6))
        for _ in range(26):
            x, z = rng.uniform(x0, x1), rng.uniform(z0, z1)
            if abs(x - cx) < 4 or abs(z - cz) < 4 or math.hypot(x - cx, z - cz) < 10:
                continue
            out.append(self.tree(x, z, big=True))
        return out

    def block_harbour(self, i, j, lot):
        rng = self.rng
        x0, x1, z0, z1 = lot
        out = [part("Yard", "plane", (0.55, 0.55, 0.53), ((x0 + x1) / 2, 0.12, (z0 + z1) / 2),
                    (x1 - x0, 1, z1 - z0))]
        if j % 2 == 0:
            # A warehouse.
            w, d, h = x1 - x0 - 10, (z1 - z0) * 0.6, rng.uniform(10, 15)
            cx, cz = (x0 + x1) / 2, z0 + d / 2 + 4
            out.append(self.solid("Warehouse", "box", jitter(rng, (0.5, 0.56, 0.6)), (cx, h / 2, cz),
                                  (w, h, d)))
            out.append(part("WarehouseRoof", "box", jitter(rng, (0.62, 0.35, 0.25)), (cx, h + 0.3, cz),
                            (w + 1, 0.6, d + 1)))
            zstart = cz + d / 2 + 6
        else:
            zstart = z0 + 4
        colours = [(0.72, 0.2, 0.15), (0.15, 0.35, 0.62), (0.9, 0.5, 0.12), (0.2, 0.5, 0.3),
                   (0.85, 0.85, 0.82), (0.5, 0.3, 0.55)]
        z = zstart
        while z + 2.5 < z1 - 2:
            x = x0 + 3
            while x + 12 < x1 - 2:
                n = rng.randint(1, 3)
                out.append(self.solid("Containers", "box", rng.choice(colours),
                                      (x + 6, 1.3 * n, z + 1.25), (12, 2.6 * n, 2.5)))
                x += 13.5
            z += 5.5
        return out

    def block_site(self, i, j, lot):
        """A fenced building site: its inside is a fail zone."""
        rng = self.rng
        x0, x1, z0, z1 = lot
        cx, cz = (x0 + x1) / 2, (z0 + z1) / 2
        w, d = x1 - x0, z1 - z0
        out = [part("Dirt", "plane", (0.45, 0.36, 0.26), (cx, 0.12, cz), (w, 1, d)),
               part("Pit", "box", (0.3, 0.24, 0.18), (cx, 0.16, cz), (w * 0.6, 0.1, d * 0.5))]
        # Fence panels, orange and white, with a gate gap on the south side.
        fence = []
        step = 6.0
        for side in range(4):
            length = w if side % 2 == 0 else d
            k = 0
            t = -length / 2 + step / 2
            while t < length / 2:
                if side == 0 and abs(t) < 8:
                    t += step
                    continue
                rgb = (0.95, 0.45, 0.1) if k % 2 == 0 else (0.92, 0.92, 0.9)
                if side == 0:
                    p, s = (cx + t, 1.1, z0), (step - 0.3, 2.2, 0.15)
                elif side == 1:
                    p, s = (x1, 1.1, cz + t), (0.15, 2.2, step - 0.3)
                elif side == 2:
                    p, s = (cx + t, 1.1, z1), (step - 0.3, 2.2, 0.15)
                else:
                    p, s = (x0, 1.1, cz + t), (0.15, 2.2, step - 0.3)
                fence.append(part("Fence", "box", rgb, p, s))
                t += step
                k += 1
        out.append(node("Fence", children=fence))
        # The gate gap is closed with a barrier and a yellow warning sign, and the fence
        # carries a flashing lamp at each corner, so the site reads as a place to keep out of.
        out.append(striped_barrier("SiteGate", (cx, 0, z0 - 0.6), 0, 16.5, DANGER_SIGN))
        for k, (lx, lz) in enumerate(((x0, z0), (x1, z0), (x0, z1), (x1, z1))):
            out.append(part("SiteLamp%d" % k, "sphere", AMBER, (lx, 2.6, lz), (0.6, 0.6, 0.6),
                            emission=AMBER, strength=2.0, pulse=1.0))
        # A tower crane and the first floors of the new building.
        mx, mz = x0 + 14, z1 - 14
        out.append(self.solid("CraneMast", "box", YELLOW, (mx, 27, mz), (2.2, 54, 2.2)))
        out.append(part("CraneJib", "box", YELLOW, (mx + 14, 54.8, mz), (44, 1.6, 1.6)))
        out.append(part("CraneCab", "box", (0.9, 0.9, 0.85), (mx + 1.5, 52.5, mz), (3, 2.5, 3)))
        out.append(part("CraneWeight", "box", (0.4, 0.4, 0.42), (mx - 6, 53.5, mz), (4, 3, 2.4)))
        out.append(part("CraneLight", "sphere", (1, 0.2, 0.1), (mx + 36, 56, mz), (1, 1, 1),
                        emission=(1, 0.2, 0.1), strength=2, pulse=1))
        out.append(self.solid("Frame", "box", (0.6, 0.6, 0.6), (cx + 8, 6, cz + 4), (30, 12, 22)))
        out.append(self.solid("Cabin", "box", (0.3, 0.5, 0.7), (x1 - 10, 1.4, z0 + 8), (8, 2.8, 3)))
        for k in range(3):
            out.append(part("Pipes", "cylinder", (0.5, 0.5, 0.52), (cx - 20 + k * 1.1, 0.55, cz - 16),
                            (1, 10, 1), rot=(90, 0, 0)))
        # The fail zone: the whole site up to the height of the frame.
        self.fail_boxes.append((cx - (w - 2) / 2, cx + (w - 2) / 2, 0, 12, cz - (d - 2) / 2, cz + (d - 2) / 2))
        out.append(node("SiteZone", tag="fail", pos=(cx, 6, cz),
                        comps=[box_collider(size=(w - 2, 12, d - 2), trigger=True),
                               fail_reason("Into a building site")]))
        return out

    # ------------------------------------------------------------ river, sea, bridges

    def river(self):
        z0, z1 = RIVER_Z
        zc, width = (z0 + z1) / 2, z1 - z0
        x0, x1 = -1600.0, QUAY_X
        kids = [
            part("RiverWater", "plane", WATER, ((x0 + x1) / 2, WATER_Y, zc), (x1 - x0, 1, width)),
            part("ShoreS", "plane", SHORE, ((x0 + x1) / 2, WATER_Y + 0.02, z0 + 2), (x1 - x0, 1, 4)),
            part("ShoreN", "plane", SHORE, ((x0 + x1) / 2, WATER_Y + 0.02, z1 - 2), (x1 - x0, 1, 4)),
            part("BankS", "box", STONE, ((x0 + x1) / 2, -1.5, z0 - 0.5), (x1 - x0, 3, 1)),
            part("BankN", "box", STONE, ((x0 + x1) / 2, -1.5, z1 + 0.5), (x1 - x0, 3, 1)),
            # Riverside promenades between the roads and the banks.
            part("PromenadeS", "plane", PAVE, (0, 0.05, 235), (1144, 1, 10)),
            part("PromenadeN", "plane", PAVE, (0, 0.05, 325), (1144, 1, 10)),
        ]
        # Railings along both banks (decoration: low enough to drive into the river over).
        for zr in (z0 + 0.4, z1 - 0.4):
            for k in range(N):
                xa, xb = ROADS[k], ROADS[k + 1]
                if k in BRIDGES or k + 1 in BRIDGES:
                    # Leave the bridge heads open.
                    if k in BRIDGES:
                        xa += hw_x(k) + 4
                    if k + 1 in BRIDGES:
                        xb -= hw_x(k + 1) + 4
                kids.append(part("Railing", "box", (0.3, 0.32, 0.35), ((xa + xb) / 2, 0.9, zr),
                                 (xb - xa, 0.12, 0.12)))
        # The water itself: a solid surface the car touches, with a trigger band just above.
        kids.append(node("River", tag="water", pos=((x0 + x1) / 2, WATER_Y - 5, zc), comps=[
            fail_reason("Into the river", "splash"),
            box_collider(size=(x1 - x0, 10, width)),
            box_collider(size=(x1 - x0, 1.2, width), center=(0, 5.6, 0), trigger=True)]))
        kids.append(self.boats())
        kids.append(self.sea())
        kids.append(splash())
        return node("River", children=kids)

    def boats(self):
        """Two boats plying the river (decoration: no colliders), passing between the piers."""
        out = []
        for k, (z, x0, x1, period, rgb) in enumerate(((272.0, -560.0, 520.0, 150.0, (0.85, 0.2, 0.15)),
                                                       (290.0, 480.0, -420.0, 120.0, (0.2, 0.4, 0.7)))):
            heading = 90 if x1 > x0 else -90
            boat = node("Boat", rot=(0, heading, 0), children=[
                part("Hull", "box", rgb, (0, -1.1, 0), (4, 1.4, 12)),
                part("Bow", "wedge", rgb, (0, -1.1, 7), (4, 1.4, 2), rot=(0, 180, 0)),
                part("Cabin", "box", (0.92, 0.92, 0.9), (0, 0.3, -1.5), (3, 1.6, 4.5), bands=1.2),
                part("Wake", "plane", (0.85, 0.92, 0.95), (0, -1.55, -8), (3.5, 1, 6), alpha=0.5),
            ])
            times = [0, period * 0.48, period * 0.5, period * 0.98, period]
            xs = [x0, x1, x1, x0, x0]
            keys = [[x, WATER_Y + 1.2, z] for x in xs]
            rots = [[0, heading, 0], [0, heading, 0], [0, heading + 180, 0], [0, heading + 180, 0],
                    [0, heading + 360, 0]]
            out.append(node("BoatRoute%d" % k, pos=(x0, WATER_Y + 1.2, z), comps=[
                comp("KeyframeAnimation", {"loop": True, "duration": period, "tracks": [
                    {"target": "", "times": times, "position": [vec(*p) for p in keys]},
                    {"target": "Boat", "times": times, "rotation": [vec(*r) for r in rots]}]})],
                children=[boat]))
        return node("Boats", children=out)

    def sea(self):
        x0, x1, z0, z1 = QUAY_X, 1700.0, -1600.0, 1600.0
        xc, zc = (x0 + x1) / 2, (z0 + z1) / 2
        return node("Sea", children=[
            part("SeaWater", "plane", WATER, (xc, WATER_Y, zc), (x1 - x0, 1, z1 - z0)),
            part("QuayWall", "box", STONE, (x0 + 0.5, -1.5, 0), (1, 3, 1440)),
            node("SeaBody", tag="water", pos=(xc, WATER_Y - 5, zc), comps=[
                fail_reason("Into the sea", "splash"),
                box_collider(size=(x1 - x0, 10, z1 - z0)),
                box_collider(size=(x1 - x0, 1.2, z1 - z0), center=(0, 5.6, 0), trigger=True)]),
        ])

    def bridges(self):
        kids = []
        z0, z1 = RIVER_Z
        for i in BRIDGES:
            x = ROADS[i]
            half = hw_x(i) + 3
            deck_verts = [(-half, 0, z0), (half, 0, z0), (-half, 0, z1), (half, 0, z1)]
            b = [
                node("Deck", pos=(x, 0, 0), tag="Land", comps=[mesh_collider(deck_verts, [0, 2, 1, 1, 2, 3])]),
                part("DeckBody", "box", (0.5, 0.5, 0.52), (x, -0.8, (z0 + z1) / 2), (2 * half, 1.6, z1 - z0)),
                part("DeckRoad", "plane", ASPHALT, (x, 0.01, (z0 + z1) / 2), (2 * hw_x(i), 1, z1 - z0 + 20)),
                part("Centre", "plane", YELLOW, (x, 0.03, (z0 + z1) / 2), (0.4, 1, z1 - z0 + 20)),
            ]
            for s in (-1, 1):
                b.append(part("Walkway", "plane", PAVE, (x + s * (hw_x(i) + 1.5), 0.05, (z0 + z1) / 2),
                              (3, 1, z1 - z0)))
                b.append(self.solid("Parapet", "box", (0.75, 0.74, 0.7),
                                    (x + s * (half - 0.2), 0.55, (z0 + z1) / 2), (0.4, 1.1, z1 - z0)))
            for zp in (z0 + 26, z1 - 26):
                b.append(part("Pier", "box", STONE, (x, -4, zp), (2 * half - 4, 6, 4)))
            if i == AVENUE:
                b += self.cable_stays(x, half)
            else:
                b += self.arches(x, half)
            kids.append(node("Bridge_%d" % i, children=b))
        return node("Bridges", children=kids)

    def cable_stays(self, x, half):
        """Two pylons in mid-river with fans of cables down to the deck edges."""
        out = []
        z0, z1 = RIVER_Z
        zc = (z0 + z1) / 2
        top = 46.0
        for s in (-1, 1):
            px = x + s * (half + 1.5)
            out.append(self.solid("Pylon", "box", (0.85, 0.84, 0.8), (px, top / 2 - 2, zc), (2.4, top + 4, 3)))
            out.append(part("PylonLight", "sphere", (1, 0.2, 0.15), (px, top + 0.6, zc), (1.2, 1.2, 1.2),
                            emission=(1, 0.15, 0.1), strength=2.5, pulse=0.8, phase=0.5 if s > 0 else 0))
            for k in range(1, 5):
                for dz in (-1, 1):
                    ez = zc + dz * k * 9
                    ey = 1.0
                    ty = top - 2 - k * 3
                    length = math.hypot(ez - zc, ty - ey)
                    pitch = math.degrees(math.atan2(ez - zc, ty - ey))
                    out.append(part("Cable", "box", (0.9, 0.9, 0.9),
                                    (px - s * 0.8, (ty + ey) / 2, (zc + ez) / 2), (0.15, length, 0.15),
                                    rot=(pitch, 0, 0)))
        out.append(part("Crossbeam", "box", (0.85, 0.84, 0.8), (x, top - 1, zc), (2 * half + 3, 2, 2.4)))
        return out

    def arches(self, x, half):
        """A steel arch on each side of the deck, built from straight pieces."""
        out = []
        z0, z1 = RIVER_Z
        span, rise = z1 - z0 - 4, 18.0
        pts = []
        n = 8
        for k in range(n + 1):
            t = k / n
            z = z0 + 2 + span * t
            y = 4 * rise * t * (1 - t)
            pts.append((z, y))
        for s in (-1, 1):
            ax = x + s * (half - 0.2)
            for k in range(n):
                (za, ya), (zb, yb) = pts[k], pts[k + 1]
                length = math.hypot(zb - za, yb - ya)
                pitch = -math.degrees(math.atan2(yb - ya, zb - za))
                out.append(part("Arch", "box", (0.2, 0.38, 0.55), (ax, (ya + yb) / 2 + 1.1, (za + zb) / 2),
                                (0.7, 0.9, length + 0.3), rot=(pitch, 0, 0)))
            for k in range(1, n):
                z, y = pts[k]
                out.append(part("Hanger", "box", (0.8, 0.8, 0.8), (ax, (y + 1.1) / 2, z), (0.12, y, 0.12)))
        return out

    def harbour_front(self):
        kids = [part("Quay", "plane", (0.58, 0.57, 0.55), ((572 + QUAY_X) / 2, 0.05, -160),
                     (QUAY_X - 572, 1, 800)),
                part("QuayNorth", "plane", (0.58, 0.57, 0.55), ((572 + QUAY_X) / 2, 0.05, 445),
                     (QUAY_X - 572, 1, 250))]
        # Gantry cranes along the quay.
        for k, z in enumerate((-420, -250, -80)):
            cx = 586.0
            rgb = (0.85, 0.35, 0.12) if k % 2 == 0 else (0.15, 0.4, 0.7)
            for dz in (-7, 7):
                for dx in (-9, 9):
                    kids.append(self.solid("CraneLeg", "box", rgb, (cx + dx, 14, z + dz), (1.4, 28, 1.4)))
            for dz in (-6.5, 6.5):
                kids.append(part("CraneGirder", "box", rgb, (cx + 12, 29, z + dz), (60, 2.2, 1.6)))
            for dx in (-9, 9, 27):
                kids.append(part("CraneTie", "box", rgb, (cx + dx, 29, z), (1.2, 1.2, 13)))
            kids.append(part("CraneHouse", "box", (0.9, 0.9, 0.88), (cx + 2, 32, z), (6, 4, 8)))
            kids.append(part("CraneTip", "sphere", (1, 0.2, 0.15), (cx + 41, 30.5, z), (1, 1, 1),
                             emission=(1, 0.15, 0.1), strength=2.5, pulse=0.7))
        # A cargo ship alongside.
        hull = (632, -3, -250)
        kids.append(self.solid("ShipHull", "box", (0.45, 0.12, 0.1), hull, (22, 8, 140)))
        kids.append(part("ShipDeck", "box", (0.25, 0.25, 0.27), (632, 1.2, -250), (21, 0.4, 138)))
        kids.append(self.solid("ShipBridge", "box", (0.92, 0.92, 0.9), (632, 7, -312), (18, 12, 10),
                               bands=2.8, lit=0.4))
        kids.append(part("ShipStack", "cylinder", (0.2, 0.2, 0.22), (632, 15, -306), (3, 6, 3)))
        colours = [(0.72, 0.2, 0.15), (0.15, 0.35, 0.62), (0.9, 0.5, 0.12), (0.2, 0.5, 0.3)]
        for r in range(8):
            for c in range(3):
                kids.append(self.solid("ShipContainers", "box", colours[(r + c) % 4],
                                       (625 + c * 7, 2.7, -290 + r * 14), (6, 2.6 * (1 + (r + c) % 2), 12)))
        # A lighthouse at the river mouth.
        kids.append(self.solid("Lighthouse", "cylinder", WHITE, (606, 12, 332), (6, 24, 6)))
        kids.append(part("LighthouseBand", "cylinder", (0.8, 0.15, 0.12), (606, 18, 332), (6.2, 3, 6.2)))
        kids.append(part("LighthouseLamp", "sphere", (1, 0.95, 0.8), (606, 25.5, 332), (3, 3, 3),
                         emission=(1, 0.9, 0.6), strength=3, pulse=0.5))
        return node("Harbour", children=kids)

    # ------------------------------------------------------------ decoration

    def tree(self, x, z, big=False):
        rng = self.rng
        self.tree_count += 1
        kind = rng.choice(["TreeRound", "TreeRound", "TreePine"])
        s = rng.uniform(0.8, 1.25) * (1.3 if big else 1.0)
        return inst(kind, name="Tree", pos=(x, 0, z), rot=(0, rng.uniform(0, 360), 0), scale=(s, s, s))

    def lamp(self, x, z, yaw):
        self.lamp_count += 1
        return inst("StreetLamp", name="Lamp", pos=(x, 0, z), rot=(0, yaw, 0))

    def decor(self):
        kids = []
        # Lamps and trees along the avenue, on both pavements.
        for j in range(N):
            if j == RIVER_ROW:
                continue
            za = ROADS[j] + 12
            zb = ROADS[j + 1] - 12
            z = za
            k = 0
            while z <= zb:
                for s in (-1, 1):
                    x = s * (hw_x(AVENUE) + 1.2)
                    if k % 2 == 0:
                        kids.append(self.lamp(x, z, 90 if s < 0 else -90))
                    else:
                        kids.append(self.tree(s * (hw_x(AVENUE) + 2.8), z))
                z += 22
                k += 1
        # Lamps along the riverside roads.
        for zr, s in ((ROADS[RIVER_ROW], 1), (ROADS[RIVER_ROW + 1], -1)):
            x = -550.0
            while x <= 550:
                if all(abs(x - ROADS[b]) > hw_x(b) + 6 for b in BRIDGES):
                    kids.append(self.lamp(x, zr + s * 7.2, 0 if s < 0 else 180))
                x += 40
        # Lamps on the downtown corners.
        for i in range(2, 9):
            for j in range(2, 9):
                if i == AVENUE or j in (RIVER_ROW, RIVER_ROW + 1):
                    continue
                x, z = ROADS[i] + hw_x(i) + 1.2, ROADS[j] + hw_z(j) + 1.2
                kids.append(self.lamp(x, z, -135))
        # Trees on the green verge outside the ring road.
        rng = self.rng
        for _ in range(140):
            side = rng.randrange(3)
            t = rng.uniform(-600, 600)
            d = rng.uniform(575, 630)
            if side == 0:
                x, z = -d, t
            elif side == 1:
                x, z = t, -d
            else:
                x, z = t, d
            if RIVER_Z[0] - 6 < z < RIVER_Z[1] + 6 or x > 570:
                continue
            # The chase's cut-scene lot and its camera's path stay clear.
            if CUTSCENE_CLEAR[0] < x < CUTSCENE_CLEAR[1] and CUTSCENE_CLEAR[2] < z < CUTSCENE_CLEAR[3]:
                continue
            kids.append(self.tree(x, z))
        # The city-edge fence, where the fail zones begin.
        fence = []
        for (cx, cz, w, d) in ((-EDGE + 8, 0, 0.3, 1260), (0, -EDGE + 8, 1260, 0.3), (0, EDGE - 8, 1260, 0.3)):
            fence.append(part("EdgeFence", "box", (0.85, 0.3, 0.15), (cx, 0.9, cz), (max(w, 0.3), 0.3, max(d, 0.3))))
            fence.append(part("EdgeFence", "box", (0.92, 0.92, 0.9), (cx, 0.5, cz), (max(w, 0.3), 0.3, max(d, 0.3))))
        kids.append(node("EdgeFence", children=fence))
        kids.append(edge_barriers())
        kids.append(river_barriers())
        return node("Decor", children=kids)

    def fail_zones(self):
        big = 2400.0
        zones = [
            ("EdgeWest", (-EDGE - 60, 300, 0), (120, 640, big), "Off the map"),
            ("EdgeSouth", (0, 300, -EDGE - 60), (big, 640, 120), "Off the map"),
            ("EdgeNorth", (0, 300, EDGE + 60), (big, 640, 120), "Off the map"),
            ("EdgeEast", (EAST_EDGE + 60, 300, 0), (120, 640, big), "Off the map"),
            ("Ceiling", (0, 660, 0), (big, 40, big), "Too high"),
        ]
        for _, (x, y, z), (w, h, d), _ in zones:
            self.fail_boxes.append((x - w / 2, x + w / 2, y - h / 2, y + h / 2, z - d / 2, z + d / 2))
        kids = [node(name, tag="fail", pos=pos,
                     comps=[box_collider(size=size, trigger=True), fail_reason(why)])
                for name, pos, size, why in zones]
        return node("FailZones", children=kids)


def templates():
    """Decoration templates: trees and street lamps (no colliders)."""
    lamp = node("StreetLamp", children=[
        part("Pole", "cylinder", (0.28, 0.3, 0.33), (0, 4, 0), (0.25, 8, 0.25)),
        part("Arm", "box", (0.28, 0.3, 0.33), (0, 7.9, 1.0), (0.15, 0.15, 2.2)),
        part("Head", "box", (0.95, 0.9, 0.75), (0, 7.75, 2.0), (0.5, 0.2, 0.9),
             emission=WARM_LIGHT, strength=0.8),
    ])
    round_tree = node("TreeRound", children=[
        part("Trunk", "cylinder", (0.42, 0.3, 0.2), (0, 1.5, 0), (0.45, 3, 0.45)),
        part("Crown", "sphere", (0.3, 0.52, 0.24), (0, 4.2, 0), (4.2, 3.8, 4.2)),
        part("CrownTop", "sphere", (0.36, 0.58, 0.26), (0.5, 5.4, -0.3), (2.6, 2.4, 2.6)),
    ])
    pine = node("TreePine", children=[
        part("Trunk", "cylinder", (0.4, 0.28, 0.18), (0, 1, 0), (0.4, 2, 0.4)),
        part("Crown", "cone", (0.2, 0.42, 0.25), (0, 4.2, 0), (3.6, 5.6, 3.6)),
        part("CrownTop", "cone", (0.24, 0.47, 0.28), (0, 6.4, 0), (2.4, 3.4, 2.4)),
    ])
    return {"StreetLamp": lamp, "TreeRound": round_tree, "TreePine": pine}
