#!/usr/bin/env python3
"""Writes objs/torus.stl: a tilted torus of radius 300 as a binary STL file, a model in
a format other than OBJ and far from the viewer's units, for the README's picture."""
import math
import struct
import sys

RING, TUBE = 300.0, 110.0
AROUND, ACROSS = 64, 24
TILT = math.radians(60.0)


def point(u, v):
    a, b = 2 * math.pi * u / AROUND, 2 * math.pi * v / ACROSS
    x = (RING + TUBE * math.cos(b)) * math.cos(a)
    y = (RING + TUBE * math.cos(b)) * math.sin(a)
    z = TUBE * math.sin(b)
    # Tilted about x, so the ring is seen at an angle.
    return (x, y * math.cos(TILT) - z * math.sin(TILT), y * math.sin(TILT) + z * math.cos(TILT))


def main(path):
    tris = []
    for u in range(AROUND):
        for v in range(ACROSS):
            p00, p10 = point(u, v), point(u + 1, v)
            p01, p11 = point(u, v + 1), point(u + 1, v + 1)
            tris += [(p00, p11, p01), (p00, p10, p11)]
    with open(path, "wb") as out:
        out.write(b"torus written by tools/models/torus.py".ljust(80, b" "))
        out.write(struct.pack("<I", len(tris)))
        for tri in tris:
            out.write(struct.pack("<3f", 0.0, 0.0, 0.0))
            for p in tri:
                out.write(struct.pack("<3f", *p))
            out.write(struct.pack("<H", 0))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "objs/torus.stl")
