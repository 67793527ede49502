#!/usr/bin/env python3
"""Draws a top-down PNG of the generated city with the level routes, for checking a change
to the generator at a glance:

    python3 tools/citygen/mapview.py OUT.png [LEVEL ...]

Buildings are shaded by height, water is teal, fail zones red; road checkpoints are amber
squares, sky checkpoints cyan, coins yellow dots.
"""

import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import city as C  # noqa: E402
import levels as LV  # noqa: E402

SCALE = 0.75  # pixels per metre
HALF = 720


def png(path, w, h, rows):
    raw = b"".join(b"\x00" + bytes(r) for r in rows)

    def chunk(tag, data):
        c = struct.pack(">I", len(data)) + tag + data
        return c + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "city_map.png"
    wanted = [int(a) for a in sys.argv[2:]] or list(range(LV.LEVELS))
    town = C.City()
    town.build()
    routes = LV.plan_all(town)
    n = int(2 * HALF * SCALE)
    img = [[0, 0, 0] * n for _ in range(n)]

    def put(x, z, rgb):
        px = int((x + HALF) * SCALE)
        pz = int((HALF - z) * SCALE)
        if 0 <= px < n and 0 <= pz < n:
            img[pz][3 * px:3 * px + 3] = rgb

    def fill(x0, x1, z0, z1, rgb):
        step = 1 / SCALE
        z = z0
        while z <= z1:
            x = x0
            while x <= x1:
                put(x, z, rgb)
                x += step
            z += step

    fill(-HALF, HALF, -HALF, HALF, (100, 140, 80))
    fill(-HALF, C.QUAY_X, C.RIVER_Z[0], C.RIVER_Z[1], (20, 90, 100))
    fill(C.QUAY_X, HALF, -HALF, HALF, (20, 90, 100))
    for i, rx in enumerate(C.ROADS):
        fill(rx - C.hw_x(i), rx + C.hw_x(i), -566, 566, (50, 50, 55))
        fill(-566, 566, rx - 6, rx + 6, (50, 50, 55))
    fill(-HALF, C.QUAY_X, C.RIVER_Z[0], C.RIVER_Z[1], (20, 90, 100))
    for i in C.BRIDGES:
        fill(C.ROADS[i] - C.hw_x(i), C.ROADS[i] + C.hw_x(i), C.RIVER_Z[0], C.RIVER_Z[1], (80, 80, 85))
    for b in sorted(town.solids, key=lambda s: s[3]):
        g = min(255, int(90 + b[3]))
        fill(b[0], b[1], b[4], b[5], (g, g, g))
    for (i, j) in C.SITES:
        x0, x1, z0, z1 = C.block_rect(i, j)
        for t in range(int(x0), int(x1)):
            put(t, z0 + 5, (220, 40, 30))
            put(t, z1 - 5, (220, 40, 30))
    for level in wanted:
        r = routes[level]
        for x, y, z in r.coin_positions(LV.coin_count(level)):
            fill(x - 1.5, x + 1.5, z - 1.5, z + 1.5, (255, 230, 40) if y < 6 else (255, 255, 150))
        for kind, p, yaw, d in r.checkpoints:
            rgb = (255, 160, 20) if kind == "road" else (40, 220, 255)
            fill(p[0] - 5, p[0] + 5, p[2] - 5, p[2] + 5, rgb)
    fill(LV.START[0] - 4, LV.START[0] + 4, LV.START[2] - 4, LV.START[2] + 4, (255, 40, 200))
    png(out, n, n, img)
    print(out)


if __name__ == "__main__":
    main()
