#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "geometry.h"
#include "kestrum/surface.h"
#include "pipeline.h"

namespace morvane {

// The depth-tested fill: each pixel keeps the nearest of the triangles that cover it, the
// first of them in list order where several are equally near, whatever order the rows are
// filled in. A triangle covers the pixels that the sorted frame's fill of it covers (the
// same cut to the canvas, the same runs), and its depth at a pixel is that of the plane
// through its three raster corners, at the pixel's centre.

// A depth per canvas pixel, row by row; +infinity where nothing was drawn.
class DepthBuffer {
public:
    // width x height depths of +infinity.
    void Reset(int32_t width, int32_t height);
    float* Row(int32_t y) { return depths.data() + std::size_t(y) * std::size_t(width); }
    int32_t Width() const { return width; }
    int32_t Height() const { return height; }

private:
    std::vector<float> depths;
    int32_t width = 0;
    int32_t height = 0;
};

// Where the depth fill stores a pixel that passed: `pixels` (the canvas, width x height,
// row by row) directly, or, when null, through `plot` in fill order.
struct DepthTarget {
    vok::Rgba* pixels = nullptr;
    std::function<void(int32_t x, int32_t y, vok::Rgba colour)> plot;
};

// The raster triangles of [first, last), in order, depth-tested into rows firstRow to
// lastRow of `buffer` and `target`; `queue` is the canvas clip's working list. Several
// threads may fill disjoint row ranges of one buffer and canvas at once.
void FillWithDepth(const Tri* first, const Tri* last, int32_t firstRow, int32_t lastRow, DepthBuffer& buffer,
                   const DepthTarget& target, std::vector<Tri>& queue);

}  // namespace morvane
