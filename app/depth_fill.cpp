/*
 * Rasterises triangles one at a time against a depth buffer. For each triangle a plane is fitted
 * through its corners, the canvas clip turns it into integer fills, each fill is broken into
 * horizontal runs within the requested rows, and each pixel of a run compares the plane's depth
 * with the stored one before writing depth and colour. The buffer must be reset to the canvas size
 * before the first fill, since its width is also the row stride for the colour pixels.
 */
#include "depth_fill.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kestrum/row_fills.h"

namespace morvane {

namespace {

// z = z0 + a (x - x0) + b (y - y0) through a triangle's three corners; a flat zero-area
// triangle keeps its mean depth everywhere.
struct DepthPlane {
    float x0 = 0.0f, y0 = 0.0f, z0 = 0.0f, a = 0.0f, b = 0.0f;

    // Solves the two slopes by Cramer's rule on the edges from the first corner. Corners (0,0,1),
    // (4,0,3), (0,4,1) give area 16, a = 8/16 = 0.5 and b = 0, so At(1, 0) is 1 + 0.5 * 1.5 =
    // 1.75. The sign of the area cancels in the division, so either winding works.
    explicit DepthPlane(const Tri& t) {
        const Vec3& p = t.points[0];
        const Vec3& q = t.points[1];
        const Vec3& r = t.points[2];
        x0 = p.x;
        y0 = p.y;
        z0 = p.z;
        const float qx = q.x - p.x, qy = q.y - p.y, qz = q.z - p.z;
        const float rx = r.x - p.x, ry = r.y - p.y, rz = r.z - p.z;
        const float area = qx * ry - rx * qy;
        const float da = (qz * ry - rz * qy) / area;
        const float db = (qx * rz - rx * qz) / area;
        if (area != 0.0f && std::isfinite(da) && std::isfinite(db)) {
            a = da;
            b = db;
        } else {
            z0 = (p.z + q.z + r.z) / 3.0f;
            // With both slopes 0, an infinite or NaN origin would still turn At's products into
            // NaN.
            x0 = y0 = 0.0f;
        }
    }
    float At(int64_t x, int64_t y) const {
        return z0 + a * ((float(x) + 0.5f) - x0) + b * ((float(y) + 0.5f) - y0);
    }
};

}  // namespace

void DepthBuffer::Reset(int32_t w, int32_t h) {
    width = std::max(w, 0);
    height = std::max(h, 0);
    // Infinity lets the first finite depth at a pixel pass the strict comparison.
    depths.assign(std::size_t(width) * std::size_t(height), std::numeric_limits<float>::infinity());
}

void FillWithDepth(const Tri* first, const Tri* last, int32_t firstRow, int32_t lastRow, DepthBuffer& buffer,
                   const DepthTarget& target, std::vector<Tri>& queue) {
    const int32_t width = buffer.Width();
    const int32_t height = buffer.Height();
    firstRow = std::max(firstRow, 0);
    lastRow = std::min(lastRow, height - 1);
    // Also returns for an empty buffer, whose last row becomes -1.
    if (firstRow > lastRow) return;
    const DepthPlane* plane = nullptr;
    const auto run = [&](int64_t lo, int64_t hi, int64_t y, vok::Rgba colour) {
        lo = std::max<int64_t>(lo, 0);
        hi = std::min<int64_t>(hi, int64_t(width) - 1);
        float* depths = buffer.Row(int32_t(y));
        for (int64_t x = lo; x <= hi; ++x) {
            // A NaN depth fails this test too and leaves the pixel untouched.
            const float z = plane->At(x, y);
            // Strictly nearer: of equally near triangles the first drawn stays.
            if (!(z < depths[x])) continue;
            depths[x] = z;
            if (target.pixels != nullptr) {
                target.pixels[y * int64_t(width) + x] = colour;
            } else {
                target.plot(int32_t(x), int32_t(y), colour);
            }
        }
    };
    // One pointer in each function object, which std::function holds without allocating.
    struct Rows {
        int32_t first, last;
        decltype(run)* store;
        vok::Rgba colour;
    } rows{firstRow, lastRow, &run, vok::Rgba()};
    const FillFunction fill = [at = &rows](int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                                           vok::Rgba colour) {
        at->colour = colour;
        vok::ForEachTriangleRun(x1, y1, x2, y2, x3, y3, at->first, at->last,
                                [at](int64_t lo, int64_t hi, int64_t y) { (*at->store)(lo, hi, y, at->colour); });
    };
    for (; first < last; ++first) {
        // Triangles wholly above or below the rows are passed over; unsure ones (NaN) go on.
        const float top = std::min({first->points[0].y, first->points[1].y, first->points[2].y});
        const float bottom = std::max({first->points[0].y, first->points[1].y, first->points[2].y});
        // For rows 10 to 19, a bottom of 9.5 or a top of 20 is passed over, while a top of 19.9
        // goes on.
        if (bottom < float(firstRow) || top >= float(lastRow) + 1.0f) continue;
        const DepthPlane through(*first);
        // The runs read the plane through this pointer, so it must be set before the fill; pieces
        // cut from one triangle all share its uncut plane.
        plane = &through;
        FillRasterList(first, first + 1, width, height, queue, fill);
    }
}

}  // namespace morvane
