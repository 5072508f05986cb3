#pragma once

#include <atomic>
#include <istream>
#include <string>
#include <vector>

#include "kestrum/surface.h"

namespace morvane {

// A point or direction in homogeneous form; points are row vectors.
struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;
};

// A 4 x 4 matrix, m[row][column]; rows 0 to 2 of a rigid transform hold its axes,
// row 3 its translation. Default-constructed it is all zeros, not the identity.
struct Mat4 {
    float m[4][4] = {};
};

struct Tri {
    // Corner order decides the side the normal points to.
    Vec3 points[3];
    // In a mesh: the face's own colour (its material's, its corners'), which tints the
    // shade; white leaves the shade as it is. After shading: the colour it is filled with.
    vok::Rgba colour{255, 255, 255, 255};
};

// Colour `a` seen through colour `b`, channel by channel: a * b / 255, rounded; white
// leaves the other exactly as it is. The alpha is `a`'s.
inline vok::Rgba Tinted(vok::Rgba a, vok::Rgba b) {
    auto channel = [](uint8_t x, uint8_t y) { return uint8_t((unsigned(x) * unsigned(y) + 127u) / 255u); };
    return vok::Rgba(channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b), a.a);
}

// A line between two points of a model.
struct Segment {
    Vec3 ends[2];
};

// How far a model's load has come, for another thread to show: the share of the work
// done, 0 to 1, or -1 while the reader cannot tell.
struct LoadProgress {
    std::atomic<float> fraction{-1.0f};
};

struct Mesh {
    std::vector<Tri> tris;
    // The points and lines a file gives besides its faces: drawn one canvas pixel wide
    // when it gives no faces.
    std::vector<Vec3> points;
    std::vector<Segment> lines;

    // Empties every list.
    void Clear() {
        tris.clear();
        points.clear();
        lines.clear();
    }

    // Appends the faces of an OBJ file to tris; false if the file cannot be opened,
    // in which case the mesh is unchanged.
    bool LoadObj(std::string path);
    // Appends the faces of OBJ text read from `in` until its end; material libraries are
    // not looked for.
    void ReadObj(std::istream& in);
};

}  // namespace morvane
