/*
 * Runs ClipTriangle on a table of single triangles against one plane and compares the pieces it
 * returns point by point. Both outputs hold a marker triangle before the call. The test therefore
 * also notices a write to the first output when nothing is kept, and to the second when only one
 * piece is.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "vector_math.h"

namespace morvane {
namespace {

// The default colour differs from the marker triangle's, so a piece that did not take over the
// input's colour shows up.
Tri MakeTri(Vec3 a, Vec3 b, Vec3 c, vok::Rgba colour = vok::Rgba(10, 20, 30, 40)) {
    Tri t;
    t.points[0] = a;
    t.points[1] = b;
    t.points[2] = c;
    t.colour = colour;
    return t;
}

// Reads expected[0] to expected[2] without a size check, so callers must pass at least three
// points. w is compared too.
void ExpectTri(const Tri& actual, const std::vector<Vec3>& expected, vok::Rgba colour) {
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const float a[4] = {actual.points[i].x, actual.points[i].y, actual.points[i].z, actual.points[i].w};
        const float e[4] = {expected[i].x, expected[i].y, expected[i].z, expected[i].w};
        for (int k = 0; k < 4; ++k) {
            // NaN equals nothing, itself included, so an expected NaN needs its own check.
            if (std::isnan(e[k]))
                EXPECT_TRUE(std::isnan(a[k])) << k;
            else
                EXPECT_FLOAT_EQ(a[k], e[k]) << k;
        }
    }
    EXPECT_EQ(actual.colour, colour);
}

struct ClipCase {
    const char* name;
    Tri input;
    Vec3 normal;
    int count;
    std::vector<Vec3> out1;
    // Empty when count is below 2; with a count of 2, an empty list means the second piece is not
    // compared.
    std::vector<Vec3> out2;
};

// Clipped against the plane z = 0.5, keeping z >= 0.5 unless the case's normal says otherwise.
TEST(ViewerClip, KeepsTheInsideAsOneOrTwoTrianglesInPointOrder) {
    const Vec3 point{0, 0, 0.5f};
    const Vec3 up{0, 0, 1};
    // In the first case the edge from point 0 (z = 0) to point 1 (z = 1) meets the plane halfway,
    // at (0.5, 0, 0.5). The four-cornered rest is split into point 1, point 2 and that cut, then
    // point 2, the same cut and the cut towards point 2, (0, 0.5, 0.5).
    const ClipCase cases[] = {
        {"two inside", MakeTri({0, 0, 0}, {1, 0, 1}, {0, 1, 1}), up, 2,
         {{1, 0, 1}, {0, 1, 1}, {0.5f, 0, 0.5f}},
         {{0, 1, 1}, {0.5f, 0, 0.5f}, {0, 0.5f, 0.5f}}},
        {"the normal's length does not matter", MakeTri({0, 0, 0}, {1, 0, 1}, {0, 1, 1}), {0, 0, 7}, 2,
         {{1, 0, 1}, {0, 1, 1}, {0.5f, 0, 0.5f}},
         {{0, 1, 1}, {0.5f, 0, 0.5f}, {0, 0.5f, 0.5f}}},
        {"only point 0 inside", MakeTri({0, 0, 1}, {1, 0, 0}, {0, 1, 0}), up, 1,
         {{0, 0, 1}, {0.5f, 0, 0.5f}, {0, 0.5f, 0.5f}}, {}},
        {"only point 1 inside runs towards point 0, then point 2", MakeTri({1, 0, 0}, {0, 0, 1}, {0, 1, 0}), up, 1,
         {{0, 0, 1}, {0.5f, 0, 0.5f}, {0, 0.5f, 0.5f}}, {}},
        {"all inside keeps the input and its w", MakeTri({0, 0, 1, 3}, {1, 0, 2, 4}, {0, 1, 3, 5}), up, 1,
         {{0, 0, 1, 3}, {1, 0, 2, 4}, {0, 1, 3, 5}}, {}},
        {"all on the plane counts as inside", MakeTri({0, 0, 0.5f}, {1, 0, 0.5f}, {0, 1, 0.5f}), up, 1,
         {{0, 0, 0.5f}, {1, 0, 0.5f}, {0, 1, 0.5f}}, {}},
        {"one on the plane, two outside", MakeTri({1, 1, 0.5f}, {0, 0, 0}, {2, 0, 0}), up, 1,
         {{1, 1, 0.5f}, {1, 1, 0.5f}, {1, 1, 0.5f}}, {}},
        {"two on the plane, one outside", MakeTri({0, 0, 0.5f}, {1, 0, 0.5f}, {0, 0, 0}), up, 2,
         {{0, 0, 0.5f}, {1, 0, 0.5f}, {0, 0, 0.5f}},
         {{1, 0, 0.5f}, {0, 0, 0.5f}, {1, 0, 0.5f}}},
        {"all outside", MakeTri({0, 0, 0}, {1, 0, 0}, {0, 1, 0.4f}), up, 0, {}, {}},
        {"a zero normal puts everything outside", MakeTri({0, 0, 1}, {1, 0, 1}, {0, 1, 1}), {0, 0, 0}, 0, {}, {}},
        {"a NaN point is outside", MakeTri({0, 0, NAN}, {1, 0, 1}, {0, 1, 1}), up, 2,
         {{1, 0, 1}, {0, 1, 1}, {NAN, NAN, NAN}}, {}},
    };
    const Tri untouched = MakeTri({7, 7, 7}, {7, 7, 7}, {7, 7, 7}, vok::Rgba(1, 2, 3));
    for (const ClipCase& c : cases) {
        SCOPED_TRACE(c.name);
        Tri out1 = untouched;
        Tri out2 = untouched;
        // A wrong count ends the whole test, because the checks below choose what to compare by
        // the expected count.
        ASSERT_EQ(ClipTriangle(point, c.normal, c.input, out1, out2), c.count);
        if (c.count == 0) ExpectTri(out1, {{7, 7, 7}, {7, 7, 7}, {7, 7, 7}}, untouched.colour);
        if (c.count >= 1) ExpectTri(out1, c.out1, c.input.colour);
        if (c.count == 1) ExpectTri(out2, {{7, 7, 7}, {7, 7, 7}, {7, 7, 7}}, untouched.colour);
        if (c.count == 2 && !c.out2.empty()) {
            ExpectTri(out2, c.out2, c.input.colour);
            // The two pieces share their cut corner exactly.
            EXPECT_EQ(std::memcmp(&out1.points[2], &out2.points[1], sizeof(Vec3)), 0);
        }
    }
}

}  // namespace
}  // namespace morvane
