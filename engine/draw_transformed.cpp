#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>

#include "kestrum/kestrum.h"
#include "pixel_sink.h"
#include "tint.h"

namespace vok {

namespace {

constexpr double kQuarterTurn = 1.57079632679489661923;

// A sprite region placed on the target: region point (u, v), in region pixels from its
// top-left corner, lands on position + R(angle) S(scale) ((u, v) - origin). The mapping is
// worked in double, so that every float argument and every target coordinate is exact in it.
struct Placement {
    double px, py, ox, oy, sx, sy;
    double c = 1.0, s = 0.0;  // cos and sin of the angle

    // The target row coordinate of region point (u, v).
    double TargetY(double u, double v) const { return py + s * sx * (u - ox) + c * sy * (v - oy); }
};

// cos and sin of `angle`, exactly 0 and +-1 within a millionth of a quarter turn: the float
// nearest pi / 2 is not pi / 2, and its cosine (about -4e-8) would move each sample point by
// that much times its distance from the position, across a pixel's edge far enough away.
void Turn(float angle, double& c, double& s) {
    const double turns = double(angle) / kQuarterTurn;
    const double nearest = std::round(turns);
    if (std::fabs(turns - nearest) >= 1e-6) {
        c = std::cos(double(angle));
        s = std::sin(double(angle));
        return;
    }
    // fmod first: a huge angle's number of turns does not fit an integer.
    const int quarter = (int(std::fmod(nearest, 4.0)) + 4) % 4;
    const double cosines[4] = {1.0, 0.0, -1.0, 0.0};
    c = cosines[quarter];
    s = cosines[(quarter + 3) % 4];
}

bool AllFinite(std::initializer_list<float> values) {
    return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

// Narrows [first, last] to the offsets d where lo <= a + b * d < hi, up to rounding (each
// pixel is tested exactly afterwards); false when nothing is left.
bool Narrow(double a, double b, double lo, double hi, double& first, double& last) {
    if (b == 0.0) return a >= lo && a < hi;
    double d0 = (lo - a) / b;
    double d1 = (hi - a) / b;
    if (d0 > d1) std::swap(d0, d1);
    first = std::max(first, d0);
    last = std::min(last, d1);
    return first <= last;
}

// The target pixels 0..size - 1 whose centres (i + 0.5) may lie in [lo, hi], a pixel wider
// each way for rounding; false when none.
bool PixelsBetween(double lo, double hi, int64_t size, int64_t& first, int64_t& last) {
    const double a = std::max(std::floor(lo - 0.5) - 1.0, 0.0);
    const double b = std::min(std::ceil(hi - 0.5) + 1.0, double(size - 1));
    if (!(a <= b)) return false;
    first = int64_t(a);
    last = int64_t(b);
    return true;
}

// The region cells that lie on the sheet, [uLo, uHi) x [vLo, vHi) in region pixels.
struct Cells {
    int64_t uLo, uHi, vLo, vHi;

    Cells(const Surface& sheet, Int2 at, Int2 size)
        : uLo(std::max<int64_t>(0, -int64_t(at.x))),
          uHi(std::min<int64_t>(size.x, int64_t(sheet.width) - at.x)),
          vLo(std::max<int64_t>(0, -int64_t(at.y))),
          vHi(std::min<int64_t>(size.y, int64_t(sheet.height) - at.y)) {}

    bool Empty() const { return uLo >= uHi || vLo >= vHi; }
};

// Every target pixel of rows firstRow..lastRow whose centre maps into the cells gets the
// sheet pixel it falls in, shaded, through plot. Along a row the region point moves by
// (c / sx, -s / sy) per pixel; each is computed from its own column, so nothing drifts.
template <typename Plot, typename Shade>
void DrawRows(const Placement& p, const Cells& cells, const Surface& sheet, Int2 at, int64_t width,
              int64_t firstRow, int64_t lastRow, Plot&& plot, Shade&& shade) {
    const double du = p.c / p.sx;
    const double dv = -p.s / p.sy;
    const double uLo = double(cells.uLo), uHi = double(cells.uHi);
    const double vLo = double(cells.vLo), vHi = double(cells.vHi);
    const Rgba* const pixels = sheet.pixels.data();
    const int64_t stride = sheet.width;
    for (int64_t y = firstRow; y <= lastRow; ++y) {
        const double dy = double(y) + 0.5 - p.py;
        const double u0 = p.ox + p.s * dy / p.sx;
        const double v0 = p.oy + p.c * dy / p.sy;
        double first = -std::numeric_limits<double>::infinity();
        double last = std::numeric_limits<double>::infinity();
        if (!Narrow(u0, du, uLo, uHi, first, last) || !Narrow(v0, dv, vLo, vHi, first, last)) continue;
        int64_t x0 = 0, x1 = 0;
        if (!PixelsBetween(p.px + first, p.px + last, width, x0, x1)) continue;
        const auto inside = [&](int64_t x) {
            const double dx = double(x) + 0.5 - p.px;
            const double u = u0 + du * dx;
            const double v = v0 + dv * dx;
            return u >= uLo && u < uHi && v >= vLo && v < vHi;
        };
        // The span's ends, tested exactly. u and v are monotonic along the row (so is each
        // rounded step of the sum), so the pixels between two inside ones are inside too.
        while (x0 <= x1 && !inside(x0)) ++x0;
        while (x1 >= x0 && !inside(x1)) --x1;
        for (int64_t x = x0; x <= x1; ++x) {
            const double dx = double(x) + 0.5 - p.px;
            // Inside the cells, which start at 0 or later, truncation is floor.
            const int64_t column = at.x + int64_t(u0 + du * dx);
            const int64_t row = at.y + int64_t(v0 + dv * dx);
            plot(x, y, shade(pixels[row * stride + column]));
        }
    }
}

}  // namespace

void Kestrum::DrawSurfaceTransformed(const Surface& sprite, Float2 position, float angle, Float2 scale, Float2 origin,
                                     Rgba tint) {
    DrawPartialSurfaceTransformed(sprite, {0, 0}, {sprite.width, sprite.height}, position, angle, scale, origin, tint);
}

void Kestrum::DrawPartialSurfaceTransformed(const Surface& sheet, Int2 sourcePos, Int2 sourceSize, Float2 position,
                                            float angle, Float2 scale, Float2 origin, Rgba tint) {
    const drawing::PixelSink sink = Sink();
    if (!sink.HasTarget() || !drawing::HoldsItsPixels(sheet)) return;
    if (!AllFinite({position.x, position.y, angle, scale.x, scale.y, origin.x, origin.y}) || scale.x == 0.0f ||
        scale.y == 0.0f)
        return;
    const Cells cells(sheet, sourcePos, sourceSize);
    if (cells.Empty()) return;
    Placement p{position.x, position.y, origin.x, origin.y, scale.x, scale.y};
    Turn(angle, p.c, p.s);

    // The rows that the corners of the cells' rectangle span.
    const double u0 = double(cells.uLo), u1 = double(cells.uHi), v0 = double(cells.vLo), v1 = double(cells.vHi);
    const double ys[4] = {p.TargetY(u0, v0), p.TargetY(u1, v0), p.TargetY(u0, v1), p.TargetY(u1, v1)};
    const auto [top, bottom] = std::minmax_element(ys, ys + 4);
    int64_t firstRow = 0, lastRow = 0;
    if (!PixelsBetween(*top, *bottom, sink.Height(), firstRow, lastRow)) return;

    // A surface drawn onto itself is read as it was before the call.
    Surface copy;
    const Surface* source = &sheet;
    if (&sheet == DrawTarget()) {
        copy = sheet;
        source = &copy;
    }
    const bool white = tint == Rgba(255, 255, 255, 255);
    sink.WithPlot([&](auto plot) {
        if (white) {
            DrawRows(p, cells, *source, sourcePos, sink.Width(), firstRow, lastRow, plot, [](Rgba c) { return c; });
            return;
        }
        DrawRows(p, cells, *source, sourcePos, sink.Width(), firstRow, lastRow, plot, [tint](Rgba c) {
            using drawing::Modulate;
            return Rgba(Modulate(c.r, tint.r), Modulate(c.g, tint.g), Modulate(c.b, tint.b), Modulate(c.a, tint.a));
        });
    });
}

}  // namespace vok
