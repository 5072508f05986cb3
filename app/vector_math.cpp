/*
 * Builds the viewer's 4 x 4 matrices and cuts triangles against planes, with points as row
 * vectors, so a translation sits in row 3. The matrix builders assign only some entries and leave
 * the rest to Mat4's initial values, which must therefore be zero. InverseRigid turns
 * CameraToWorld's result into the world-to-camera matrix. ClipTriangle sorts corners by their side
 * of the plane and has PlaneIntersection find where the crossing edges are cut.
 */
#include "vector_math.h"

#include <cmath>

namespace morvane {

Mat4 Product(const Mat4& a, const Mat4& b) {
    Mat4 result;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            result.m[r][c] =
                a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c] + a.m[r][3] * b.m[3][c];
    return result;
}

// The angle is in radians, as std::cos takes it, here and in the other rotations. A positive one
// turns +y towards +z.
Mat4 RotationX(float angle) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    Mat4 r;
    r.m[0][0] = 1.0f;
    r.m[1][1] = c;
    r.m[1][2] = s;
    r.m[2][1] = -s;
    r.m[2][2] = c;
    r.m[3][3] = 1.0f;
    return r;
}

// A positive angle turns +x towards +z, since row 0, the image of (1, 0, 0), is (c, 0, s).
Mat4 RotationY(float angle) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    Mat4 r;
    r.m[0][0] = c;
    r.m[0][2] = s;
    r.m[1][1] = 1.0f;
    r.m[2][0] = -s;
    r.m[2][2] = c;
    r.m[3][3] = 1.0f;
    return r;
}

Mat4 RotationZ(float angle) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    Mat4 r;
    r.m[0][0] = c;
    r.m[0][1] = s;
    r.m[1][0] = -s;
    r.m[1][1] = c;
    r.m[2][2] = 1.0f;
    r.m[3][3] = 1.0f;
    return r;
}

Mat4 Translation(float x, float y, float z) {
    Mat4 t;
    t.m[0][0] = 1.0f;
    t.m[1][1] = 1.0f;
    t.m[2][2] = 1.0f;
    t.m[3][0] = x;
    t.m[3][1] = y;
    t.m[3][2] = z;
    t.m[3][3] = 1.0f;
    return t;
}

Mat4 Perspective(float fieldOfViewDegrees, float aspect, float nearPlane, float farPlane) {
    // pi as 3.14159: the projection's entries are fixed to this value.
    const float halfAngle = fieldOfViewDegrees * 0.5f / 180.0f * 3.14159f;
    // The angle spans the view's height: at 90 degrees f is 1, so a point with y = z lands on the
    // edge, y / w = 1.
    const float f = 1.0f / std::tan(halfAngle);
    Mat4 p;
    p.m[0][0] = aspect * f;
    p.m[1][1] = f;
    // After the division by w, which is the old z, depth runs from 0 at nearPlane to 1 at
    // farPlane. With planes 1 and 101, z = 101 gives (101 * 1.01 - 1.01) / 101 = 1. The planes
    // must differ.
    p.m[2][2] = farPlane / (farPlane - nearPlane);
    p.m[3][2] = (-farPlane * nearPlane) / (farPlane - nearPlane);
    p.m[2][3] = 1.0f;
    p.m[3][3] = 0.0f;
    return p;
}

Mat4 CameraToWorld(const Vec3& position, const Vec3& target, const Vec3& up) {
    const Vec3 forward = Normalised(Difference(target, position));
    // Taking out the part of up along forward leaves a perpendicular vector. If up is parallel to
    // forward, nothing is left and Normalised divides by zero.
    const Vec3 newUp = Normalised(Difference(up, Scaled(forward, Dot(up, forward))));
    const Vec3 side = Cross(newUp, forward);
    Mat4 m;
    const Vec3 rows[4] = {side, newUp, forward, position};
    for (int r = 0; r < 4; ++r) {
        m.m[r][0] = rows[r].x;
        m.m[r][1] = rows[r].y;
        m.m[r][2] = rows[r].z;
        m.m[r][3] = r == 3 ? 1.0f : 0.0f;
    }
    return m;
}

Mat4 InverseRigid(const Mat4& m) {
    Mat4 inverse;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) inverse.m[r][c] = m.m[c][r];
    const Vec3 t{m.m[3][0], m.m[3][1], m.m[3][2]};
    // The translation is undone in the rotated axes: minus its dot product with each axis row.
    for (int axis = 0; axis < 3; ++axis)
        inverse.m[3][axis] = -(t.x * m.m[axis][0] + t.y * m.m[axis][1] + t.z * m.m[axis][2]);
    inverse.m[3][3] = 1.0f;
    return inverse;
}

Vec3 PlaneIntersection(const Vec3& planePoint, const Vec3& planeNormal, const Vec3& start, const Vec3& end) {
    const Vec3 n = Normalised(planeNormal);
    const float ad = Dot(start, n);
    const float bd = Dot(end, n);
    // t is 0 at start and 1 at end: for the plane z = 1, from z = 3 to z = -1, (1 - 3) / (-1 - 3)
    // = 0.5. An edge parallel to the plane would divide by zero.
    const float t = (Dot(n, planePoint) - ad) / (bd - ad);
    return Sum(start, Scaled(Difference(end, start), t));
}

int ClipTriangle(const Vec3& planePoint, const Vec3& planeNormal, const Tri& input, Tri& out1, Tri& out2) {
    const Vec3 n = Normalised(planeNormal);
    const float offset = Dot(n, planePoint);
    // These point into input, so out1 must be a different object.
    const Vec3* inside[3];
    const Vec3* outside[3];
    int insideCount = 0;
    int outsideCount = 0;
    for (const Vec3& p : input.points) {
        const float distance = n.x * p.x + n.y * p.y + n.z * p.z - offset;
        // A distance that is not a number counts as outside.
        if (distance >= 0.0f)
            inside[insideCount++] = &p;
        else
            outside[outsideCount++] = &p;
    }

    if (insideCount == 0) return 0;
    if (insideCount == 3) {
        out1 = input;
        return 1;
    }
    if (insideCount == 1) {
        out1.colour = input.colour;
        out1.points[0] = *inside[0];
        out1.points[1] = PlaneIntersection(planePoint, planeNormal, *inside[0], *outside[0]);
        out1.points[2] = PlaneIntersection(planePoint, planeNormal, *inside[0], *outside[1]);
        return 1;
    }
    // Two inside: the quad left over is split in two triangles sharing one cut point.
    const Vec3 i1 = *inside[0];
    const Vec3 i2 = *inside[1];
    const Vec3 cut1 = PlaneIntersection(planePoint, planeNormal, i1, *outside[0]);
    const Vec3 cut2 = PlaneIntersection(planePoint, planeNormal, i2, *outside[0]);
    out1.colour = input.colour;
    out1.points[0] = i1;
    out1.points[1] = i2;
    out1.points[2] = cut1;
    out2.colour = input.colour;
    out2.points[0] = i2;
    out2.points[1] = cut1;
    out2.points[2] = cut2;
    return 2;
}

}  // namespace morvane
