#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "camera.h"
#include "draw_order_sort.h"
#include "frame_workers.h"
#include "geometry.h"
#include "kestrum/surface.h"

namespace morvane {

// The viewer's frame as stages: free functions from explicit input lists to explicit
// output lists. Every stage appends to its output and keeps the order of its input, so a
// list can be cut into parts that are worked on apart and whose outputs, joined in order,
// are what the whole list gives. The caller owns the lists and reuses them from frame to
// frame, so that a frame allocates nothing once they have grown.

// What the geometry of one frame needs: the same for every part of the mesh.
struct FrameSetup {
    Mat4 world;
    Mat4 view;
    Mat4 projection;
    // The camera's position, where the rays that decide which faces are seen start.
    Vec3 eye;
    // Unit vector towards the light.
    Vec3 light;
    // Half the canvas size: divided coordinates of -1 to 1 span the canvas.
    float halfWidth = 0.0f;
    float halfHeight = 0.0f;
    // Faces turned away from the camera are drawn too, shaded as seen from their back.
    bool backFaces = false;
};

FrameSetup SetUpFrame(const Camera& camera, float spinAngle, const Mat4& projection, int32_t canvasWidth,
                      int32_t canvasHeight);

// Transform, cull and shade: every triangle of [first, last) that faces the camera (or,
// with frame.backFaces, every one not seen edge-on), placed in the world, shaded by the
// light and carried into view space.
void TransformCullShade(const Tri* first, const Tri* last, const FrameSetup& frame, std::vector<Tri>& viewed);

// The part of each view-space triangle at z >= 0.1, in 0, 1 or 2 pieces.
void ClipNear(const Tri* first, const Tri* last, std::vector<Tri>& clipped);

// Each view-space triangle on the canvas: x and y in canvas pixels (view-space +x to the
// left, +y up), z the depth (0 at the near plane, growing with distance), w 1.
void Project(const Tri* first, const Tri* last, const FrameSetup& frame, std::vector<Tri>& raster);

// The lists between the steps of the geometry stage, reused from batch to batch. The
// stage works in batches of kGeometryBatch mesh triangles, so `viewed` never holds more
// than that and `clipped` (two pieces at most for each) twice that.
constexpr std::size_t kGeometryBatch = 256;
struct GeometryLists {
    std::vector<Tri> viewed;
    std::vector<Tri> clipped;
};

// The geometry stage: mesh triangles [first, last) through TransformCullShade, ClipNear
// and Project, batch by batch, onto the end of `raster`.
void BuildRasterChunk(const std::vector<Tri>& mesh, std::size_t first, std::size_t last, const FrameSetup& frame,
                      GeometryLists& work, std::vector<Tri>& raster);

// The draw order: greater mean depth first. NaN depths order as the farthest of all,
// which keeps this a strict weak ordering and lets every finite triangle cover them.
bool IsFarther(const Tri& a, const Tri& b);

// A sort key per raster triangle of [first, last), the first of which is number
// `firstIndex` of its list: the depth in the high half, in an order whose ascending
// order is IsFarther's, and the triangle's number in the low half.
void AppendDepthKeys(const Tri* first, const Tri* last, std::size_t firstIndex, std::vector<uint64_t>& keys);

// Sorts keys into draw order by their depth halves alone. The keys of a raster list in
// its order give the order that sorting the triangles with IsFarther gives, ties included.
void SortDepthKeys(uint64_t* first, uint64_t* last);
// The same order, sorted by every worker of `team`; `parts` is the sort's working list,
// reserved by the caller with draw_order::SortOnTeamParts(team.Count()).
void SortDepthKeys(uint64_t* first, uint64_t* last, FrameWorkers& team,
                   std::vector<draw_order::SortRange<uint64_t>>& parts);

// The triangles of `raster` that the keys [first, last) number, in the keys' order.
void GatherInKeyOrder(const std::vector<Tri>& raster, const uint64_t* first, const uint64_t* last,
                      std::vector<Tri>& sorted);

// Cuts a raster triangle against the four canvas edges, top, bottom, left, right: `queue`
// is cleared, and the pieces inside the canvas are left in it from the returned index on.
// Each edge cuts a piece in two at most, so the queue never holds more than
// kCanvasClipQueue triangles.
constexpr std::size_t kCanvasClipQueue = 1 + 2 + 4 + 8 + 16;
std::size_t ClipToCanvas(const Tri& tri, int32_t canvasWidth, int32_t canvasHeight, std::vector<Tri>& queue);

// A line on the canvas, in whole canvas pixels; its ends may lie off the canvas.
struct CanvasLine {
    vok::Int2 from;
    vok::Int2 to;
};

// The mesh points of [first, last) that lie at view z >= 0.1, in whole canvas pixels,
// appended to `out`; they may lie off the canvas.
void ProjectPoints(const Vec3* first, const Vec3* last, const FrameSetup& frame, std::vector<vok::Int2>& out);
// The parts at view z >= 0.1 of the mesh lines of [first, last), appended to `out`.
void ProjectLines(const Segment* first, const Segment* last, const FrameSetup& frame, std::vector<CanvasLine>& out);

// The edges of the raster triangles of [first, last) as canvas lines, three a triangle;
// triangles with a corner that is not a finite number give none.
void RasterEdges(const Tri* first, const Tri* last, std::vector<CanvasLine>& out);

// Fills one triangle: corners in whole canvas pixels, within the canvas.
using FillFunction =
    std::function<void(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, vok::Rgba colour)>;

// The fill stage: each raster triangle of [first, last), in order, cut to the canvas and
// handed to `fill`; `queue` is the canvas clip's working list.
void FillRasterList(const Tri* first, const Tri* last, int32_t canvasWidth, int32_t canvasHeight,
                    std::vector<Tri>& queue, const FillFunction& fill);

}  // namespace morvane
