#include <algorithm>
#include <cmath>
#include <cstdint>

#include "kestrum/kestrum.h"
#include "pixel_sink.h"

namespace vok {

namespace {

// The largest x >= 0 with x * x < n, or -1 if there is none. n is below 2^63.
int64_t LargestSquareBelow(int64_t n) {
    if (n <= 0) return -1;
    int64_t x = int64_t(std::sqrt(double(n)));
    while (x > 0 && x * x >= n) --x;
    while ((x + 1) * (x + 1) < n) ++x;
    return x;
}

// The largest s >= 1 with s * (s - 1) < m, for m >= 1.
int64_t LargestPronicBelow(int64_t m) {
    int64_t s = int64_t(0.5 + std::sqrt(double(m)));
    while (s > 1 && s * (s - 1) >= m) --s;
    while ((s + 1) * s < m) ++s;
    return s;
}

// The midpoint circle of radius r, row by row. In its first octant (0 <= x <= y) the
// midpoint walk chooses, for each column x, the largest row y with x^2 + y(y - 1) < r^2
// (the midpoint (x, y - 1/2) lies inside the circle), and the outline is that octant
// mirrored eight ways. Row t of the outline reaches out to HalfWidth(t): within the
// octant's rows (2t^2 - t < r^2) that is the row's chosen y seen from the side, and
// above them the last column whose y is t. Both are found with a square root, so any
// row is found in constant time, and only the rows on the target are visited.
class MidpointCircle {
public:
    explicit MidpointCircle(int64_t radius) : r(radius), rr(radius * radius) {}

    // The largest |x| of an outline pixel in row t (relative to the centre), -1 beyond
    // the top and bottom rows. The filled circle's row t spans -HalfWidth(t) to HalfWidth(t).
    int64_t HalfWidth(int64_t t) const {
        if (t < 0) t = -t;
        if (t > r) return -1;
        if (r == 0) return 0;
        if (2 * t * t - t < rr) return LargestPronicBelow(rr - t * t);
        return LargestSquareBelow(rr - t * t + t);
    }

    // The smallest |x| of an outline pixel in row t, given the half-widths of rows t - 1,
    // t and t + 1: the outline is the part of the filled circle with a row above or below
    // that is narrower, and the row's two ends.
    static int64_t InnerEdge(int64_t above, int64_t here, int64_t below) {
        return std::min(here, std::min(above, below) + 1);
    }

private:
    int64_t r;
    int64_t rr;
};

// Calls row(y, halfWidthAbove, halfWidth, halfWidthBelow) for the circle's rows on the
// target, top to bottom.
template <typename Row>
void ForEachRowOnTarget(int32_t cy, int32_t radius, int64_t height, Row&& row) {
    if (radius < 0) return;
    const MidpointCircle circle(radius);
    const int64_t first = std::max<int64_t>(-int64_t(radius), -int64_t(cy));
    const int64_t last = std::min<int64_t>(radius, height - 1 - cy);
    if (first > last) return;
    int64_t above = circle.HalfWidth(first - 1);
    int64_t here = circle.HalfWidth(first);
    for (int64_t t = first; t <= last; ++t) {
        const int64_t below = circle.HalfWidth(t + 1);
        row(cy + t, above, here, below);
        above = here;
        here = below;
    }
}

}  // namespace

void Kestrum::DrawCircle(int32_t cx, int32_t cy, int32_t radius, Rgba colour) {
    const drawing::PixelSink sink = Sink();
    if (!sink.HasTarget()) return;
    const int64_t x = cx;
    ForEachRowOnTarget(cy, radius, sink.Height(), [&](int64_t y, int64_t above, int64_t here, int64_t below) {
        const int64_t inner = MidpointCircle::InnerEdge(above, here, below);
        if (inner == 0) {
            sink.Run(y, x - here, x + here, colour);
        } else {
            sink.Run(y, x - here, x - inner, colour);
            sink.Run(y, x + inner, x + here, colour);
        }
    });
}

void Kestrum::FillCircle(int32_t cx, int32_t cy, int32_t radius, Rgba colour) {
    const drawing::PixelSink sink = Sink();
    if (!sink.HasTarget()) return;
    const int64_t x = cx;
    ForEachRowOnTarget(cy, radius, sink.Height(), [&](int64_t y, int64_t, int64_t here, int64_t) {
        sink.Run(y, x - here, x + here, colour);
    });
}

}  // namespace vok
