#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kestrum/kestrum.h"
#include "kestrum/row_fills.h"
#include "pixel_sink.h"

namespace vok {

using drawing::StoreRun;

bool Kestrum::PlotPixel(int32_t x, int32_t y, Rgba colour) {
    Surface* const target = DrawTarget();
    if (target == nullptr) return false;
    ++target->revision;
    return StorePixel(*target, x, y, colour);
}

bool Kestrum::StorePixel(Surface& target, int32_t x, int32_t y, Rgba colour) {
    switch (drawState.mode) {
    case PixelMode::Overwrite:
        return target.SetPixel(x, y, colour);
    case PixelMode::OpaqueOnly:
        if (colour.a != 255) return false;
        return target.SetPixel(x, y, colour);
    case PixelMode::AlphaBlend: {
        const Rgba d = target.GetPixel(x, y);
        const float alpha = float(colour.a) / 255.0f * drawState.blendFactor;
        const float beta = 1.0f - alpha;
        if (x < 0 || x >= target.width || y < 0 || y >= target.height) return false;
        const auto mix = [&](uint8_t dst, uint8_t src) {
            const float dstPart = float(dst) * beta;
            const float srcPart = float(src) * alpha;
            return uint8_t(TruncateToInt(dstPart + srcPart) & 0xFF);
        };
        return target.SetPixel(x, y, Rgba(mix(d.r, colour.r), mix(d.g, colour.g), mix(d.b, colour.b), 255));
    }
    case PixelMode::UserFunction: {
        const Rgba d = target.GetPixel(x, y);
        const Rgba result = drawState.function(x, y, colour, d);
        return target.SetPixel(x, y, result);
    }
    }
    return false;
}

// Standard C++ cannot ask which function overrides a virtual one without calling it, and
// calling an application's PlotPixel to find out would show it a pixel that was never drawn.
// So this reads the object's vtable as the Itanium C++ ABI lays it out, which GCC and Clang
// follow on every target this engine builds for (Linux, MinGW): a pointer to a virtual
// member function holds the byte offset of its vtable slot, and an object's first word
// points at its vtable. Elsewhere every pixel goes through the virtual call.
#if defined(__GXX_ABI_VERSION)
const void* Kestrum::PlotPixelEntry() const {
    using Member = bool (Kestrum::*)(int32_t, int32_t, Rgba);
    struct Representation {
        std::uintptr_t pointer;
        std::ptrdiff_t adjustment;
    };
    static_assert(sizeof(Member) == sizeof(Representation), "not the Itanium C++ ABI's member pointers");
    const Member member = &Kestrum::PlotPixel;
    Representation representation;
    std::memcpy(&representation, &member, sizeof representation);
#if defined(__arm__) || defined(__aarch64__)
    // ARM's variant: function addresses may be odd, so the virtual flag is in the adjustment.
    const bool isVirtual = (representation.adjustment & 1) != 0;
    const std::uintptr_t slotOffset = representation.pointer;
#else
    const bool isVirtual = (representation.pointer & 1) != 0;
    const std::uintptr_t slotOffset = representation.pointer - 1;
#endif
    if (!isVirtual) return nullptr;
    const unsigned char* vtable = nullptr;
    std::memcpy(&vtable, static_cast<const void*>(this), sizeof vtable);
    const void* entry = nullptr;
    std::memcpy(&entry, vtable + slotOffset, sizeof entry);
    return entry;
}
#else
const void* Kestrum::PlotPixelEntry() const { return nullptr; }
#endif

bool Kestrum::PlotsWithOwnPlotPixel() {
    return ownPlotPixelEntry != nullptr && PlotPixelEntry() == ownPlotPixelEntry;
}

drawing::PixelSink Kestrum::Sink() {
    Surface* const target = DrawTarget();
    if (target != nullptr) ++target->revision;
    return drawing::PixelSink(*this, target, drawState.mode, PlotsWithOwnPlotPixel());
}

void Kestrum::FillRectangle(int32_t x, int32_t y, int32_t w, int32_t h, Rgba colour) {
    const drawing::PixelSink sink = Sink();
    // The rectangle [x, x + w) x [y, y + h) cut to the target.
    const int64_t x0 = std::clamp<int64_t>(x, 0, sink.Width());
    const int64_t y0 = std::clamp<int64_t>(y, 0, sink.Height());
    const int64_t x1 = std::clamp<int64_t>(int64_t(x) + std::max(w, 0), 0, sink.Width());
    const int64_t y1 = std::clamp<int64_t>(int64_t(y) + std::max(h, 0), 0, sink.Height());
    if (x0 >= x1 || y0 >= y1) return;
    if (sink.StoresRuns(colour)) {
        for (int64_t r = y0; r < y1; ++r) sink.Run(r, x0, x1 - 1, colour);
        return;
    }
    // Column by column, as an application's PlotPixel has always seen the pixels come.
    sink.WithPlot([&](auto plot) {
        for (int64_t c = x0; c < x1; ++c) {
            for (int64_t r = y0; r < y1; ++r) plot(c, r, colour);
        }
    });
}

namespace {

// An integer line walk from (xa, ya) down to (xb, yb), one row at a time.
struct EdgeWalk {
    int64_t x = 0;
    int64_t step = 1;
    int64_t major = 0;
    int64_t minor = 0;
    int64_t error = 0;
    int64_t pending = 0;
    bool steep = false;

    EdgeWalk(int64_t xa, int64_t ya, int64_t xb, int64_t yb) : x(xa), step(xb >= xa ? 1 : -1) {
        const int64_t dx = xb >= xa ? xb - xa : xa - xb;
        const int64_t dy = yb - ya;
        steep = dy > dx;
        major = steep ? dy : dx;
        minor = steep ? dx : dy;
        error = major >> 1;
    }

    // Returns true when the walk is done for this row.
    bool SingleStep() {
        error += minor;
        if (error >= major) {
            error -= major;
            if (steep) pending = step;
            return true;
        }
        if (steep) return true;
        x += step;
        return false;
    }

    void NextRow() { x += steep ? pending : step; }
};

// Walks the rows of a triangle whose corners are sorted by y, handing each row's run
// (first column, last column, row) to `run`, rows from top to bottom, and stops after
// row `lastRow`.
template <typename Run>
void WalkTriangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, Run&& run,
                  int64_t lastRow = INT64_MAX) {
    EdgeWalk a(x1, y1, x2, y2);
    EdgeWalk b(x1, y1, x3, y3);
    int64_t y = y1;
    int64_t i = 0;

    const auto drawRow = [&](auto&& advanceA, auto&& advanceB) {
        a.pending = 0;
        b.pending = 0;
        int64_t lo = std::min(a.x, b.x);
        int64_t hi = std::max(a.x, b.x);
        advanceA();
        advanceB();
        lo = std::min({lo, a.x, b.x});
        hi = std::max({hi, a.x, b.x});
        run(lo, hi, y);
        a.NextRow();
        b.NextRow();
        ++y;
    };

    if (y1 != y2) {
        while (i < a.major) {
            drawRow(
                [&] {
                    while (i < a.major) {
                        ++i;
                        if (a.SingleStep()) break;
                    }
                },
                [&] {
                    while (!b.SingleStep()) {}
                });
            if (y > lastRow) return;
            if (y >= y2) break;
        }
    }

    a = EdgeWalk(x2, y2, x3, y3);
    i = 0;
    for (;;) {
        drawRow(
            [&] {
                while (i < a.major) {
                    if (a.SingleStep()) break;
                    ++i;
                }
            },
            [&] {
                while (b.x != x3) {
                    if (b.SingleStep()) break;
                }
            });
        if (y > y3 || y > lastRow) break;
        ++i;
        if (i > a.major) break;
    }
}

}  // namespace

namespace {

void SortCornersByRow(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2, int32_t& x3, int32_t& y3) {
    if (y1 > y2) { std::swap(x1, x2); std::swap(y1, y2); }
    if (y1 > y3) { std::swap(x1, x3); std::swap(y1, y3); }
    if (y2 > y3) { std::swap(x2, x3); std::swap(y2, y3); }
}

// The direct stores of a triangle with sorted corners, in rows firstRow..lastRow of the target.
void StoreTriangleRuns(Surface& target, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                       Rgba colour, int64_t firstRow, int64_t lastRow) {
    // Copies, so that the stores (made through bytes) cannot be taken to change them.
    Rgba* const pixels = target.pixels.data();
    const int64_t width = target.width;
    firstRow = std::max<int64_t>(firstRow, 0);
    lastRow = std::min<int64_t>(lastRow, int64_t(target.height) - 1);
    WalkTriangle(x1, y1, x2, y2, x3, y3, [pixels, width, firstRow, lastRow, colour](int64_t lo, int64_t hi, int64_t y) {
        // Only the part of the run inside the rows and the target: exactly what SetPixel would store.
        if (y < firstRow || y > lastRow) return;
        lo = std::max<int64_t>(lo, 0);
        hi = std::min<int64_t>(hi, width - 1);
        if (lo > hi) return;
        Rgba* row = pixels + y * width;
        StoreRun(row + lo, row + hi + 1, colour);
    }, lastRow);
}

}  // namespace

void Kestrum::FillTriangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, Rgba colour) {
    SortCornersByRow(x1, y1, x2, y2, x3, y3);
    const drawing::PixelSink sink = Sink();
    if (sink.StoresRuns(colour)) {
        WalkTriangle(x1, y1, x2, y2, x3, y3, [&](int64_t lo, int64_t hi, int64_t y) { sink.Run(y, lo, hi, colour); },
                     sink.Height() - 1);
        return;
    }
    // Every pixel of the triangle is plotted, those outside the target included: an
    // application's PlotPixel sees them all.
    sink.WithCheckedPlot([&](auto plot) {
        WalkTriangle(x1, y1, x2, y2, x3, y3, [&](int64_t lo, int64_t hi, int64_t y) {
            for (int64_t x = lo; x <= hi; ++x) plot(x, y, colour);
        });
    });
}

// The row fills' way to the engine's sink and draw target. Asking leaves the target's
// revision alone; the fills do not raise it either, as several threads share one target.
struct RowFillAccess {
    static bool StoresRuns(Kestrum& engine, Rgba colour) {
        const bool own = engine.PlotsWithOwnPlotPixel();
        return drawing::PixelSink(engine, engine.DrawTarget(), engine.drawState.mode, own).StoresRuns(colour);
    }
    static Surface* Target(const Kestrum& engine) { return engine.DrawTarget(); }
};

bool StoresRunsDirectly(Kestrum& engine, Rgba colour) { return RowFillAccess::StoresRuns(engine, colour); }

void FillTriangleRows(Kestrum& engine, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                      Rgba colour, int32_t firstRow, int32_t lastRow) {
    Surface* const target = RowFillAccess::Target(engine);
    if (target == nullptr) return;
    SortCornersByRow(x1, y1, x2, y2, x3, y3);
    StoreTriangleRuns(*target, x1, y1, x2, y2, x3, y3, colour, firstRow, lastRow);
}

void ForEachTriangleRun(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t firstRow,
                        int32_t lastRow, const std::function<void(int64_t first, int64_t last, int64_t row)>& run) {
    SortCornersByRow(x1, y1, x2, y2, x3, y3);
    WalkTriangle(x1, y1, x2, y2, x3, y3, [&](int64_t lo, int64_t hi, int64_t y) {
        if (y >= firstRow && y <= lastRow) run(lo, hi, y);
    }, lastRow);
}

void Kestrum::Clear(Rgba colour) {
    const drawing::PixelSink sink = Sink();
    for (int64_t y = 0; y < sink.Height(); ++y) sink.Run(y, 0, sink.Width() - 1, colour);
}

void Kestrum::DrawRectangle(int32_t x, int32_t y, int32_t w, int32_t h, Rgba colour) {
    const drawing::PixelSink sink = Sink();
    if (w <= 0 || h <= 0 || !sink.HasTarget()) return;
    const int64_t left = x;
    const int64_t top = y;
    const int64_t right = left + w - 1;
    const int64_t bottom = top + h - 1;
    sink.Run(top, left, right, colour);
    if (bottom != top) sink.Run(bottom, left, right, colour);
    const int64_t firstSide = std::max<int64_t>(top + 1, 0);
    const int64_t lastSide = std::min<int64_t>(bottom - 1, sink.Height() - 1);
    for (int64_t r = firstSide; r <= lastSide; ++r) {
        sink.Run(r, left, left, colour);
        if (right != left) sink.Run(r, right, right, colour);
    }
}

void Kestrum::SetPixelMode(PixelMode mode) { drawState.mode = mode; }
void Kestrum::SetPixelBlendFactor(float factor) { drawState.blendFactor = factor; }
void Kestrum::SetPixelFunction(PixelFunction function) { drawState.function = std::move(function); }
void Kestrum::SetDrawTarget(Surface* target) {
    if (target == nullptr && !layers.stack.empty()) target = layers.stack[0].image.surface.get();
    drawState.target = target;
}

Surface* Kestrum::DrawTarget() const { return drawState.target; }

}  // namespace vok
