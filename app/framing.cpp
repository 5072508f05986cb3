#include "framing.h"

#include <algorithm>
#include <cmath>

namespace morvane {

namespace {

// Where the viewer places a mesh: this far along +z from the world's origin.
constexpr float kMeshDistance = 16.0f;
// The view's half extents at one unit of depth: 90 degrees vertically, the canvas aspect
// (720 x 480) horizontally.
constexpr float kHalfHeightPerDepth = 1.0f;
constexpr float kHalfWidthPerDepth = 1.5f;
// The share of the canvas the near face reaches.
constexpr float kFill = 0.9f;

bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Calls visit(point) for every point of the mesh: the corners of its triangles, its
// points and the ends of its lines.
template <typename AnyMesh, typename Visit>
void ForEachPoint(AnyMesh& mesh, Visit&& visit) {
    for (auto& tri : mesh.tris)
        for (auto& p : tri.points) visit(p);
    for (auto& p : mesh.points) visit(p);
    for (auto& line : mesh.lines)
        for (auto& p : line.ends) visit(p);
}

}  // namespace

Bounds MeshBounds(const Mesh& mesh) {
    Bounds box;
    bool finite = true;
    bool first = true;
    ForEachPoint(mesh, [&](const Vec3& p) {
        finite = finite && Finite(p);
        if (first) box.low = box.high = p;
        first = false;
        box.low = {std::min(box.low.x, p.x), std::min(box.low.y, p.y), std::min(box.low.z, p.z), 1.0f};
        box.high = {std::max(box.high.x, p.x), std::max(box.high.y, p.y), std::max(box.high.z, p.z), 1.0f};
    });
    if (first || !finite) return Bounds{};
    box.valid = true;
    return box;
}

Framing FrameMesh(Mesh& mesh) {
    Framing framing;
    const Bounds box = MeshBounds(mesh);
    if (!box.valid) return framing;
    // Halves first: the sum of two large coordinates could overflow.
    const float cx = box.low.x * 0.5f + box.high.x * 0.5f;
    const float cy = box.low.y * 0.5f + box.high.y * 0.5f;
    const float cz = box.low.z * 0.5f + box.high.z * 0.5f;
    const double longest = std::max({double(box.high.x) - box.low.x, double(box.high.y) - box.low.y,
                                     double(box.high.z) - box.low.z});
    float scale = 1.0f;
    if (longest > 0.0) {
        int exponent = 0;
        std::frexp(longest, &exponent);  // longest = m * 2^exponent, m in [0.5, 1)
        scale = float(std::ldexp(1.0, 4 - exponent));
        if (!std::isfinite(scale) || scale == 0.0f) return framing;
    }
    ForEachPoint(mesh, [&](Vec3& p) { p = {(cx - p.x) * scale, (p.y - cy) * scale, (cz - p.z) * scale, p.w}; });
    const float halfX = float(0.5 * (double(box.high.x) - box.low.x)) * scale;
    const float halfY = float(0.5 * (double(box.high.y) - box.low.y)) * scale;
    const float halfZ = float(0.5 * (double(box.high.z) - box.low.z)) * scale;
    // The near face's distance from the camera; at least a unit, clear of the near plane.
    const float distance =
        std::max(1.0f, std::max(halfX / kHalfWidthPerDepth, halfY / kHalfHeightPerDepth) / kFill);
    framing.scale = scale;
    framing.cameraPosition = Vec3{0.0f, 0.0f, kMeshDistance - halfZ - distance, 1.0f};
    framing.framed = true;
    return framing;
}

}  // namespace morvane
