// Clear and the outlined and filled shapes: exact pixel sets, clipping, and the same pixels
// on the direct path as through PlotPixel.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine_draw_support.h"

namespace vok::testing {
namespace {

// Runs Clear, DrawLine, DrawRectangle and DrawTriangle on small targets and compares the plotted
// positions with written tables, with ReferenceLine or with another drawing call. PixelsOf and
// Picture take the positions from an EngineProbe, sort them and fail on a repeat, so an expected
// point list must be in row-then-column order. Colour counts just in the tests built on
// ExpectSamePixelsBothWays, which compare whole surfaces between a direct and a forwarding engine.
// Random cases use fixed Lcg seeds, so a failure repeats.
TEST(Clear, PlotsEveryPixelOfTheTargetOnce) {
    Points all;
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x) all.push_back({x, y});
    EXPECT_EQ(PixelsOf(5, 3, [](Kestrum& k) { k.Clear(Rgba(1, 2, 3)); }), all);

    // Nothing is asserted from here on: both Clear calls pass by returning, first without a target
    // and then with one of no pixels.
    EngineProbe engine;
    engine.Clear(Rgba());  // no target: nothing to do
    Surface empty;
    engine.UseTarget(empty);
    engine.Clear(Rgba());
}

TEST(Clear, SamePixelsOnTheDirectPath) {
    // The colour is seeded by the call number, so both engines clear with the same one.
    ExpectSamePixelsBothWays(6, [](Kestrum& k, int n) { k.Clear(Lcg(n).Colour()); });
}

// The line's pixels as a reference computes them: at each step along the longer axis, the
// exact minor coordinate v rounded to ceil(v - 1/2), which sends a half to the smaller.
Points ReferenceLine(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    const bool steep = std::llabs(y2 - y1) > std::llabs(x2 - x1);
    int64_t a0 = steep ? y1 : x1, b0 = steep ? x1 : y1, a1 = steep ? y2 : x2, b1 = steep ? x2 : y2;
    // Walking up from the smaller major end gives the same points for a line and its reverse.
    if (a1 < a0) {
        std::swap(a0, a1);
        std::swap(b0, b1);
    }
    // Integer division truncates toward zero, so a negative n with a remainder needs one less: -9
    // / 4 gives -2, the floor is -3. It holds for positive d only.
    const auto floorDiv = [](int64_t n, int64_t d) { return n / d - (n % d != 0 && n < 0 ? 1 : 0); };
    Points points;
    for (int64_t i = 0; i <= a1 - a0; ++i) {
        const int64_t d = a1 - a0;
        // The ceiling is taken as minus the floor of the negated fraction, with everything over 2d
        // to stay in integers. From (5, 5) to (9, 7), d is 4; at i = 1, v is 5.5 and (40 + 4 - 4)
        // / 8 gives 5. When d is 0 both ends are one point, and the test avoids dividing by zero.
        const int64_t minor = d == 0 ? b0 : -floorDiv(-(2 * b0 * d + 2 * i * (b1 - b0) - d), 2 * d);
        const int64_t major = a0 + i;
        points.push_back(steep ? Point{int32_t(minor), int32_t(major)} : Point{int32_t(major), int32_t(minor)});
    }
    // The walk follows the major axis, so a shallow line that rises toward row 0 comes out in the
    // wrong row order for comparing with PixelsOf.
    std::sort(points.begin(), points.end());
    return points;
}

Points LinePixels(int32_t w, int32_t h, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    return PixelsOf(w, h, [&](Kestrum& k) { k.DrawLine(x1, y1, x2, y2, Rgba(255, 255, 255)); });
}

TEST(DrawLine, PixelsOfEveryOctantWithHalvesToTheSmallerCoordinate) {
    struct Case {
        int32_t x1, y1, x2, y2;
        Points pixels;  // by row, then column
    } cases[] = {
        // From (5, 5), two steps to one: every other step lies exactly half-way.
        {5, 5, 9, 7, {{5, 5}, {6, 5}, {7, 6}, {8, 6}, {9, 7}}},
        {5, 5, 7, 9, {{5, 5}, {5, 6}, {6, 7}, {6, 8}, {7, 9}}},
        {5, 5, 3, 9, {{5, 5}, {4, 6}, {4, 7}, {3, 8}, {3, 9}}},
        {5, 5, 1, 7, {{5, 5}, {4, 5}, {3, 6}, {2, 6}, {1, 7}}},
        {5, 5, 1, 3, {{2, 3}, {1, 3}, {4, 4}, {3, 4}, {5, 5}}},
        {5, 5, 3, 1, {{3, 1}, {3, 2}, {4, 3}, {4, 4}, {5, 5}}},
        {5, 5, 7, 1, {{7, 1}, {6, 2}, {6, 3}, {5, 4}, {5, 5}}},
        {5, 5, 9, 3, {{8, 3}, {9, 3}, {6, 4}, {7, 4}, {5, 5}}},
        // No halves: 0.4, 0.8, 1.2, 1.6 round to 0, 1, 1, 2.
        {0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
        {1, 0, 0, 5, {{1, 0}, {1, 1}, {1, 2}, {0, 3}, {0, 4}, {0, 5}}},  // 0.8, 0.6, 0.4, 0.2
        {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {3, 0, 0, 3, {{3, 0}, {2, 1}, {1, 2}, {0, 3}}},
        {2, 4, 6, 4, {{2, 4}, {3, 4}, {4, 4}, {5, 4}, {6, 4}}},
        {7, 1, 7, 3, {{7, 1}, {7, 2}, {7, 3}}},
        {4, 4, 4, 4, {{4, 4}}},
    };
    for (Case& c : cases) {
        // The leftward cases are listed in walking order, such as (5, 5) before (4, 5), and must
        // be sorted to match PixelsOf.
        std::sort(c.pixels.begin(), c.pixels.end());
        EXPECT_EQ(LinePixels(12, 12, c.x1, c.y1, c.x2, c.y2), c.pixels) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
        // Halves go to the smaller coordinate, not toward the start, so swapping the ends must
        // change nothing.
        EXPECT_EQ(LinePixels(12, 12, c.x2, c.y2, c.x1, c.y1), c.pixels) << "reversed";
    }
}

TEST(DrawLine, ClippedLinesKeepThePixelsOfTheWholeLine) {
    Lcg random;
    for (int n = 0; n < 600; ++n) {
        const int32_t x1 = random.Next(-40, 70), y1 = random.Next(-40, 60);
        const int32_t x2 = random.Next(-40, 70), y2 = random.Next(-40, 60);
        Points expected;
        // Filtering the whole line's points pins the rounding: a line restarted from a rounded
        // point on the target's edge could step to the next row or column at a different place.
        for (const Point& p : ReferenceLine(x1, y1, x2, y2))
            if (p.x >= 0 && p.x < 30 && p.y >= 0 && p.y < 20) expected.push_back(p);
        ASSERT_EQ(LinePixels(30, 20, x1, y1, x2, y2), expected) << x1 << "," << y1 << " " << x2 << "," << y2;
        ASSERT_EQ(LinePixels(30, 20, x2, y2, x1, y1), expected) << "reversed";
    }
}

TEST(DrawLine, EndsAtTheLimitsOfInt32DrawOnlyTheVisiblePart) {
    // The pixels are written out because ReferenceLine would store every point of a line up to
    // 2^32 long. The difference INT32_MAX - INT32_MIN is 2^32 - 1, which does not fit in int32_t
    // either.
    struct Case {
        int32_t x1, y1, x2, y2;
        Points pixels;
    } cases[] = {
        // Half-way at x = -0.5: the row changes between columns -1 and 0.
        {INT32_MIN, 0, INT32_MAX, 1, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}},
        {0, INT32_MIN, 1, INT32_MAX, {{1, 0}, {1, 1}, {1, 2}}},
        {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, {{0, 0}, {1, 1}, {2, 2}}},
        {INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX, {}},  // crosses the target's corner outside
        {INT32_MIN, 2, INT32_MAX, 2, {{0, 2}, {1, 2}, {2, 2}, {3, 2}}},
        {-10, -5, -1, 100, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LinePixels(4, 3, c.x1, c.y1, c.x2, c.y2), c.pixels) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
        EXPECT_EQ(LinePixels(4, 3, c.x2, c.y2, c.x1, c.y1), c.pixels) << "reversed";
    }
}

TEST(DrawLine, SamePixelsOnTheDirectPath) {
    ExpectSamePixelsBothWays(200, [](Kestrum& k, int n) {
        // A generator made afresh from n gives both engines the same arguments, whatever was drawn
        // before.
        Lcg r(n);
        k.DrawLine(r.Next(-50, 90), r.Next(-50, 80), r.Next(-50, 90), r.Next(-50, 80), r.Colour());
    });
}

using Rows = std::vector<std::string>;

TEST(DrawRectangle, OutlinesTheBoxThatFillRectangleFills) {
    struct Case {
        // Width and height count pixels: x = 1 with w = 4 covers columns 1 to 4. A box one pixel
        // wide or high has edges that coincide, yet each pixel may be plotted once only. With x =
        // 4 and w = INT32_MAX the last column is past int32_t, and a size of zero or less draws
        // nothing.
        int32_t x, y, w, h;
        Rows picture;
    } cases[] = {
        {1, 1, 4, 3, {"......", ".####.", ".#..#.", ".####.", "......"}},
        {0, 1, 6, 1, {"......", "######", "......", "......", "......"}},
        {2, 0, 1, 5, {"..#...", "..#...", "..#...", "..#...", "..#..."}},
        {3, 3, 1, 1, {"......", "......", "......", "...#..", "......"}},
        {1, 2, 3, 2, {"......", "......", ".###..", ".###..", "......"}},
        // Cut by the target's edges: only the parts of the edges on it.
        {-2, -1, 5, 4, {"..#...", "..#...", "###...", "......", "......"}},
        {4, 3, INT32_MAX, INT32_MAX, {"......", "......", "......", "....##", "....#."}},
        {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, {"......", "......", "......", "......", "......"}},
        {INT32_MIN, -3, -1, 6, Rows(5, "......")},
        {0, 0, 0, 4, Rows(5, "......")},
        {0, 0, 4, -1, Rows(5, "......")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Picture(6, 5, [&](Kestrum& k) { k.DrawRectangle(c.x, c.y, c.w, c.h, Rgba()); }), c.picture)
            << c.x << "," << c.y << " " << c.w << " x " << c.h;
    }
}

TEST(DrawRectangle, SamePixelsOnTheDirectPath) {
    ExpectSamePixelsBothWays(150, [](Kestrum& k, int n) {
        Lcg r(n);
        k.DrawRectangle(r.Next(-20, 45), r.Next(-20, 35), r.Next(-3, 50), r.Next(-3, 40), r.Colour());
    });
}

TEST(DrawTriangle, DrawsItsEdgesEachPixelOnce) {
    struct Case {
        int32_t c[6];
        Rows picture;
    } cases[] = {
        {{1, 1, 6, 1, 1, 4}, {"........", ".######.", ".#..##..", ".###....", ".#......", "........"}},
        // Flat: the edges lie on each other.
        {{0, 0, 4, 2, 2, 1}, {"##......", "..##....", "....#...", "........", "........", "........"}},
        {{3, 2, 3, 2, 3, 2}, {"........", "........", "...#....", "........", "........", "........"}},
        {{0, 5, 7, 5, 7, 5}, {"........", "........", "........", "........", "........", "########"}},
        // Cut by the target: (-3, -3) to (10, 2) reaches row 0 at x = 4, (2, 10) to (-3, -3)
        // enters at (0, 4), the diagonal x + y = 12 at (7, 5).
        {{-3, -3, 10, 2, 2, 10}, {"....###.", ".......#", "........", "........", "#.......", "#......#"}},
    };
    for (const Case& t : cases) {
        // Two rotations and one reversal: neither the starting corner nor the direction round the
        // triangle may change the picture.
        const int order[][3] = {{0, 1, 2}, {1, 2, 0}, {2, 1, 0}};
        for (const auto& o : order) {
            // Corners lie in c as x, y pairs, so axis 0 is x and axis 1 is y. In the order {1, 2,
            // 0}, corner(0, 1) reads c[3], the second corner's y.
            const auto corner = [&](int i, int axis) { return t.c[2 * o[i] + axis]; };
            EXPECT_EQ(Picture(8, 6,
                              [&](Kestrum& k) {
                                  k.DrawTriangle(corner(0, 0), corner(0, 1), corner(1, 0), corner(1, 1), corner(2, 0),
                                                 corner(2, 1), Rgba());
                              }),
                      t.picture)
                << t.c[0] << "," << t.c[1] << " " << t.c[2] << "," << t.c[3] << " " << t.c[4] << "," << t.c[5];
        }
    }
}

TEST(DrawTriangle, CoversWhatItsThreeLinesCover) {
    for (int n = 0; n < 300; ++n) {
        Lcg r(n);
        int32_t c[6];
        for (int32_t& v : c) v = r.Next(-15, 40);
        // PlotsOf is used here because the three lines share corners, and PixelsOf would fail on
        // the repeats. Sorting comes before unique, which drops only neighbouring duplicates.
        // DrawTriangle is then read through PixelsOf, so it must cover the same set without
        // plotting a pixel twice.
        Points lines = PlotsOf(30, 25, [&](Kestrum& k) {
            k.DrawLine(c[0], c[1], c[2], c[3], Rgba());
            k.DrawLine(c[2], c[3], c[4], c[5], Rgba());
            k.DrawLine(c[4], c[5], c[0], c[1], Rgba());
        });
        std::sort(lines.begin(), lines.end());
        lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
        ASSERT_EQ(PixelsOf(30, 25, [&](Kestrum& k) { k.DrawTriangle(c[0], c[1], c[2], c[3], c[4], c[5], Rgba()); }),
                  lines)
            << "triangle " << n;
    }
}

TEST(DrawTriangle, SamePixelsOnTheDirectPath) {
    ExpectSamePixelsBothWays(150, [](Kestrum& k, int n) {
        Lcg r(n);
        const int32_t x = r.Next(-20, 45), y = r.Next(-20, 35);
        // Each fourth triangle has its third corner at the first one's x, which makes that edge
        // vertical.
        k.DrawTriangle(x, y, r.Next(-20, 45), r.Next(-20, 35), n % 4 ? r.Next(-20, 45) : x, r.Next(-20, 35), r.Colour());
    });
}

}  // namespace
}  // namespace vok::testing
