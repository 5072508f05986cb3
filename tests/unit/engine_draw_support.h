#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "engine_probe.h"

namespace vok::testing {

struct Point {
    int32_t x = 0;
    int32_t y = 0;
    bool operator<(const Point& o) const { return y != o.y ? y < o.y : x < o.x; }
    bool operator==(const Point& o) const { return x == o.x && y == o.y; }
};
inline std::ostream& operator<<(std::ostream& out, const Point& p) { return out << "(" << p.x << "," << p.y << ")"; }

using Points = std::vector<Point>;

// The positions of every PlotPixel call that `draw` makes on a w x h target, in call order.
inline Points PlotsOf(int32_t w, int32_t h, const std::function<void(Kestrum&)>& draw) {
    EngineProbe engine;
    Surface target(w, h);
    engine.UseTarget(target);
    Points plots;
    engine.onPlot = [&](int32_t x, int32_t y, Rgba) { plots.push_back({x, y}); };
    draw(engine);
    return plots;
}

// The same, sorted by row then column; a position plotted twice fails the test.
inline Points PixelsOf(int32_t w, int32_t h, const std::function<void(Kestrum&)>& draw) {
    Points plots = PlotsOf(w, h, draw);
    std::sort(plots.begin(), plots.end());
    const auto twice = std::adjacent_find(plots.begin(), plots.end());
    EXPECT_EQ(twice, plots.end()) << "plotted twice: " << *twice;
    return plots;
}

// Plotted pixels of a w x h target as rows of '#' (plotted) and '.', for tables of shapes.
inline std::vector<std::string> Picture(int32_t w, int32_t h, const std::function<void(Kestrum&)>& draw) {
    std::vector<std::string> rows(std::size_t(h), std::string(std::size_t(w), '.'));
    for (const Point& p : PixelsOf(w, h, draw)) {
        EXPECT_TRUE(p.x >= 0 && p.x < w && p.y >= 0 && p.y < h) << "plotted outside the target: " << p;
        if (p.x >= 0 && p.x < w && p.y >= 0 && p.y < h) rows[std::size_t(p.y)][std::size_t(p.x)] = '#';
    }
    return rows;
}

// Pictures of letters, for sprite tables: a surface whose pixels are letters (red channel
// the letter, alpha 128 for lower case, '.' transparent black), and a target read back as
// letters ('.' for white, '?' for anything not a letter).
using Rows = std::vector<std::string>;

inline Surface Letters(const Rows& rows) {
    Surface s(int32_t(rows[0].size()), int32_t(rows.size()));
    for (int32_t y = 0; y < s.height; ++y)
        for (int32_t x = 0; x < s.width; ++x) {
            const char c = rows[std::size_t(y)][std::size_t(x)];
            s.SetPixel(x, y, c == '.' ? Rgba(0u) : Rgba(uint8_t(c), 0, 0, c >= 'a' ? 128 : 255));
        }
    return s;
}

inline Rows AsLetters(const Surface& s) {
    Rows rows(std::size_t(s.height), std::string(std::size_t(s.width), '.'));
    for (int32_t y = 0; y < s.height; ++y)
        for (int32_t x = 0; x < s.width; ++x) {
            const Rgba p = s.GetPixel(x, y);
            char& c = rows[std::size_t(y)][std::size_t(x)];
            if (p != Rgba(255, 255, 255)) c = p.g == 0 && p.b == 0 && std::isalpha(p.r) ? char(p.r) : '?';
        }
    return rows;
}

// An engine with the engine's own PlotPixel, whose calls take the direct path.
struct DirectEngine : Kestrum {
    void UseTarget(Surface& surface) { targetSurface = &surface; }
    using Kestrum::PlotsWithOwnPlotPixel;
};

// An engine whose PlotPixel only forwards, so that every pixel is a virtual call; it
// counts calls outside the target, which the new calls never make.
struct ForwardingEngine : Kestrum {
    void UseTarget(Surface& surface) { targetSurface = &surface; }
    bool PlotPixel(int32_t x, int32_t y, Rgba colour) override {
        outside += x < 0 || y < 0 || x >= targetSurface->width || y >= targetSurface->height;
        return Kestrum::PlotPixel(x, y, colour);
    }
    int outside = 0;
};

// A small random-number source for argument tables; the same seed gives the same numbers.
struct Lcg {
    explicit Lcg(uint32_t start = 12345) : seed(start * 2654435761u + 12345u) {}
    uint32_t seed;
    int32_t Next(int32_t lo, int32_t hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + int32_t((seed >> 8) % uint32_t(int64_t(hi) - lo + 1));
    }
    Rgba Colour() {
        const uint8_t alphas[] = {0, 90, 200, 255, 255};
        return Rgba(uint8_t(Next(0, 255)), uint8_t(Next(0, 255)), uint8_t(Next(0, 255)), alphas[Next(0, 4)]);
    }
};

// Calls draw(engine, n) for n = 0 .. calls - 1 on a direct and a forwarding engine under
// each pixel mode, and expects the same pixels on both targets after every call. A call's
// arguments must depend on n alone (Lcg(n)).
inline void ExpectSamePixelsBothWays(int calls, const std::function<void(Kestrum&, int)>& draw) {
    const PixelMode modes[] = {PixelMode::Overwrite, PixelMode::OpaqueOnly, PixelMode::AlphaBlend,
                               PixelMode::UserFunction, PixelMode(7)};
    for (PixelMode mode : modes) {
        DirectEngine direct;
        ForwardingEngine forwarding;
        ASSERT_TRUE(direct.PlotsWithOwnPlotPixel()) << "the direct path would not be taken";
        Surface directTarget(37, 29), forwardingTarget(37, 29);
        for (std::size_t i = 0; i < directTarget.pixels.size(); ++i) {
            directTarget.pixels[i] = forwardingTarget.pixels[i] = Rgba(uint8_t(i * 7), uint8_t(i * 13), uint8_t(i));
        }
        direct.UseTarget(directTarget);
        forwarding.UseTarget(forwardingTarget);
        const auto blend = [](int32_t x, int32_t y, Rgba source, Rgba below) {
            return Rgba(uint8_t(source.r ^ below.g), uint8_t(x * 3 + y), uint8_t(source.b + below.b), source.a);
        };
        for (Kestrum* engine : {static_cast<Kestrum*>(&direct), static_cast<Kestrum*>(&forwarding)}) {
            engine->SetPixelMode(mode);
            engine->SetPixelBlendFactor(0.75f);
            engine->SetPixelFunction(blend);
        }
        for (int n = 0; n < calls; ++n) {
            draw(direct, n);
            draw(forwarding, n);
            ASSERT_TRUE(directTarget.pixels == forwardingTarget.pixels) << "mode " << int(mode) << ", call " << n;
        }
        EXPECT_EQ(forwarding.outside, 0) << "PlotPixel called outside the target, mode " << int(mode);
    }
}

}  // namespace vok::testing
