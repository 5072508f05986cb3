#include <algorithm>
#include <cstdint>
#include <utility>

#include "kestrum/kestrum.h"
#include "pixel_sink.h"

namespace vok {

namespace {

// The pixels of the line between two pixels: one per step along the major (longer) axis,
// at the minor coordinate nearest the true line; exactly half-way, the smaller one. The
// ends are taken in the order of their major coordinates, so either order gives the same
// pixels. A step's pixel follows from its index alone, so a walk can start anywhere: a
// line reaching far outside the target costs no more than its part inside.
class Line {
public:
    Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        const int64_t dx = int64_t(x2) - x1;
        const int64_t dy = int64_t(y2) - y1;
        steep = std::max(dy, -dy) > std::max(dx, -dx);
        int64_t majorA = steep ? y1 : x1, minorA = steep ? x1 : y1;
        int64_t majorB = steep ? y2 : x2, minorB = steep ? x2 : y2;
        if (majorB < majorA) {
            std::swap(majorA, majorB);
            std::swap(minorA, minorB);
        }
        major0 = majorA;
        minor0 = minorA;
        length = uint64_t(majorB - majorA);
        rise = uint64_t(std::max(minorB - minorA, minorA - minorB));
        minorStep = minorB >= minorA ? 1 : -1;
        slope = length == 0 ? 0.0 : double(rise) / double(length);
    }

    // Whether (x, y) is one of the line's pixels.
    bool Contains(int64_t x, int64_t y) const {
        const int64_t major = steep ? y : x;
        const int64_t minor = steep ? x : y;
        if (major < major0 || major - major0 > int64_t(length)) return false;
        // Far from the true line, as a double tells well within its error: no division.
        const double offset = double(major - major0) * slope - double((minor - minor0) * minorStep);
        if (offset > 0.75 || offset < -0.75) return false;
        return MinorAt(uint64_t(major - major0)) == minor;
    }

    // Calls plot(x, y) for each pixel inside [0, width) x [0, height), in step order.
    template <typename Plot>
    void ForEachInside(int64_t width, int64_t height, Plot&& plot) const {
        const int64_t majorExtent = steep ? height : width;
        const int64_t minorExtent = steep ? width : height;
        const int64_t lo = std::max<int64_t>(0, -major0);
        const int64_t hi = std::min<int64_t>(int64_t(length), majorExtent - 1 - major0);
        if (lo > hi) return;
        // The minor coordinate moves one way only: the steps inside are one interval.
        const uint64_t first = FirstStep(uint64_t(lo), uint64_t(hi) + 1, [&](uint64_t i) {
            return minorStep > 0 ? MinorAt(i) >= 0 : MinorAt(i) < minorExtent;
        });
        const uint64_t end = FirstStep(first, uint64_t(hi) + 1, [&](uint64_t i) {
            return minorStep > 0 ? MinorAt(i) >= minorExtent : MinorAt(i) < 0;
        });
        if (first >= end) return;
        // From there on Bresenham's increments: the quotient and remainder of i * rise / length.
        uint64_t quotient = length == 0 ? 0 : first * rise / length;
        uint64_t remainder = length == 0 ? 0 : first * rise % length;
        for (uint64_t i = first; i < end; ++i) {
            const int64_t major = major0 + int64_t(i);
            const int64_t minor = MinorFrom(quotient, remainder);
            if (steep) plot(minor, major);
            else plot(major, minor);
            remainder += rise;
            if (remainder >= length) {
                remainder -= length;
                ++quotient;
            }
        }
    }

private:
    // The minor coordinate of step i (0 to length): i * rise / length rounded to the
    // nearest, with exactly half (2 * remainder == length) toward the smaller coordinate.
    int64_t MinorAt(uint64_t i) const {
        if (length == 0) return minor0;
        // Below 2^64: i and rise are at most length, which is below 2^32.
        const uint64_t product = i * rise;
        return MinorFrom(product / length, product % length);
    }

    int64_t MinorFrom(uint64_t quotient, uint64_t remainder) const {
        const bool roundsAway = minorStep > 0 ? 2 * remainder > length : 2 * remainder >= length;
        return minor0 + minorStep * int64_t(quotient + (roundsAway ? 1 : 0));
    }

    // The first i in [lo, end) where `reached` holds (end if none); `reached` must hold
    // from some step on.
    template <typename Test>
    static uint64_t FirstStep(uint64_t lo, uint64_t end, Test&& reached) {
        while (lo < end) {
            const uint64_t mid = lo + (end - lo) / 2;
            if (reached(mid)) end = mid;
            else lo = mid + 1;
        }
        return lo;
    }

    bool steep = false;  // the major axis is y
    int64_t major0 = 0;
    int64_t minor0 = 0;
    uint64_t length = 0;  // major distance between the ends
    uint64_t rise = 0;    // minor distance, at most length
    int64_t minorStep = 1;
    double slope = 0.0;  // rise / length
};

}  // namespace

void Kestrum::DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Rgba colour) {
    const drawing::PixelSink sink = Sink();
    if (!sink.HasTarget()) return;
    const Line line(x1, y1, x2, y2);
    sink.WithPlot([&](auto plot) {
        line.ForEachInside(sink.Width(), sink.Height(), [&](int64_t x, int64_t y) { plot(x, y, colour); });
    });
}

void Kestrum::DrawTriangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, Rgba colour) {
    const drawing::PixelSink sink = Sink();
    if (!sink.HasTarget()) return;
    const Line edges[3] = {Line(x1, y1, x2, y2), Line(x2, y2, x3, y3), Line(x3, y3, x1, y1)};
    sink.WithPlot([&](auto plot) {
        for (int k = 0; k < 3; ++k) {
            edges[k].ForEachInside(sink.Width(), sink.Height(), [&](int64_t x, int64_t y) {
                // Corners, and whole stretches of a flat triangle, lie on more than one edge.
                for (int j = 0; j < k; ++j)
                    if (edges[j].Contains(x, y)) return;
                plot(x, y, colour);
            });
        }
    });
}

}  // namespace vok
