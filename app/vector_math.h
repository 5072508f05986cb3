#pragma once

#include <cmath>

#include "geometry.h"

// The viewer's vector and matrix math, on row vectors. Every result except Transform's has
// w = 1; Transform keeps the computed w and never divides by it. The vector operations are
// defined here, where the frame's inner loops can inline them.

namespace morvane {

inline Vec3 Sum(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, 1.0f}; }

inline Vec3 Difference(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, 1.0f}; }

inline Vec3 Scaled(const Vec3& v, float k) { return {v.x * k, v.y * k, v.z * k, 1.0f}; }

inline Vec3 Divided(const Vec3& v, float k) { return {v.x / k, v.y / k, v.z / k, 1.0f}; }

inline float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

inline Vec3 Normalised(const Vec3& v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / length, v.y / length, v.z / length, 1.0f};
}

inline Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 1.0f};
}

inline Vec3 Transform(const Mat4& m, const Vec3& v) {
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + v.w * m.m[3][0],
            v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + v.w * m.m[3][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + v.w * m.m[3][2],
            v.x * m.m[0][3] + v.y * m.m[1][3] + v.z * m.m[2][3] + v.w * m.m[3][3]};
}

// With row vectors, a acts first.
Mat4 Product(const Mat4& a, const Mat4& b);
Mat4 RotationX(float angle);
Mat4 RotationY(float angle);
Mat4 RotationZ(float angle);
Mat4 Translation(float x, float y, float z);
// aspect is height over width.
Mat4 Perspective(float fieldOfViewDegrees, float aspect, float nearPlane, float farPlane);
Mat4 CameraToWorld(const Vec3& position, const Vec3& target, const Vec3& up);
// Only for a rotation block with a translation row, such as CameraToWorld's result.
Mat4 InverseRigid(const Mat4& m);
Vec3 PlaneIntersection(const Vec3& planePoint, const Vec3& planeNormal, const Vec3& start, const Vec3& end);
// Cuts `input` against a plane whose normal points to the kept side; returns how many
// of out1, out2 were written (0, 1 or 2).
int ClipTriangle(const Vec3& planePoint, const Vec3& planeNormal, const Tri& input, Tri& out1, Tri& out2);

}  // namespace morvane
