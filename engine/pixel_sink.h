#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kestrum/kestrum.h"

namespace vok::drawing {

// Stores `colour` at every pixel of [first, last). Copying the colour's word lets the
// compiler store several pixels at once, which pays from a few pixels on.
inline void StoreRun(Rgba* first, Rgba* last, Rgba colour) {
    if (last - first < 16) {
        std::fill(first, last, colour);
        return;
    }
    uint32_t word;
    std::memcpy(&word, &colour, sizeof word);
    unsigned char* bytes = reinterpret_cast<unsigned char*>(first);
    const std::size_t count = std::size_t(last - first);
    for (std::size_t i = 0; i < count; ++i) std::memcpy(bytes + i * sizeof word, &word, sizeof word);
}

// True when the surface's array holds all of its width x height pixels: only then is there
// anything to draw on, or to draw.
inline bool HoldsItsPixels(const Surface& surface) {
    return surface.width > 0 && surface.height > 0 &&
           surface.pixels.size() >= std::size_t(int64_t(surface.width) * surface.height);
}

// Where one drawing call's pixels go, decided once per call; Kestrum::Sink makes the sink
// of every drawing call. With an application's PlotPixel every pixel is its virtual call.
// With the engine's own, a pixel is stored straight into the target when the pixel mode
// stores colours unchanged (Overwrite, and OpaqueOnly for opaque colours), and otherwise
// goes to the engine's PlotPixel without the virtual call: the pixels are the same either
// way.
//
// Positions handed to Plot must lie inside the target; Run cuts its span to the target.
// Coordinates are 64-bit so that callers can add extents to int32 positions freely.
class PixelSink {
public:
    PixelSink(Kestrum& engine, Surface* target, PixelMode mode, bool ownPlotPixel) : engine(engine) {
        if (target == nullptr || !HoldsItsPixels(*target)) return;
        surface = target;
        width = target->width;
        height = target->height;
        pixels = target->pixels.data();
        if (!ownPlotPixel) way = Way::Virtual;
        else if (mode == PixelMode::Overwrite) way = Way::Store;
        else if (mode == PixelMode::OpaqueOnly) way = Way::StoreOpaque;
        else way = Way::Own;
    }

    bool HasTarget() const { return pixels != nullptr; }
    int64_t Width() const { return width; }
    int64_t Height() const { return height; }

    // Whether runs of `colour` are stored straight into the target: the pixels are those
    // that plotting each would give.
    bool StoresRuns(Rgba colour) const {
        return way == Way::Store || (way == Way::StoreOpaque && colour.a == 255);
    }

    // Row y of the target when pixels are stored unchanged whatever their colour, so that
    // a caller may copy into it; null otherwise.
    Rgba* StoredRow(int64_t y) const { return way == Way::Store ? pixels + y * width : nullptr; }

    void Plot(int64_t x, int64_t y, Rgba colour) const {
        WithPlot([&](auto plot) { plot(x, y, colour); });
    }

    // Pixels lo to hi (both included) of row y, left to right, those inside the target.
    void Run(int64_t y, int64_t lo, int64_t hi, Rgba colour) const {
        if (y < 0 || y >= height) return;
        lo = std::max<int64_t>(lo, 0);
        hi = std::min<int64_t>(hi, width - 1);
        if (lo > hi) return;
        if (StoresRuns(colour)) {
            Rgba* row = pixels + y * width;
            StoreRun(row + lo, row + hi + 1, colour);
            return;
        }
        if (way == Way::StoreOpaque) return;
        WithPlot([&](auto plot) {
            for (int64_t x = lo; x <= hi; ++x) plot(x, y, colour);
        });
    }

    // Calls body(plot) once, with plot(x, y, colour) the way this call's pixels go, so that
    // a loop written inside body is compiled once per way without a choice per pixel.
    template <typename Body>
    void WithPlot(Body&& body) const {
        Rgba* const p = pixels;
        const int64_t w = width;
        Kestrum& e = engine;
        Surface* const t = surface;
        switch (way) {
        case Way::Store:
            body([p, w](int64_t x, int64_t y, Rgba colour) { p[y * w + x] = colour; });
            return;
        case Way::StoreOpaque:
            body([p, w](int64_t x, int64_t y, Rgba colour) {
                if (colour.a == 255) p[y * w + x] = colour;
            });
            return;
        case Way::Own:
            body([&e, t](int64_t x, int64_t y, Rgba colour) { e.StorePixel(*t, int32_t(x), int32_t(y), colour); });
            return;
        case Way::Virtual:
            body([&e](int64_t x, int64_t y, Rgba colour) { e.PlotPixel(int32_t(x), int32_t(y), colour); });
            return;
        }
    }

    // As WithPlot, for positions anywhere: plot is the application's PlotPixel, or the
    // engine's store, which leaves positions outside the target alone.
    template <typename Body>
    void WithCheckedPlot(Body&& body) const {
        Kestrum& e = engine;
        Surface* const t = surface;
        if (way == Way::Virtual) {
            body([&e](int64_t x, int64_t y, Rgba colour) { e.PlotPixel(int32_t(x), int32_t(y), colour); });
        } else if (t != nullptr) {
            body([&e, t](int64_t x, int64_t y, Rgba colour) { e.StorePixel(*t, int32_t(x), int32_t(y), colour); });
        }
    }

private:
    enum class Way { Virtual, Store, StoreOpaque, Own };

    Kestrum& engine;
    Surface* surface = nullptr;
    Rgba* pixels = nullptr;
    int64_t width = 0;
    int64_t height = 0;
    Way way = Way::Virtual;
};

}  // namespace vok::drawing
