#!/usr/bin/env python3
"""Writes the seed corpus of import_fuzz: tiny models of each format, their first byte the
format's place in the fuzz target's table, and a few import messages."""
import base64
import json
import os
import struct
import sys

HINTS = ["ply", "stl", "off", "gltf", "glb", "obj", "3ds", "dae", "fbx", "x", "ac", "raw"]
MESSAGE = len(HINTS)

POINTS = [(0.5, -1.25, 2.0), (3.0, 0.0, -0.75), (-2.5, 1.5, 0.25), (0.0, 4.0, 1.0)]
FACES = [(0, 1, 2), (0, 3, 1), (1, 3, 2), (2, 3, 0)]


def ply(binary):
    head = ("ply\nformat %s 1.0\nelement vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
            "element face 4\nproperty list uchar int vertex_indices\nend_header\n"
            % ("binary_little_endian" if binary else "ascii")).encode()
    if binary:
        return head + b"".join(struct.pack("<3f", *p) for p in POINTS) + \
            b"".join(struct.pack("<B3i", 3, *f) for f in FACES)
    return head + "".join("%g %g %g\n" % p for p in POINTS).encode() + \
        "".join("3 %d %d %d\n" % f for f in FACES).encode()


def stl(binary):
    if binary:
        body = b"".join(struct.pack("<3f", 0, 0, 0) + b"".join(struct.pack("<3f", *POINTS[c]) for c in f) +
                        struct.pack("<H", 0) for f in FACES)
        return b" " * 80 + struct.pack("<I", len(FACES)) + body
    text = "solid t\n"
    for f in FACES:
        text += " facet normal 0 0 0\n  outer loop\n"
        text += "".join("   vertex %g %g %g\n" % POINTS[c] for c in f)
        text += "  endloop\n endfacet\n"
    return (text + "endsolid t\n").encode()


def off():
    return ("OFF\n4 4 0\n" + "".join("%g %g %g\n" % p for p in POINTS) +
            "".join("3 %d %d %d\n" % f for f in FACES) + "4 0 1 2 3\n").encode().replace(b"4 4 0", b"4 5 0")


def gltf_parts(nodes):
    buffer = b"".join(struct.pack("<3f", *p) for p in POINTS) + b"".join(struct.pack("<3H", *f) for f in FACES)
    doc = {"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}], "nodes": nodes,
           "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1, "mode": 4}]}],
           "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 48},
                           {"buffer": 0, "byteOffset": 48, "byteLength": 24}],
           "accessors": [{"bufferView": 0, "componentType": 5126, "count": 4, "type": "VEC3",
                          "min": [-2.5, -1.25, -0.75], "max": [3.0, 4.0, 2.0]},
                         {"bufferView": 1, "componentType": 5123, "count": 12, "type": "SCALAR"}]}
    return doc, buffer


def gltf(nodes):
    doc, buffer = gltf_parts(nodes)
    doc["buffers"] = [{"byteLength": len(buffer),
                       "uri": "data:application/octet-stream;base64," + base64.b64encode(buffer).decode()}]
    return json.dumps(doc, separators=(",", ":")).encode()


def glb():
    doc, buffer = gltf_parts([{"mesh": 0, "translation": [1, 2, 3]}])
    doc["buffers"] = [{"byteLength": len(buffer)}]
    text = json.dumps(doc, separators=(",", ":")).encode()
    text += b" " * (-len(text) % 4)
    buffer += b"\0" * (-len(buffer) % 4)
    chunks = struct.pack("<I4s", len(text), b"JSON") + text + struct.pack("<I4s", len(buffer), b"BIN\0") + buffer
    return struct.pack("<4sII", b"glTF", 2, 12 + len(chunks)) + chunks


def obj():
    return ("".join("v %g %g %g\n" % p for p in POINTS) + "".join("f %d %d %d\n" % tuple(c + 1 for c in f)
                                                                 for f in FACES)).encode()


def raw():
    return ("tetra\n" + "".join(" ".join("%g %g %g" % POINTS[c] for c in f) + "\n" for f in FACES)).encode()


def message(kind, count, body):
    return struct.pack("<4sIQ", b"MVIM", kind, count) + body


def seeds():
    index = HINTS.index
    yield "ply_ascii", index("ply"), ply(False)
    yield "ply_binary", index("ply"), ply(True)
    yield "stl_ascii", index("stl"), stl(False)
    yield "stl_binary", index("stl"), stl(True)
    yield "off", index("off"), off()
    yield "gltf", index("gltf"), gltf([{"mesh": 0, "translation": [1, 2, 3]}])
    yield "gltf_nested", index("gltf"), gltf([{"children": [1]}, {"children": [2]}, {"mesh": 0}])
    yield "gltf_shared", index("gltf"), gltf([{"children": [1, 1]}, {"children": [2, 2]}, {"mesh": 0}])
    # Claims the importer's memory limit answers: a triangle instanced 2^30 times, billions
    # of vertices in a few bytes.
    yield "gltf_instanced", index("gltf"), gltf([{"children": [n + 1, n + 1]} for n in range(30)] + [{"mesh": 0}])
    yield "ply_claim", index("ply"), (b"ply\nformat ascii 1.0\nelement vertex 2000000000\nproperty float x\n"
                                      b"property float y\nproperty float z\nend_header\n0 0 0\n")
    yield "off_claim", index("off"), b"OFF\n353535235358 6 0\n-0.5 -0.5 0.5\n"
    yield "glb", index("glb"), glb()
    yield "obj", index("obj"), obj()
    yield "raw", index("raw"), raw()
    yield "message_mesh", MESSAGE, message(1, 1, struct.pack("<9f", 0, 0, 0, 1, 0, 0, 0, 1, 0))
    yield "message_refusal", MESSAGE, message(2, 6, b"broken")
    yield "message_short", MESSAGE, message(1, 2, struct.pack("<9f", 0, 0, 0, 1, 0, 0, 0, 1, 0))


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "corpus/import"
    os.makedirs(folder, exist_ok=True)
    for name, choice, body in seeds():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(bytes([choice]) + body)


if __name__ == "__main__":
    main()
