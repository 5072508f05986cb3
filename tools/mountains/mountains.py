#!/usr/bin/env python3
"""Writes the viewer's mountain landscape as OBJ text.

The terrain is a height field over a grid that widens with distance, so that from the
viewer's starting camera (at the origin, looking along +z, with the model placed 16 units
ahead) the triangles cover the view at a roughly even size on screen. Heights come from
ridged gradient noise whose amplitude grows with distance: rolling foothills in front,
a tall range along the skyline. Only integer hashing and + - * / are used, so the output
is the same on every machine for the same arguments.

    python3 tools/mountains/mountains.py --triangles 40000 > objs/mountains.obj
"""

import argparse
import math
import sys

# World-space extent of the grid (the camera sits at the origin).
NEAR_Z = 4.0
FAR_Z = 95.0
# Half-width of a grid row at world depth z: HALF_BASE + HALF_SLOPE * z, a little wider
# than the view (whose half-width is 1.5 z).
HALF_BASE = 4.0
HALF_SLOPE = 1.6
# The model is moved 16 units along +z when it is drawn.
MODEL_OFFSET_Z = 16.0

MASK = 0xFFFFFFFF
STRETCH = 1.8

# Gradients with small integer components: no irrational constants in the arithmetic.
GRADIENTS = ((1, 0), (-1, 0), (0, 1), (0, -1), (1, 1), (-1, 1), (1, -1), (-1, -1),
             (2, 1), (-2, 1), (2, -1), (-2, -1), (1, 2), (-1, 2), (1, -2), (-1, -2))


def lattice_hash(ix, iz, seed):
    h = (ix * 374761393 + iz * 668265263 + seed * 1442695041) & MASK
    h = ((h ^ (h >> 13)) * 1274126177) & MASK
    return h ^ (h >> 16)


class Noise:
    """Gradient noise in about -1..1, with a cache of lattice gradients."""

    def __init__(self, seed):
        self.seed = seed
        self.cache = {}

    def gradient(self, ix, iz):
        key = (ix, iz)
        g = self.cache.get(key)
        if g is None:
            g = GRADIENTS[lattice_hash(ix, iz, self.seed) & 15]
            self.cache[key] = g
        return g

    def __call__(self, x, z):
        ix = math.floor(x)
        iz = math.floor(z)
        fx = x - ix
        fz = z - iz
        g00 = self.gradient(ix, iz)
        g10 = self.gradient(ix + 1, iz)
        g01 = self.gradient(ix, iz + 1)
        g11 = self.gradient(ix + 1, iz + 1)
        n00 = g00[0] * fx + g00[1] * fz
        n10 = g10[0] * (fx - 1.0) + g10[1] * fz
        n01 = g01[0] * fx + g01[1] * (fz - 1.0)
        n11 = g11[0] * (fx - 1.0) + g11[1] * (fz - 1.0)
        u = fx * fx * fx * (fx * (fx * 6.0 - 15.0) + 10.0)
        v = fz * fz * fz * (fz * (fz * 6.0 - 15.0) + 10.0)
        a = n00 + (n10 - n00) * u
        b = n01 + (n11 - n01) * u
        return (a + (b - a) * v) * 0.5


class Terrain:
    def __init__(self, seed, cell):
        self.ridges = [Noise(seed * 16 + k) for k in range(5)]
        self.hills = [Noise(seed * 16 + 8 + k) for k in range(3)]
        # Ground size of a cell per unit of depth: detail finer than a few cells would
        # only show as needles, so octaves fade out below that.
        self.cell = cell

    def detail(self, wavelength, z):
        cells = wavelength / (self.cell * (z + HALF_BASE / HALF_SLOPE))
        return max(0.0, min(1.0, (cells - 3.0) / 3.0))

    def height(self, x, z):
        """Height at world position (x, z)."""
        # Ridged noise: sharp crests where the noise crosses zero, each octave weighted
        # by the one before so that detail gathers on the ridges.
        ridge = 0.0
        weight = 1.0
        wavelength = 30.0
        amplitude = 0.6
        for noise in self.ridges:
            fade = self.detail(wavelength, z)
            if fade == 0.0:
                break
            # Stretched along z: ridges and valleys run away from the camera, so many
            # slopes face sideways and catch less of the light.
            n = noise(x / wavelength + 31.7, z / (wavelength * STRETCH) - 12.3) * 1.4
            # A rounded crest rather than a sharp fold.
            r = 1.0 - math.sqrt(n * n + 0.01)
            r = r * r * weight
            weight = max(0.0, min(1.0, r * 1.5))
            ridge += r * amplitude * fade
            wavelength *= 0.48
            amplitude *= 0.45
        hills = 0.0
        wavelength = 9.0
        amplitude = 1.0
        for noise in self.hills:
            hills += noise(x / wavelength, z / wavelength) * amplitude * self.detail(wavelength, z)
            wavelength *= 0.5
            amplitude *= 0.45
        # Low rolling ground in front of the camera, a tall range along the skyline.
        mountain = 4.0 + 0.3 * z
        return -12.0 + mountain * ridge * ridge * 2.2 + 1.5 * hills


def grid_size(triangles):
    """Rows and columns whose cells come out close to square on the ground."""
    # Rows are spaced in proportion to the row width, so depth steps grow geometrically.
    ratio = (FAR_Z + HALF_BASE / HALF_SLOPE) / (NEAR_Z + HALF_BASE / HALF_SLOPE)
    columns_per_row = 2.0 * HALF_SLOPE / math.log(ratio)
    rows = max(1, round(math.sqrt(triangles / (2.0 * columns_per_row))))
    columns = max(1, round(triangles / (2.0 * rows)))
    return rows, columns, ratio


def write_obj(out, triangles, seed):
    rows, columns, ratio = grid_size(triangles)
    terrain = Terrain(seed, math.log(ratio) / rows)
    shift = HALF_BASE / HALF_SLOPE
    out.write("# Mountain landscape: %d x %d cells, %d triangles.\n" % (columns, rows, 2 * rows * columns))
    out.write("# Written by tools/mountains/mountains.py --triangles %d --seed %d\n" % (triangles, seed))
    out.write("o mountains\n")
    heights = []
    for j in range(rows + 1):
        z = (NEAR_Z + shift) * ratio ** (j / rows) - shift
        half = HALF_BASE + HALF_SLOPE * z
        lines = []
        for i in range(columns + 1):
            x = -half + 2.0 * half * i / columns
            y = round(terrain.height(x, z), 4)
            heights.append(y)
            lines.append("v %.4f %.4f %.4f\n" % (x, y, z - MODEL_OFFSET_Z))
        out.write("".join(lines))
    # Vertex (i, j) is number j * (columns + 1) + i + 1. Each cell is split along the
    # diagonal whose ends differ less in height, which follows the ground more closely.
    # Corners turn from nearer to farther to +x, so the upper side faces +y: the side the
    # camera sees.
    stride = columns + 1
    for j in range(rows):
        lines = []
        for i in range(columns):
            a = j * stride + i + 1
            b = a + 1
            c = a + stride
            d = c + 1
            if abs(heights[a - 1] - heights[d - 1]) <= abs(heights[b - 1] - heights[c - 1]):
                lines.append("f %d %d %d\nf %d %d %d\n" % (a, c, d, a, d, b))
            else:
                lines.append("f %d %d %d\nf %d %d %d\n" % (a, c, b, b, c, d))
        out.write("".join(lines))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--triangles", type=int, default=40000,
                        help="about how many triangles to write (default 40000)")
    parser.add_argument("--seed", type=int, default=1, help="terrain seed (default 1)")
    parser.add_argument("--output", "-o", help="file to write (default: standard output)")
    args = parser.parse_args()
    if args.triangles < 2:
        parser.error("--triangles must be at least 2")
    if args.output:
        with open(args.output, "w", newline="\n") as out:
            write_obj(out, args.triangles, args.seed)
    else:
        write_obj(sys.stdout, args.triangles, args.seed)


if __name__ == "__main__":
    main()
