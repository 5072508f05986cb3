#include "pipeline.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "draw_order_sort.h"
#include "vector_math.h"

namespace morvane {

namespace {

const Vec3 kNearPoint{0.0f, 0.0f, 0.1f};
const Vec3 kNearNormal{0.0f, 0.0f, 1.0f};
const float kMinimumBrightness = 0.2f;

vok::Rgba Shade(float brightness) {
    // Written so that a NaN brightness is raised to the floor too.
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

// Triangles are worked on in batches, coordinate by coordinate: the arithmetic runs as
// plain loops over a batch, which the compiler can turn into vector instructions, with
// exactly the operations, in the order, that the per-triangle formulas give.
constexpr int kBatchSize = 64;

struct Corners {
    float x[kBatchSize];
    float y[kBatchSize];
    float z[kBatchSize];
    float w[kBatchSize];
};

// Corner c of `count` triangles into a batch.
void LoadCorners(const Tri* tris, int count, int c, Corners& out) {
    for (int t = 0; t < count; ++t) {
        const Vec3& p = tris[t].points[c];
        out.x[t] = p.x;
        out.y[t] = p.y;
        out.z[t] = p.z;
        out.w[t] = p.w;
    }
}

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

// The canvas position of view-space corners, the one place the projection is written:
// Transform by the projection, Divided by w, x and y negated, (1, 1, 0) added (Sum), x
// and y scaled to the canvas. Divided and Sum leave w at 1.
void ProjectBatch(const FrameSetup& frame, const Corners& in, Corners& out, int count) {
    TransformBatch(frame.projection, in, out, count);
    for (int t = 0; t < count; ++t) {
        const float w = out.w[t];
        out.x[t] = (-(out.x[t] / w) + 1.0f) * frame.halfWidth;
        out.y[t] = (-(out.y[t] / w) + 1.0f) * frame.halfHeight;
        out.z[t] = out.z[t] / w + 0.0f;
        out.w[t] = 1.0f;
    }
}

}  // namespace

namespace {

// A mesh point in view space.
Vec3 ToView(const FrameSetup& frame, const Vec3& point) {
    return Transform(frame.view, Transform(frame.world, point));
}

// A view-space point at z >= 0.1 in whole canvas pixels, as ProjectBatch maps it. Far off
// the canvas the position is held within +-2^30, which keeps the conversion defined; a
// line drawn to it leaves the canvas where it did.
bool ToCanvas(const FrameSetup& frame, const Vec3& view, vok::Int2& pixel) {
    const Vec3 t = Transform(frame.projection, view);
    const float x = (-(t.x / t.w) + 1.0f) * frame.halfWidth;
    const float y = (-(t.y / t.w) + 1.0f) * frame.halfHeight;
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    const float limit = 1073741824.0f;
    pixel = {vok::TruncateToInt(std::clamp(x, -limit, limit)), vok::TruncateToInt(std::clamp(y, -limit, limit))};
    return true;
}

}  // namespace

void ProjectPoints(const Vec3* first, const Vec3* last, const FrameSetup& frame, std::vector<vok::Int2>& out) {
    for (; first < last; ++first) {
        const Vec3 view = ToView(frame, *first);
        vok::Int2 pixel;
        if (view.z >= kNearPoint.z && ToCanvas(frame, view, pixel)) out.push_back(pixel);
    }
}

void ProjectLines(const Segment* first, const Segment* last, const FrameSetup& frame, std::vector<CanvasLine>& out) {
    for (; first < last; ++first) {
        Vec3 a = ToView(frame, first->ends[0]);
        Vec3 b = ToView(frame, first->ends[1]);
        // Written so that NaN depths are dropped.
        if (!(a.z >= kNearPoint.z) && !(b.z >= kNearPoint.z)) continue;
        if (!(a.z >= kNearPoint.z)) std::swap(a, b);
        if (!(b.z >= kNearPoint.z)) b = PlaneIntersection(kNearPoint, kNearNormal, a, b);
        CanvasLine line;
        if (ToCanvas(frame, a, line.from) && ToCanvas(frame, b, line.to)) out.push_back(line);
    }
}

void RasterEdges(const Tri* first, const Tri* last, std::vector<CanvasLine>& out) {
    const float limit = 1073741824.0f;
    for (; first < last; ++first) {
        vok::Int2 corner[3];
        bool finite = true;
        for (int c = 0; c < 3; ++c) {
            const Vec3& p = first->points[c];
            finite = finite && std::isfinite(p.x) && std::isfinite(p.y);
            if (!finite) break;
            corner[c] = {vok::TruncateToInt(std::clamp(p.x, -limit, limit)),
                         vok::TruncateToInt(std::clamp(p.y, -limit, limit))};
        }
        if (!finite) continue;
        for (int c = 0; c < 3; ++c) out.push_back(CanvasLine{corner[c], corner[(c + 1) % 3]});
    }
}

FrameSetup SetUpFrame(const Camera& camera, float spinAngle, const Mat4& projection, int32_t canvasWidth,
                      int32_t canvasHeight) {
    FrameSetup frame;
    const Mat4 spin = Product(RotationZ(spinAngle * 0.5f), RotationX(spinAngle));
    frame.world = Product(spin, Translation(0.0f, 0.0f, 16.0f));
    frame.view = camera.View();
    frame.projection = projection;
    frame.eye = camera.position;
    frame.light = Normalised(Vec3{0.0f, 1.0f, -1.0f});
    frame.halfWidth = 0.5f * float(canvasWidth);
    frame.halfHeight = 0.5f * float(canvasHeight);
    return frame;
}

void TransformCullShade(const Tri* first, const Tri* last, const FrameSetup& frame, std::vector<Tri>& viewed) {
    Corners model[3];
    Corners placed[3];
    Corners inView[3];
    bool seen[kBatchSize];
    float brightness[kBatchSize];
    const Vec3& eye = frame.eye;
    const Vec3& light = frame.light;
    for (; first < last; first += kBatchSize) {
        const int count = int(std::min<std::ptrdiff_t>(kBatchSize, last - first));
        for (int c = 0; c < 3; ++c) {
            LoadCorners(first, count, c, model[c]);
            TransformBatch(frame.world, model[c], placed[c], count);
        }
        // normal = Normalised(Cross(p1 - p0, p2 - p0)); seen when Dot(normal, p0 - eye) < 0.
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
            const float rx = placed[0].x[t] - eye.x;
            const float ry = placed[0].y[t] - eye.y;
            const float rz = placed[0].z[t] - eye.z;
            const float facing = nx * rx + ny * ry + nz * rz;
            // Strictly facing the camera, so edge-on faces and NaN normals are dropped; and
            // with a finite normal: the squares of a tiny face's cross product can underflow
            // to a length of 0, and its infinite normal would pass the test.
            const bool finite = std::isfinite(nx) && std::isfinite(ny) && std::isfinite(nz);
            seen[t] = facing < 0.0f && finite;
            brightness[t] = light.x * nx + light.y * ny + light.z * nz;
            // A back face is lit as its own side, the one the camera sees.
            if (frame.backFaces && facing > 0.0f && finite) {
                seen[t] = true;
                brightness[t] = -brightness[t];
            }
        }
        for (int c = 0; c < 3; ++c) TransformBatch(frame.view, placed[c], inView[c], count);

        for (int t = 0; t < count; ++t) {
            if (!seen[t]) continue;
            Tri& tri = viewed.emplace_back();
            tri.colour = Tinted(Shade(brightness[t]), first[t].colour);
            for (int c = 0; c < 3; ++c) tri.points[c] = Vec3{inView[c].x[t], inView[c].y[t], inView[c].z[t], inView[c].w[t]};
        }
    }
}

void ClipNear(const Tri* first, const Tri* last, std::vector<Tri>& clipped) {
    for (; first < last; ++first) {
        if (WhollyBeyondNearPlane(*first)) {
            clipped.push_back(*first);
            continue;
        }
        Tri pieces[2];
        const int count = ClipTriangle(kNearPoint, kNearNormal, *first, pieces[0], pieces[1]);
        for (int n = 0; n < count; ++n) clipped.push_back(pieces[n]);
    }
}

void Project(const Tri* first, const Tri* last, const FrameSetup& frame, std::vector<Tri>& raster) {
    Corners inView[3];
    Corners onCanvas[3];
    for (; first < last; first += kBatchSize) {
        const int count = int(std::min<std::ptrdiff_t>(kBatchSize, last - first));
        for (int c = 0; c < 3; ++c) {
            LoadCorners(first, count, c, inView[c]);
            ProjectBatch(frame, inView[c], onCanvas[c], count);
        }
        for (int t = 0; t < count; ++t) {
            Tri& tri = raster.emplace_back();
            tri.colour = first[t].colour;
            for (int c = 0; c < 3; ++c)
                tri.points[c] = Vec3{onCanvas[c].x[t], onCanvas[c].y[t], onCanvas[c].z[t], onCanvas[c].w[t]};
        }
    }
}

void BuildRasterChunk(const std::vector<Tri>& mesh, std::size_t first, std::size_t last, const FrameSetup& frame,
                      GeometryLists& work, std::vector<Tri>& raster) {
    // Batches small enough that the lists between the steps stay in the cache.
    constexpr std::size_t kChunkBatch = kGeometryBatch;
    static_assert(kChunkBatch % kBatchSize == 0, "whole vector batches");
    for (std::size_t from = first; from < last; from += kChunkBatch) {
        const Tri* const tris = mesh.data() + from;
        work.viewed.clear();
        TransformCullShade(tris, tris + std::min(kChunkBatch, last - from), frame, work.viewed);
        work.clipped.clear();
        ClipNear(work.viewed.data(), work.viewed.data() + work.viewed.size(), work.clipped);
        Project(work.clipped.data(), work.clipped.data() + work.clipped.size(), frame, raster);
    }
}

bool IsFarther(const Tri& a, const Tri& b) {
    const float da = MeanDepth(a);
    const float db = MeanDepth(b);
    if (std::isnan(da)) return !std::isnan(db);
    if (std::isnan(db)) return false;
    return da > db;
}

void AppendDepthKeys(const Tri* first, const Tri* last, std::size_t firstIndex, std::vector<uint64_t>& keys) {
    for (uint64_t index = firstIndex; first < last; ++first, ++index)
        keys.push_back(uint64_t(DrawOrderKey(MeanDepth(*first))) << 32 | index);
}

// With a sort of our own, every standard library gives the same order of ties, and so the
// same picture where triangles of equal depth overlap.
namespace {

// A type of its own, so that the sorts inline the comparison.
struct DepthHalfLess {
    bool operator()(uint64_t a, uint64_t b) const { return (a >> 32) < (b >> 32); }
};

}  // namespace

void SortDepthKeys(uint64_t* first, uint64_t* last) { draw_order::Sort(first, last, DepthHalfLess{}); }

void SortDepthKeys(uint64_t* first, uint64_t* last, FrameWorkers& team,
                   std::vector<draw_order::SortRange<uint64_t>>& parts) {
    draw_order::SortOnTeam(first, last, DepthHalfLess{}, team.Count(), [&team](auto&& job) { team.Run(job); }, parts);
}

void GatherInKeyOrder(const std::vector<Tri>& raster, const uint64_t* first, const uint64_t* last,
                      std::vector<Tri>& sorted) {
    for (; first < last; ++first) sorted.push_back(raster[uint32_t(*first)]);
}

namespace {

// The canvas edges in the order the clip takes them, top, bottom, left, right: a point on
// each and its normal, which points into the canvas; and, as ClipTriangle computes them,
// the unit normal and the plane's offset along it.
struct CanvasEdges {
    Vec3 edges[4][2];
    Vec3 unitNormals[4];
    float offsets[4];
    CanvasEdges(float right, float bottom)
        : edges{
              {{0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
              {{0.0f, bottom, 0.0f}, {0.0f, -1.0f, 0.0f}},
              {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},
              {{right, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}},
          } {
        for (int e = 0; e < 4; ++e) {
            unitNormals[e] = Normalised(edges[e][1]);
            offsets[e] = Dot(unitNormals[e], edges[e][0]);
        }
    }
};

// True when ClipToCanvas would leave no piece of `t`: the edges before one keep it whole
// (every corner inside them) and that one has every corner outside. The distances are
// ClipTriangle's, in its arithmetic, so the answer is exact; false when unsure.
bool CanvasClipLeavesNothing(const Tri& t, const CanvasEdges& canvas) {
    for (int e = 0; e < 4; ++e) {
        const Vec3& n = canvas.unitNormals[e];
        const float offset = canvas.offsets[e];
        int inside = 0;
        for (const Vec3& p : t.points)
            if (n.x * p.x + n.y * p.y + n.z * p.z - offset >= 0.0f) ++inside;
        if (inside == 0) return true;
        if (inside < 3) return false;
    }
    return false;
}

}  // namespace

std::size_t ClipToCanvas(const Tri& tri, int32_t canvasWidth, int32_t canvasHeight, std::vector<Tri>& queue) {
    const CanvasEdges canvas(float(canvasWidth) - 1.0f, float(canvasHeight) - 1.0f);
    const auto& edges = canvas.edges;
    queue.clear();
    queue.push_back(tri);
    std::size_t front = 0;
    for (const auto& edge : edges) {
        // Each edge clips the pieces the previous edges left; its own outputs wait for the next.
        const std::size_t pending = queue.size();
        for (; front < pending; ++front) {
            Tri out[2];
            const int count = ClipTriangle(edge[0], edge[1], queue[front], out[0], out[1]);
            for (int n = 0; n < count; ++n) queue.push_back(out[n]);
        }
    }
    return front;
}

void FillRasterList(const Tri* first, const Tri* last, int32_t canvasWidth, int32_t canvasHeight,
                    std::vector<Tri>& queue, const FillFunction& fill) {
    const float right = float(canvasWidth) - 1.0f;
    const float bottom = float(canvasHeight) - 1.0f;
    const CanvasEdges canvas(right, bottom);
    for (; first < last; ++first) {
        const Tri& tri = *first;
        if (WhollyInsideCanvas(tri, right, bottom)) {
            // The edges would keep it whole: no queue needed.
            const Vec3* p = tri.points;
            fill(vok::TruncateToInt(p[0].x), vok::TruncateToInt(p[0].y), vok::TruncateToInt(p[1].x),
                 vok::TruncateToInt(p[1].y), vok::TruncateToInt(p[2].x), vok::TruncateToInt(p[2].y), tri.colour);
            continue;
        }
        // Most of the rest lie beside or beyond the canvas: nothing to cut.
        if (CanvasClipLeavesNothing(tri, canvas)) continue;
        for (std::size_t q = ClipToCanvas(tri, canvasWidth, canvasHeight, queue); q < queue.size(); ++q) {
            const Tri& piece = queue[q];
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
            fill(corner[0], corner[1], corner[2], corner[3], corner[4], corner[5], piece.colour);
        }
    }
}

}  // namespace morvane
