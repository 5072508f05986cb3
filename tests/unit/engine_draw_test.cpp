/*
 * Checks which pixels the engine's triangle and rectangle fills plot, in what order, and what a
 * single plot stores under each pixel mode. The fill tests record positions through EngineProbe's
 * onPlot, and Runs folds a triangle's record into one run per row while checking its order. The
 * plot tests write to a small Surface and read it back. The last tests cover the route by which
 * fills store runs without calling PlotPixel: which engine types may take it, and whether both
 * routes leave the same pixels.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "doubles.h"
#include "engine_probe.h"

namespace vok::testing {
namespace {

struct Plot {
    int32_t x, y;
    // Rows compare before columns, the order in which triangles are filled. std::set also uses
    // this to tell duplicates, so both coordinates must take part.
    bool operator<(const Plot& o) const { return y != o.y ? y < o.y : x < o.x; }
    bool operator==(const Plot& o) const { return x == o.x && y == o.y; }
};

// Every PlotPixel call of one FillTriangle, in call order.
std::vector<Plot> TrianglePlots(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3) {
    EngineProbe engine;
    std::vector<Plot> plots;
    // No target is set, so positions are recorded unclipped, negative ones included.
    engine.onPlot = [&](int32_t x, int32_t y, Rgba) { plots.push_back({x, y}); };
    engine.FillTriangle(x1, y1, x2, y2, x3, y3, Rgba(0xFFFFFFFFu));
    return plots;
}

// Runs per row as (row, first column, last column); fails if a row's pixels are not one
// contiguous left-to-right run or rows are out of order.
std::vector<std::array<int32_t, 3>> Runs(const std::vector<Plot>& plots) {
    std::vector<std::array<int32_t, 3>> runs;
    for (const Plot& p : plots) {
        if (!runs.empty() && runs.back()[0] == p.y) {
            // A gap and a repeat both fail here: after columns 3 and 4, only 5 is accepted. The
            // run's end still moves to p.x, so one bad pixel does not fail the rest of its row.
            EXPECT_EQ(p.x, runs.back()[2] + 1) << "row " << p.y << " is not one left-to-right run";
            runs.back()[2] = p.x;
        } else {
            if (!runs.empty()) {
                // Only a step upwards fails; a skipped row passes here and has to be caught by the
                // caller's own expectations.
                EXPECT_GT(p.y, runs.back()[0]) << "rows out of order";
            }
            runs.push_back({p.y, p.x, p.x});
        }
    }
    return runs;
}

TEST(FillTriangle, FillsOneRunPerRowDegenerateTrianglesIncluded) {
    using R = std::vector<std::array<int32_t, 3>>;
    // c holds the three corners as x, y pairs. In the first case the slanted edge runs from (4, 0)
    // to (0, 4), so row y ends at column 4 - y. The second and third cases have the same corners
    // with the last two swapped, yet row 2 starts at -2 in one and at -4 in the other: the
    // expected pixels depend on corner order.
    struct Case {
        int32_t c[6];
        R runs;
    } cases[] = {
        {{0, 0, 4, 0, 0, 4}, R{{0, 0, 4}, {1, 0, 3}, {2, 0, 2}, {3, 0, 1}, {4, 0, 0}}},
        {{-6, 1, -2, 2, 1, 2}, R{{1, -6, -3}, {2, -2, 1}}},
        {{-6, 1, 1, 2, -2, 2}, R{{1, -6, -3}, {2, -4, 1}}},
        {{3, 3, 3, 3, 3, 3}, R{{3, 3, 3}}},
        {{5, 7, -2, 7, 9, 7}, R{{7, -2, 9}}},
    };
    for (const Case& k : cases) {
        const auto plots = TrianglePlots(k.c[0], k.c[1], k.c[2], k.c[3], k.c[4], k.c[5]);
        EXPECT_EQ(Runs(plots), k.runs) << k.c[0] << "," << k.c[1] << " " << k.c[2] << "," << k.c[3] << " " << k.c[4]
                                       << "," << k.c[5];
    }
}

TEST(FillTriangle, CoversCornersOncePerPixelInsideTheBoundingBox) {
    const int32_t triangles[][6] = {
        {0, 0, 40, 3, 7, 25}, {12, -5, -30, 9, 18, 44}, {0, 0, 1, 100, -1, 50}, {-20, 10, 100, 11, 3, 12},
        {5, 5, 6, 90, 4, 91}, {100, 0, 0, 1, 50, 2}, {0, 0, 0, 30, 30, 30}, {7, 1, 2, 9, 7, 9},
    };
    for (const auto& t : triangles) {
        const auto plots = TrianglePlots(t[0], t[1], t[2], t[3], t[4], t[5]);
        // Called for the expectations inside it; the runs themselves are not needed.
        Runs(plots);
        std::set<Plot> unique(plots.begin(), plots.end());
        // The set drops repeated positions, so a smaller size means some pixel was plotted more
        // than once.
        EXPECT_EQ(unique.size(), plots.size()) << "a pixel was plotted twice";
        for (int k = 0; k < 3; ++k) EXPECT_TRUE(unique.count({t[2 * k], t[2 * k + 1]})) << "corner " << k << " missing";
        const int32_t minX = std::min({t[0], t[2], t[4]}), maxX = std::max({t[0], t[2], t[4]});
        const int32_t minY = std::min({t[1], t[3], t[5]}), maxY = std::max({t[1], t[3], t[5]});
        for (const Plot& p : plots) {
            EXPECT_TRUE(p.x >= minX && p.x <= maxX && p.y >= minY && p.y <= maxY);
        }
        // Rows arrive from top to bottom, so the first and last plots show that the fill spans the
        // full height.
        EXPECT_EQ(plots.front().y, minY);
        EXPECT_EQ(plots.back().y, maxY);
    }
}

TEST(FillTriangle, AdjacentTrianglesLeaveNoGap) {
    // Two halves of a quad sharing the diagonal: every pixel of the quad's rows between
    // the outer edges is covered by one of them.
    const auto first = TrianglePlots(0, 0, 30, 0, 30, 20);
    const auto second = TrianglePlots(0, 0, 30, 20, 0, 20);
    // Pixels on the diagonal may come from both halves. The set merges them, so this test asks for
    // full cover, not for halves that never overlap.
    std::set<Plot> covered(first.begin(), first.end());
    covered.insert(second.begin(), second.end());
    for (int32_t y = 0; y <= 20; ++y)
        for (int32_t x = 0; x <= 30; ++x) EXPECT_TRUE(covered.count({x, y})) << x << "," << y;
}

TEST(FillTriangle, PixelsOutsideTheTargetAreSkipped) {
    EngineProbe engine;
    Surface target(8, 8);
    engine.UseTarget(target);
    // All three corners lie outside the 8 x 8 target, while (4, 4) is well inside the triangle.
    engine.FillTriangle(-10, -10, 20, 4, 4, 20, Rgba(0xFF0000FFu));
    EXPECT_EQ(target.GetPixel(4, 4).Word(), 0xFF0000FFu);
}

TEST(FillRectangle, FillsColumnByColumnWithinTheTarget) {
    EngineProbe engine;
    Surface target(3, 2);
    engine.UseTarget(target);
    std::vector<Plot> plots;
    engine.onPlot = [&](int32_t x, int32_t y, Rgba) { plots.push_back({x, y}); };
    engine.FillRectangle(0, 0, 100, 100, Rgba(0xFF00FF00u));
    // Six plots for a 100 x 100 request: the rectangle is cut to the target before plotting,
    // rather than leaving PlotPixel to refuse the rest.
    EXPECT_EQ(plots, (std::vector<Plot>{{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}}));
    for (const Rgba& p : target.pixels) EXPECT_EQ(p.Word(), 0xFF00FF00u);

    // Zero and negative sizes are empty. INT32_MIN is the extreme that careless size arithmetic
    // would overflow on.
    for (auto [w, h] : {std::pair{0, 2}, {3, 0}, {-1, 5}, {5, INT32_MIN}}) {
        plots.clear();
        engine.FillRectangle(0, 0, w, h, Rgba());
        EXPECT_TRUE(plots.empty());
    }
    plots.clear();
    // The start is the target's last pixel, and 2 + INT32_MAX does not fit in int32_t. An end that
    // wrapped to a negative number would lose this pixel.
    engine.FillRectangle(2, 1, INT32_MAX, INT32_MAX, Rgba());
    EXPECT_EQ(plots, (std::vector<Plot>{{2, 1}}));
}

TEST(PlotPixel, EachModeStoresOrBlendsAndAnUnknownModeStoresNothing) {
    // Words hold alpha in the top byte and red in the lowest. OpaqueOnly needs alpha 255 exactly,
    // so 0xFE is refused. In the first blend 128 + 126 is 254, not 255, so the row fixes the exact
    // rounding. A source alpha of 0 still counts as stored: the colour stays and the alpha becomes
    // 255.
    struct Case {
        PixelMode mode;
        uint32_t source, destination;
        bool stored;
        uint32_t result;
    } cases[] = {
        {PixelMode::Overwrite, 0x00112233, 0xFF000000, true, 0x00112233},
        {PixelMode::OpaqueOnly, 0xFE112233, 0xFF000000, false, 0xFF000000},
        {PixelMode::OpaqueOnly, 0xFF112233, 0xFF000000, true, 0xFF112233},
        {PixelMode::AlphaBlend, 0x800000FF, 0xFFFF0000, true, 0xFF7E0080},  // (128, 0, 126, 255)
        {PixelMode::AlphaBlend, 0x00FFFFFF, 0x10203040, true, 0xFF203040},
        {PixelMode(9), 0xFFFFFFFF, 0xFF000000, false, 0xFF000000},
    };
    for (const Case& c : cases) {
        EngineProbe engine;
        Surface target(2, 2);
        // Index 3 is pixel (1, 1) of the 2 x 2 target: y * width + x = 1 * 2 + 1.
        target.pixels[3] = Rgba(c.destination);
        engine.UseTarget(target);
        engine.SetPixelMode(c.mode);
        EXPECT_EQ(engine.PlotPixel(1, 1, Rgba(c.source)), c.stored) << int(c.mode);
        EXPECT_EQ(target.pixels[3].Word(), c.result) << int(c.mode) << std::hex << " " << c.source;
    }
}

TEST(PlotPixel, RefusesPositionsOutsideAndAMissingTarget) {
    EngineProbe engine;
    // Must come before UseTarget, since it tests the engine while it has no target.
    EXPECT_FALSE(engine.PlotPixel(0, 0, Rgba()));
    Surface target(4, 3);
    engine.UseTarget(target);
    for (PixelMode mode : {PixelMode::Overwrite, PixelMode::AlphaBlend}) {
        engine.SetPixelMode(mode);
        // Each position is one step past a different edge of the 4 x 3 target.
        for (auto [x, y] : {std::pair{-1, 0}, {4, 0}, {0, -1}, {0, 3}}) EXPECT_FALSE(engine.PlotPixel(x, y, Rgba()));
    }
    for (const Rgba& p : target.pixels) EXPECT_EQ(p.Word(), 0xFF000000u);
}

TEST(PlotPixel, UserFunctionIsCalledEvenOutsideTheTarget) {
    EngineProbe engine;
    Surface target(2, 2);
    engine.UseTarget(target);
    engine.SetPixelMode(PixelMode::UserFunction);
    std::vector<Plot> seen;
    engine.SetPixelFunction([&](int32_t x, int32_t y, Rgba source, Rgba destination) {
        seen.push_back({x, y});
        return Rgba(uint8_t(source.r + destination.r), 0, 0, 255);
    });
    // The function runs for its side effects, but its result has nowhere to go, so the call
    // reports false.
    EXPECT_FALSE(engine.PlotPixel(5, 0, Rgba(1, 0, 0)));
    EXPECT_TRUE(engine.PlotPixel(0, 1, Rgba(7, 0, 0)));
    EXPECT_EQ(seen, (std::vector<Plot>{{5, 0}, {0, 1}}));
    // Red is 7 + 0, the source plus what the target held before.
    EXPECT_EQ(target.GetPixel(0, 1), Rgba(7, 0, 0, 255));
}

TEST(PlotPixel, BlendFactorThatIsNotANumberStoresWithoutUndefinedBehaviour) {
    EngineProbe engine;
    Surface target(1, 1);
    engine.UseTarget(target);
    engine.SetPixelMode(PixelMode::AlphaBlend);
    // Converting NaN, or a value far too large such as 1e30, to an integer channel is undefined in
    // C++. Only the return value is checked, because the colour stored is not fixed by this test.
    engine.SetPixelBlendFactor(std::nanf(""));
    EXPECT_TRUE(engine.PlotPixel(0, 0, Rgba(200, 100, 50, 255)));
    engine.SetPixelBlendFactor(1e30f);
    EXPECT_TRUE(engine.PlotPixel(0, 0, Rgba(200, 100, 50, 255)));
}

}  // namespace
}  // namespace vok::testing

namespace vok::testing {
namespace {

// An engine that keeps the engine's own PlotPixel, so its fills may store runs directly.
struct PlainEngine : Kestrum {
    // Keeps just the address, so the surface must outlive the drawing done through this engine.
    void UseTarget(Surface& surface) { targetSurface = &surface; }
    using Kestrum::PlotsWithOwnPlotPixel;
};

// Engines shaped as applications are: the fast path is for exactly those whose virtual
// PlotPixel call reaches the engine's own.
template <typename Engine>
struct Asking : Engine {
    // The base depends on the template parameter, so without this-> the name would not be looked
    // up in it.
    bool Own() { return this->PlotsWithOwnPlotPixel(); }
};
// Stores the same pixels as the engine's own method but is still an override, so fills must call
// it for each pixel.
struct Forwarding : Kestrum {
    bool PlotPixel(int32_t x, int32_t y, Rgba colour) override { return Kestrum::PlotPixel(x, y, colour); }
};
// Does not name PlotPixel itself; the override it inherits must still be found.
struct BelowAnOverride : Forwarding {
    bool OnFrame(float) override { return true; }
};
struct OtherHooksOnly : Kestrum {
    bool OnCreate() override { return true; }
    bool OnFrame(float) override { return true; }
};
// Virtual functions and data of its own push the Kestrum part away from the start of the object,
// so a check that looked only at the start would read the wrong vtable.
struct Unrelated {
    virtual ~Unrelated() = default;
    virtual int Value() { return 1; }
    int64_t data[3] = {};
};
// The engine as the second base: its part of the object has a vtable of its own.
struct SecondBase : Unrelated, Kestrum {};
struct SecondBaseForwarding : Unrelated, Kestrum {
    bool PlotPixel(int32_t x, int32_t y, Rgba colour) override { return Kestrum::PlotPixel(x, y, colour); }
};
// Being final it cannot be wrapped in Asking, which derives from its argument, so it carries its
// own Own().
struct FinalOverride final : Kestrum {
    bool PlotPixel(int32_t x, int32_t y, Rgba colour) final { return Kestrum::PlotPixel(x, y, colour); }
    bool Own() { return PlotsWithOwnPlotPixel(); }
};

TEST(Fills, TakeTheDirectPathExactlyWhenPlotPixelIsTheEngines) {
    EXPECT_TRUE(Asking<PlainEngine>().Own());
    EXPECT_TRUE(Asking<OtherHooksOnly>().Own());
    EXPECT_TRUE(Asking<SecondBase>().Own());
    EXPECT_FALSE(Asking<Forwarding>().Own());
    EXPECT_FALSE(Asking<BelowAnOverride>().Own());
    EXPECT_FALSE(Asking<SecondBaseForwarding>().Own());
    // If the probe took the direct path, onPlot would miss the pixels of its fills and the tests
    // above would record nothing.
    EXPECT_FALSE(Asking<EngineProbe>().Own());
    EXPECT_FALSE(FinalOverride().Own());
}

TEST(Fills, StoringRunsDirectlyGivesThePixelsOfPlottingEach) {
    uint32_t seed = 12345;
    const auto next = [&](int32_t lo, int32_t hi) {
        // Unsigned arithmetic wraps by definition, so the fixed seed gives the same shapes on
        // every run.
        seed = seed * 1664525u + 1013904223u;
        // Both ends are included: next(-20, 60) picks among 81 values. The shift drops the low
        // bits, which repeat soonest in a generator of this kind.
        return lo + int32_t((seed >> 8) % uint32_t(hi - lo + 1));
    };
    PlainEngine plain;
    EngineProbe plotted;
    Surface direct(40, 30), each(40, 30);
    plain.UseTarget(direct);
    plotted.UseTarget(each);
    // Otherwise this compares the plotting path with itself.
    ASSERT_TRUE(plain.PlotsWithOwnPlotPixel());
    for (PixelMode mode : {PixelMode::Overwrite, PixelMode::OpaqueOnly}) {
        plain.SetPixelMode(mode);
        plotted.SetPixelMode(mode);
        for (int n = 0; n < 400; ++n) {
            // Every fifth colour has alpha 254, which OpaqueOnly must skip and Overwrite must
            // store.
            const Rgba colour(uint8_t(n), uint8_t(n * 7), uint8_t(n * 13), n % 5 == 0 ? 254 : 255);
            int32_t c[6];
            for (int k = 0; k < 6; ++k) c[k] = next(-20, 60);
            plain.FillTriangle(c[0], c[1], c[2], c[3], c[4], c[5], colour);
            plotted.FillTriangle(c[0], c[1], c[2], c[3], c[4], c[5], colour);
            if (n % 50 == 0) {
                // The same numbers now serve as position and size, so widths and heights can be
                // zero or negative.
                plain.FillRectangle(c[0], c[1], c[2], c[3], colour);
                plotted.FillRectangle(c[0], c[1], c[2], c[3], colour);
            }
            // The targets are not cleared between fills, so comparing after each one names the
            // first fill that differs.
            ASSERT_TRUE(std::equal(direct.pixels.begin(), direct.pixels.end(), each.pixels.begin())) << "fill " << n;
        }
    }
}

}  // namespace
}  // namespace vok::testing
