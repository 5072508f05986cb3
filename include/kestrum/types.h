#pragma once

#include <cmath>
#include <cstdint>

namespace vok {

struct Int2 {
    int32_t x = 0;
    int32_t y = 0;
    friend bool operator==(const Int2& a, const Int2& b) { return a.x == b.x && a.y == b.y; }
    friend bool operator!=(const Int2& a, const Int2& b) { return !(a == b); }
};

struct Float2 {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const Float2& a, const Float2& b) { return a.x == b.x && a.y == b.y; }
    friend bool operator!=(const Float2& a, const Float2& b) { return !(a == b); }
};

// Result of fallible operations.
enum class Status : int32_t { Succeeded = 1, Failed = 0, NotFound = -1 };

// How a queued decal polygon is combined with what is already drawn.
enum class BlendMode : int32_t { Alpha = 0, Add = 1, Multiply = 2, Mask = 3, InverseAlpha = 4, Outline = 5, Skip = 6 };

// How a queued decal polygon's points form triangles.
enum class PolygonKind : int32_t { Fan = 1, Strip = 2, List = 3 };

// Float to int32, truncating toward zero. Converting NaN or an out-of-range float is
// undefined behaviour in C++, so NaN gives 0 and out-of-range values saturate.
inline int32_t TruncateToInt(float v) {
    if (!(v == v)) return 0;
    if (v >= 2147483648.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(v);
}

}  // namespace vok
