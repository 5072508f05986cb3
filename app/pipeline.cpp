#include <algorithm>
#include <cmath>
#include <cstring>

#include "morvane.h"

namespace {

const Vec3 kWorldUp{0.0f, 1.0f, 0.0f};
const Vec3 kNearPoint{0.0f, 0.0f, 0.1f};
const Vec3 kNearNormal{0.0f, 0.0f, 1.0f};
const float kMinimumBrightness = 0.2f;
const vok::Rgba kClearColour{0, 0, 0, 255};

vok::Rgba Shade(float brightness) {
    // Also catches NaN: a face too small to have a finite normal still gets a level.
    if (!(brightness >= kMinimumBrightness)) brightness = kMinimumBrightness;
    const int32_t level = std::min(vok::TruncateToInt(brightness * 255.0f), int32_t(255));
    return vok::Rgba(uint8_t(level), uint8_t(level), uint8_t(level), 255);
}

float MeanDepth(const Tri& t) { return (t.points[0].z + t.points[1].z + t.points[2].z) / 3.0f; }

// A key whose ascending order is IsFarther's order: greater depth first, NaN before
// everything, and 0 and -0 alike.
uint32_t DrawOrderKey(float depth) {
    if (std::isnan(depth)) return 0;
    if (depth == 0.0f) depth = 0.0f;
    uint32_t bits;
    std::memcpy(&bits, &depth, sizeof bits);
    const uint32_t ascending = (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
    return ~ascending;
}

// True when ClipTriangle against the near plane would return `t` unchanged: every point
// at z >= 0.1 with finite x and y (an infinite x or y makes the plane distance NaN).
bool WhollyBeyondNearPlane(const Tri& t) {
    for (const Vec3& p : t.points)
        if (!(std::isfinite(p.x) && std::isfinite(p.y) && p.z >= kNearPoint.z)) return false;
    return true;
}

// True when each of the four canvas edges would keep `t` whole: every point within
// 0..right and 0..bottom, with a finite z (an infinite z makes the distances NaN).
bool WhollyInsideCanvas(const Tri& t, float right, float bottom) {
    for (const Vec3& p : t.points)
        if (!(p.x >= 0.0f && p.x <= right && p.y >= 0.0f && p.y <= bottom && std::isfinite(p.z))) return false;
    return true;
}

}  // namespace

bool Morvane::IsFarther(const Tri& a, const Tri& b) {
    const float da = MeanDepth(a);
    const float db = MeanDepth(b);
    if (std::isnan(da)) return !std::isnan(db);
    if (std::isnan(db)) return false;
    return da > db;
}

namespace {

// The triangles of one batch, coordinate by coordinate: the frame's arithmetic runs as
// plain loops over the batch, which the compiler can turn into vector instructions, with
// exactly the operations, in the order, that the per-triangle formulas give.
constexpr int kBatchSize = 64;

struct Corners {
    float x[kBatchSize];
    float y[kBatchSize];
    float z[kBatchSize];
    float w[kBatchSize];
};

// out = Transform(m, in), lane by lane.
void TransformBatch(const Mat4& m, const Corners& in, Corners& out, int count) {
    for (int t = 0; t < count; ++t) {
        const float x = in.x[t], y = in.y[t], z = in.z[t], w = in.w[t];
        out.x[t] = x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0] + w * m.m[3][0];
        out.y[t] = x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1] + w * m.m[3][1];
        out.z[t] = x * m.m[0][2] + y * m.m[1][2] + z * m.m[2][2] + w * m.m[3][2];
        out.w[t] = x * m.m[0][3] + y * m.m[1][3] + z * m.m[2][3] + w * m.m[3][3];
    }
}

// The canvas position of projected view-space corners: Transform by the projection,
// Divided by w, x and y negated, (1, 1, 0) added, x and y scaled to the canvas.
void ProjectBatch(const Mat4& projection, float halfWidth, float halfHeight, const Corners& in, Corners& out,
                  int count) {
    TransformBatch(projection, in, out, count);
    for (int t = 0; t < count; ++t) {
        const float w = out.w[t];
        out.x[t] = (-(out.x[t] / w) + 1.0f) * halfWidth;
        out.y[t] = (-(out.y[t] / w) + 1.0f) * halfHeight;
        out.z[t] = out.z[t] / w + 0.0f;
    }
}

}  // namespace

void Morvane::BuildRasterList() {
    const Mat4 spin = Product(RotationZ(spinAngle * 0.5f), RotationX(spinAngle));
    const Mat4 world = Product(spin, Translation(0.0f, 0.0f, 16.0f));
    cameraDir = Transform(RotationY(yaw), Vec3{0.0f, 0.0f, 1.0f, 1.0f});
    const Vec3 target = Sum(cameraPos, cameraDir);
    const Mat4 view = InverseRigid(CameraToWorld(cameraPos, target, kWorldUp));
    const Vec3 light = Normalised(Vec3{0.0f, 1.0f, -1.0f});
    const float halfWidth = 0.5f * float(CanvasWidth());
    const float halfHeight = 0.5f * float(CanvasHeight());

    const auto project = [&](const Tri& clipped) {
        Tri& projected = rasterList.emplace_back();
        projected.colour = clipped.colour;
        for (int i = 0; i < 3; ++i) {
            Vec3 p = Transform(projection, clipped.points[i]);
            p = Divided(p, p.w);
            p.x = -p.x;
            p.y = -p.y;
            p = Sum(p, Vec3{1.0f, 1.0f, 0.0f});
            p.x *= halfWidth;
            p.y *= halfHeight;
            projected.points[i] = p;
        }
    };

    rasterList.clear();
    Corners model[3];
    Corners placed[3];
    Corners viewed[3];
    Corners canvas[3];
    float facing[kBatchSize];
    float brightness[kBatchSize];
    const std::size_t total = mesh.tris.size();
    for (std::size_t first = 0; first < total; first += kBatchSize) {
        const int count = int(std::min<std::size_t>(kBatchSize, total - first));
        const Tri* tris = mesh.tris.data() + first;
        for (int t = 0; t < count; ++t) {
            for (int c = 0; c < 3; ++c) {
                const Vec3& p = tris[t].points[c];
                model[c].x[t] = p.x;
                model[c].y[t] = p.y;
                model[c].z[t] = p.z;
                model[c].w[t] = p.w;
            }
        }
        for (int c = 0; c < 3; ++c) TransformBatch(world, model[c], placed[c], count);

        // normal = Normalised(Cross(p1 - p0, p2 - p0)); facing = Dot(normal, p0 - cameraPos).
        for (int t = 0; t < count; ++t) {
            const float ax = placed[1].x[t] - placed[0].x[t];
            const float ay = placed[1].y[t] - placed[0].y[t];
            const float az = placed[1].z[t] - placed[0].z[t];
            const float bx = placed[2].x[t] - placed[0].x[t];
            const float by = placed[2].y[t] - placed[0].y[t];
            const float bz = placed[2].z[t] - placed[0].z[t];
            const float cx = ay * bz - az * by;
            const float cy = az * bx - ax * bz;
            const float cz = ax * by - ay * bx;
            const float length = std::sqrt(cx * cx + cy * cy + cz * cz);
            const float nx = cx / length;
            const float ny = cy / length;
            const float nz = cz / length;
            const float rx = placed[0].x[t] - cameraPos.x;
            const float ry = placed[0].y[t] - cameraPos.y;
            const float rz = placed[0].z[t] - cameraPos.z;
            facing[t] = nx * rx + ny * ry + nz * rz;
            brightness[t] = light.x * nx + light.y * ny + light.z * nz;
        }
        for (int c = 0; c < 3; ++c) {
            TransformBatch(view, placed[c], viewed[c], count);
            ProjectBatch(projection, halfWidth, halfHeight, viewed[c], canvas[c], count);
        }

        for (int t = 0; t < count; ++t) {
            // Strictly facing the camera; edge-on faces and NaN normals are dropped here.
            if (!(facing[t] < 0.0f)) continue;
            Tri view;
            view.colour = Shade(brightness[t]);
            for (int c = 0; c < 3; ++c) view.points[c] = Vec3{viewed[c].x[t], viewed[c].y[t], viewed[c].z[t], viewed[c].w[t]};
            if (WhollyBeyondNearPlane(view)) {
                Tri& projected = rasterList.emplace_back();
                projected.colour = view.colour;
                for (int c = 0; c < 3; ++c) projected.points[c] = Vec3{canvas[c].x[t], canvas[c].y[t], canvas[c].z[t], 1.0f};
                continue;
            }
            Tri clipped[2];
            const int pieces = ClipTriangle(kNearPoint, kNearNormal, view, clipped[0], clipped[1]);
            for (int n = 0; n < pieces; ++n) project(clipped[n]);
        }
    }
    SortRasterList();
}

void Morvane::SortRasterList() {
    // The triangles' keys are sorted with the same comparison sort, so the same
    // comparisons give the same order as sorting the triangles with IsFarther, ties
    // included; then the triangles are gathered in that order.
    const std::size_t count = rasterList.size();
    depthKeys.clear();
    for (std::size_t i = 0; i < count; ++i)
        depthKeys.push_back(uint64_t(DrawOrderKey(MeanDepth(rasterList[i]))) << 32 | uint64_t(i));
    std::sort(depthKeys.begin(), depthKeys.end(), [](uint64_t a, uint64_t b) { return (a >> 32) < (b >> 32); });
    sortedList.clear();
    for (const uint64_t key : depthKeys) sortedList.push_back(rasterList[uint32_t(key)]);
    rasterList.swap(sortedList);
}

void Morvane::ClipToCanvas(const Tri& tri) {
    const float right = float(CanvasWidth()) - 1.0f;
    const float bottom = float(CanvasHeight()) - 1.0f;
    const Vec3 edges[4][2] = {
        {{0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
        {{0.0f, bottom, 0.0f}, {0.0f, -1.0f, 0.0f}},
        {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},
        {{right, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}},
    };
    edgeQueue.clear();
    edgeQueue.push_back(tri);
    edgeQueueFront = 0;
    for (const auto& edge : edges) {
        // Each edge clips the pieces the previous edges left; its own outputs wait for the next.
        const std::size_t pending = edgeQueue.size();
        for (; edgeQueueFront < pending; ++edgeQueueFront) {
            Tri out[2];
            const int count = ClipTriangle(edge[0], edge[1], edgeQueue[edgeQueueFront], out[0], out[1]);
            for (int n = 0; n < count; ++n) edgeQueue.push_back(out[n]);
        }
    }
}

void Morvane::DrawRasterList() {
    FillRectangle(0, 0, CanvasWidth(), CanvasHeight(), kClearColour);
    const float right = float(CanvasWidth()) - 1.0f;
    const float bottom = float(CanvasHeight()) - 1.0f;
    for (const Tri& tri : rasterList) {
        if (WhollyInsideCanvas(tri, right, bottom)) {
            // The edges would keep it whole: no queue needed.
            const Vec3* p = tri.points;
            FillTriangle(vok::TruncateToInt(p[0].x), vok::TruncateToInt(p[0].y), vok::TruncateToInt(p[1].x),
                         vok::TruncateToInt(p[1].y), vok::TruncateToInt(p[2].x), vok::TruncateToInt(p[2].y), tri.colour);
            continue;
        }
        ClipToCanvas(tri);
        for (std::size_t q = edgeQueueFront; q < edgeQueue.size(); ++q) {
            const Tri& piece = edgeQueue[q];
            int32_t corner[6];
            bool finite = true;
            for (int i = 0; i < 3; ++i) {
                const Vec3& p = piece.points[i];
                finite = finite && std::isfinite(p.x) && std::isfinite(p.y);
                // Cut corners lie on the canvas up to rounding; huge inputs can round far
                // off it, and the fill must only see canvas coordinates.
                corner[2 * i] = vok::TruncateToInt(std::clamp(p.x, 0.0f, right));
                corner[2 * i + 1] = vok::TruncateToInt(std::clamp(p.y, 0.0f, bottom));
            }
            if (!finite) continue;
            FillTriangle(corner[0], corner[1], corner[2], corner[3], corner[4], corner[5], piece.colour);
        }
    }
}
