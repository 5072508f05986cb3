#pragma once

#include "camera.h"
#include "geometry.h"

namespace morvane {

// The smallest axis-aligned box around every corner of a mesh.
struct Bounds {
    Vec3 low;
    Vec3 high;
    // False for a mesh without points (corners, points, line ends) or with one that is
    // not a finite number.
    bool valid = false;
};

Bounds MeshBounds(const Mesh& mesh);

// Where FrameMesh put a model: the factor it scaled by and the camera's start.
struct Framing {
    float scale = 1.0f;
    Vec3 cameraPosition{0.0f, 0.0f, 0.0f, 1.0f};
    bool framed = false;
};

// Centres the mesh's box on the origin of its own space, scales it by a power of two,
// 2^k, so that its longest side is 8 to 16 units (a power of two adds no rounding of its
// own, and the walking speed suits every model), and turns it half a turn about +y
// (x and z negated, exactly), so that the camera, which looks along +z, sees the model's
// +z side, the side model files face towards the viewer. The viewer places the mesh 16
// units along +z; the returned camera position looks along +z from the distance where the
// box's near face fills 90% of the canvas height or width, whichever it reaches first.
// An empty mesh, or one with a corner that is not a finite number, is left as it is
// (framed = false).
Framing FrameMesh(Mesh& mesh);

}  // namespace morvane
