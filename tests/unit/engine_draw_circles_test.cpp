// DrawCircle and FillCircle: the midpoint circle's pixels, row by row, at any size.
#include <gtest/gtest.h>

#include "engine_draw_support.h"

namespace vok::testing {
namespace {

// The textbook midpoint walk over the first octant, mirrored eight ways.
Points ReferenceCircle(int32_t cx, int32_t cy, int32_t r) {
    std::set<Point> points;
    int32_t x = 0, y = r, d = 1 - r;
    while (x <= y) {
        for (auto [a, b] : {std::pair{x, y}, {y, x}})
            for (int32_t sa : {1, -1})
                for (int32_t sb : {1, -1}) points.insert({cx + sa * a, cy + sb * b});
        ++x;
        if (d < 0) {
            d += 2 * x + 1;
        } else {
            --y;
            d += 2 * (x - y) + 1;
        }
    }
    return Points(points.begin(), points.end());
}

Points Inside(const Points& points, int32_t w, int32_t h) {
    Points inside;
    for (const Point& p : points)
        if (p.x >= 0 && p.x < w && p.y >= 0 && p.y < h) inside.push_back(p);
    return inside;
}

TEST(DrawCircle, RadiusZeroToSix) {
    const Rows pictures[] = {
        {"#"},
        {".#.", "#.#", ".#."},
        {".###.", "#...#", "#...#", "#...#", ".###."},
        {"..###..", ".#...#.", "#.....#", "#.....#", "#.....#", ".#...#.", "..###.."},
        {"...###...", ".##...##.", ".#.....#.", "#.......#", "#.......#", "#.......#", ".#.....#.", ".##...##.",
         "...###..."},
        {"...#####...", "..#.....#..", ".#.......#.", "#.........#", "#.........#", "#.........#", "#.........#",
         "#.........#", ".#.......#.", "..#.....#..", "...#####..."},
        {"....#####....", "...#.....#...", "..#.......#..", ".#.........#.", "#...........#", "#...........#",
         "#...........#", "#...........#", "#...........#", ".#.........#.", "..#.......#..", "...#.....#...",
         "....#####...."},
    };
    for (int32_t r = 0; r <= 6; ++r) {
        EXPECT_EQ(Picture(2 * r + 1, 2 * r + 1, [&](Kestrum& k) { k.DrawCircle(r, r, r, Rgba()); }), pictures[r])
            << "radius " << r;
    }
    EXPECT_EQ(Picture(3, 3, [](Kestrum& k) { k.DrawCircle(1, 1, -1, Rgba()); }), Rows(3, "..."));
    EXPECT_EQ(Picture(3, 3, [](Kestrum& k) { k.FillCircle(1, 1, INT32_MIN, Rgba()); }), Rows(3, "..."));
}

TEST(DrawCircle, PixelsOfTheMidpointWalkCutToTheTarget) {
    for (int32_t r = 0; r <= 150; ++r) {
        const int32_t cx = r % 7 == 0 ? 20 : (r * 37) % 60 - 15, cy = r % 7 == 0 ? 15 : (r * 23) % 50 - 10;
        ASSERT_EQ(PixelsOf(40, 30, [&](Kestrum& k) { k.DrawCircle(cx, cy, r, Rgba()); }),
                  Inside(ReferenceCircle(cx, cy, r), 40, 30))
            << "radius " << r << " about " << cx << "," << cy;
    }
}

TEST(FillCircle, CoversTheOutlineAndWhatLiesBetweenItsEnds) {
    EXPECT_EQ(Picture(7, 7, [](Kestrum& k) { k.FillCircle(3, 3, 3, Rgba()); }),
              (Rows{"..###..", ".#####.", "#######", "#######", "#######", ".#####.", "..###.."}));
    for (int32_t r = 0; r <= 60; ++r) {
        const Points outline = ReferenceCircle(70, 70, r);
        Points filled;
        for (int32_t y = 70 - r; y <= 70 + r; ++y) {
            int32_t lo = INT32_MAX, hi = INT32_MIN;
            for (const Point& p : outline)
                if (p.y == y) lo = std::min(lo, p.x), hi = std::max(hi, p.x);
            for (int32_t x = lo; x <= hi; ++x) filled.push_back({x, y});
        }
        ASSERT_EQ(PixelsOf(140, 140, [&](Kestrum& k) { k.FillCircle(70, 70, r, Rgba()); }), filled) << "radius " << r;
    }
}

TEST(DrawCircle, HugeRadiiDrawOnlyRowsOnTheTarget) {
    // Radius 2^31 - 1 about a centre on the target: the outline lies far outside, the
    // filled circle covers everything.
    EXPECT_EQ(Picture(8, 5, [](Kestrum& k) { k.DrawCircle(4, 2, INT32_MAX, Rgba()); }), Rows(5, "........"));
    EXPECT_EQ(Picture(8, 5, [](Kestrum& k) { k.FillCircle(4, 2, INT32_MAX, Rgba()); }), Rows(5, "########"));
    // The bottom row of the same circle, at y = 2, is 2 * 46340 + 1 pixels wide (46340 is
    // the largest x with x^2 < r); the outline of the row above starts 46341 from the centre.
    const int32_t cy = 2 - INT32_MAX;
    const Rows bottom{"........", "........", "########", "........", "........"};
    EXPECT_EQ(Picture(8, 5, [&](Kestrum& k) { k.DrawCircle(0, cy, INT32_MAX, Rgba()); }), bottom);
    // One row lower and 46341 to the right: row 3 holds the bottom row's left end, row 2
    // only its column 0, where the outline of the row above begins.
    EXPECT_EQ(Picture(8, 5, [&](Kestrum& k) { k.DrawCircle(46341, cy + 1, INT32_MAX, Rgba()); }),
              (Rows{"........", "........", "#.......", ".#######", "........"}));
    EXPECT_EQ(Picture(8, 5, [&](Kestrum& k) { k.FillCircle(INT32_MIN, INT32_MIN, INT32_MAX, Rgba()); }),
              Rows(5, "........"));
}

TEST(Circles, SamePixelsOnTheDirectPath) {
    ExpectSamePixelsBothWays(160, [](Kestrum& k, int n) {
        Lcg r(n);
        const int32_t cx = r.Next(-30, 60), cy = r.Next(-30, 50), radius = r.Next(-2, 40);
        if (n % 2) k.DrawCircle(cx, cy, radius, r.Colour());
        else k.FillCircle(cx, cy, radius, r.Colour());
    });
}

}  // namespace
}  // namespace vok::testing
