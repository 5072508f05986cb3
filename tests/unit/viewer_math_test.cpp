/*
 * Checks the viewer's vector and matrix functions against values worked out by hand, with exact
 * comparison where rounding is part of the contract. Points act as row vectors: a translation sits
 * in the last row of a matrix, and the left factor of a product applies first. The later tests
 * build on this convention for rotations, projection and the camera.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "vector_math.h"

namespace morvane {
namespace {

// Copies the bytes because reading a float through an integer pointer is undefined in C++; the
// tests can then compare exact bit patterns.
uint32_t Bits(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

float FromBits(uint32_t bits) {
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// The default tolerance of zero demands equal values, though 0 and -0 still pass.
void ExpectVec(const Vec3& v, float x, float y, float z, float w, float tolerance = 0.0f) {
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
    EXPECT_NEAR(v.w, w, tolerance);
}

TEST(ViewerMath, DefaultsAreThePointAtTheOriginTheZeroMatrixAndAWhiteFace) {
    ExpectVec(Vec3{}, 0, 0, 0, 1);
    const Mat4 m;
    for (const auto& row : m.m)
        for (float v : row) EXPECT_EQ(v, 0.0f);
    // A face's own colour is white: it leaves the shade as it is.
    const Tri t;
    EXPECT_EQ(t.colour.Word(), 0xFFFFFFFFu);
}

TEST(ViewerMath, VectorOperationsComputeXyzAndSetWToOne) {
    const Vec3 a{1, 2, 3, 5};
    const Vec3 b{4, -5, 6, 7};
    struct Case {
        const char* name;
        std::function<Vec3()> op;
        Vec3 expected;
    };
    // The operands carry w values other than 1, so a w of 1 in the result must have been set by
    // the operation. In the last row the segment from z = 0 to z = 2 meets the plane z = 0.5; the
    // plane's normal has length 4, which must not shift the point.
    const Case cases[] = {
        {"Sum", [&] { return Sum(a, b); }, {5, -3, 9, 1}},
        {"Difference", [&] { return Difference(a, b); }, {-3, 7, -3, 1}},
        {"Scaled", [&] { return Scaled(a, 2); }, {2, 4, 6, 1}},
        {"Divided", [&] { return Divided(a, 2); }, {0.5f, 1, 1.5f, 1}},
        {"Cross", [&] { return Cross(a, b); }, {27, 6, -13, 1}},
        {"Normalised", [&] { return Normalised(Vec3{3, 0, 4, 9}); }, {0.6f, 0, 0.8f, 1}},
        {"PlaneIntersection",
         [&] { return PlaneIntersection({0, 0, 0.5f, 3}, {0, 0, 4, 3}, {0, 0, 0, 3}, {0, 0, 2, 3}); },
         {0, 0, 0.5f, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectVec(c.op(), c.expected.x, c.expected.y, c.expected.z, c.expected.w);
    }
    // Only x, y and z count, giving 12; including w would add 5 * 7.
    EXPECT_EQ(Dot(a, b), 4 - 10 + 18);
}

TEST(ViewerMath, DegenerateInputsGiveInfinitiesAndNaNWithoutTrapping) {
    const Vec3 n = Normalised(Vec3{0, 0, 0});
    EXPECT_TRUE(std::isnan(n.x) && std::isnan(n.y) && std::isnan(n.z));
    EXPECT_EQ(n.w, 1.0f);
    const Vec3 d = Divided(Vec3{1, -1, 0}, 0.0f);
    EXPECT_EQ(d.x, INFINITY);
    EXPECT_EQ(d.y, -INFINITY);
    EXPECT_TRUE(std::isnan(d.z));
}

TEST(ViewerMath, TransformUsesAndKeepsWWithoutDividing) {
    Mat4 m = Translation(10, 20, 30);
    m.m[0][3] = 2;  // w picks up twice x
    // Here x is 1 + 10 = 11 and w is 1 * 2 + 1 = 3. The other coordinates stay undivided by that
    // 3.
    ExpectVec(Transform(m, Vec3{1, 2, 3, 1}), 11, 22, 33, 3);
    // A direction (w = 0) ignores the translation.
    ExpectVec(Transform(m, Vec3{1, 2, 3, 0}), 1, 2, 3, 2);
}

TEST(ViewerMath, EachRotationTurnsItsPlaneByTheAngle) {
    for (float a : {0.0f, 0.3f, 1.5707964f, -2.0f, 3.0f}) {
        SCOPED_TRACE(a);
        // These three checks fix the direction of each turn: for a small positive angle, Y carries
        // +z towards -x, Z carries +x towards +y, and X carries +y towards +z.
        ExpectVec(Transform(RotationY(a), Vec3{0, 0, 1, 1}), -std::sin(a), 0, std::cos(a), 1,
                  1e-6f);
        ExpectVec(Transform(RotationZ(a), Vec3{1, 0, 0, 1}), std::cos(a), std::sin(a), 0, 1,
                  1e-6f);
        ExpectVec(Transform(RotationX(a), Vec3{0, 1, 0, 1}), 0, std::cos(a), std::sin(a), 1,
                  1e-6f);
    }
}

TEST(ViewerMath, ProductAppliesTheLeftFactorFirst) {
    const Mat4 turn = RotationY(1.5707964f);
    const Mat4 move = Translation(0, 0, 16);
    const Vec3 p{1, 2, 3, 1};
    const Vec3 viaProduct = Transform(Product(turn, move), p);
    const Vec3 stepwise = Transform(move, Transform(turn, p));
    ExpectVec(viaProduct, stepwise.x, stepwise.y, stepwise.z, stepwise.w, 1e-6f);
    // Turning after the move swings the offset round: the order matters.
    const Vec3 other = Transform(Product(move, turn), p);
    // Turning first gives about (-3, 2, 1), and the move then makes z 17. Moving first gives (1,
    // 2, 19), which turns to a z of about 1.
    EXPECT_GT(std::fabs(other.z - viaProduct.z), 1.0f);
}

TEST(ViewerMath, PerspectiveEntriesAreBitExactAndMapNearToZeroFarToOne) {
    const Mat4 p = Perspective(90, 480.0f / 720.0f, 0.1f, 1000);
    // Half of 90 degrees with pi as 3.14159.
    EXPECT_EQ(p.m[1][1], 1.0f / std::tan(FromBits(0x3F490FD0)));
    // Slightly above 1 because the shortened pi makes the half angle a little less than 45
    // degrees; the entry below is this value times 480 / 720.
    EXPECT_NEAR(p.m[1][1], 1.0000013f, 1e-7f);
    EXPECT_NEAR(p.m[0][0], 0.6666676f, 1e-7f);
    // About 1000 / 999.9, and the next entry is about -0.1 times that. Comparing bits catches a
    // change in the order of the float operations that a tolerance would hide.
    EXPECT_EQ(Bits(p.m[2][2]), 0x3F800347u);
    EXPECT_EQ(Bits(p.m[3][2]), 0xBDCCD20Bu);
    EXPECT_EQ(p.m[2][3], 1.0f);
    int zeros = 0;
    for (const auto& row : p.m)
        for (float v : row) zeros += v == 0.0f;
    EXPECT_EQ(zeros, 11);

    for (float z : {0.1f, 1.0f, 16.0f, 1000.0f}) {
        const Vec3 t = Transform(p, Vec3{2, 3, z, 1});
        // The depth in front of the camera is carried in w for a later divide, so z is still
        // undivided here.
        EXPECT_EQ(t.w, z);
        EXPECT_EQ(t.z, z * p.m[2][2] + p.m[3][2]);
    }
    EXPECT_NEAR(Transform(p, Vec3{0, 0, 0.1f, 1}).z, 0.0f, 1e-7f);
    const Vec3 farPoint = Transform(p, Vec3{0, 0, 1000, 1});
    EXPECT_FLOAT_EQ(farPoint.z / farPoint.w, 1.0f);
}

TEST(ViewerMath, CameraToWorldAndItsInverse) {
    // A camera at the origin looking along +z with y up is the identity, which fixes the axes of
    // camera space.
    const Mat4 c = CameraToWorld(Vec3{0, 0, 0}, Vec3{0, 0, 1}, Vec3{0, 1, 0});
    const float expected[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k) EXPECT_EQ(c.m[r][k], expected[r][k]) << r << "," << k;

    const Vec3 position{3, -2, 5};
    const Vec3 target{-1, 4, 9};
    const Mat4 view = InverseRigid(CameraToWorld(position, target, Vec3{0, 1, 0}));
    // The inverse takes world points into camera space: the camera itself lands on the origin and
    // the target straight ahead on +z. The offset between them is (-4, 6, 4), so the distance is
    // the root of 68, about 8.25.
    ExpectVec(Transform(view, position), 0, 0, 0, 1, 1e-5f);
    const float distance = std::sqrt(16.0f + 36.0f + 16.0f);
    ExpectVec(Transform(view, target), 0, 0, distance, 1, 1e-5f);
}

}  // namespace
}  // namespace morvane
