#pragma once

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
    vok::Rgba colour{0, 0, 0, 255};
};

struct Mesh {
    std::vector<Tri> tris;

    // Appends the faces of an OBJ file to tris; false if the file cannot be opened,
    // in which case the mesh is unchanged.
    bool LoadObj(std::string path);
    // Appends the faces of OBJ text read from `in` until its end.
    void ReadObj(std::istream& in);
};

}  // namespace morvane
