#pragma once

#include <cmath>
#include <cstdint>

namespace vok {

/// @file
/// The engine's small value types and its float-to-integer conversion.

/// A pair of whole numbers: a position or a size in pixels.
struct Int2 {
    int32_t x = 0;  ///< Across, to the right.
    int32_t y = 0;  ///< Down.
    /// Equal when both coordinates are.
    friend bool operator==(const Int2& a, const Int2& b) { return a.x == b.x && a.y == b.y; }
    /// Unequal when either coordinate is.
    friend bool operator!=(const Int2& a, const Int2& b) { return !(a == b); }
};

/// A pair of floats: a position, a size or a scale.
struct Float2 {
    float x = 0.0f;  ///< Across, to the right.
    float y = 0.0f;  ///< Down (in canvas coordinates).
    /// Equal when both coordinates compare equal (so never with a NaN).
    friend bool operator==(const Float2& a, const Float2& b) { return a.x == b.x && a.y == b.y; }
    /// The negation of ==.
    friend bool operator!=(const Float2& a, const Float2& b) { return !(a == b); }
};

/// Result of fallible operations.
enum class Status : int32_t {
    Succeeded = 1,  ///< Done.
    Failed = 0,     ///< Not done; the reason went through ReportError where the call says so.
    NotFound = -1,  ///< The file or thing asked for does not exist.
};

/// How a queued decal polygon is combined with what is already drawn.
enum class BlendMode : int32_t {
    Alpha = 0,         ///< Plain alpha blending: source x alpha + destination x (1 - alpha).
    Add = 1,           ///< Source x alpha + destination.
    Multiply = 2,      ///< Source x destination + destination x (1 - alpha).
    Mask = 3,          ///< Destination x source alpha: the source's colour is not drawn.
    InverseAlpha = 4,  ///< Source x (1 - alpha) + destination x alpha.
    Outline = 5,       ///< The polygon's edges drawn as lines, with alpha blending.
    Skip = 6,          ///< Nothing drawn.
};

/// How a queued decal polygon's points form triangles.
enum class PolygonKind : int32_t {
    Fan = 1,    ///< Every triangle shares the first point.
    Strip = 2,  ///< Every three consecutive points.
    List = 3,   ///< Every three points in turn, one triangle each.
};

/// Float to int32, truncating toward zero. Converting NaN or an out-of-range float is
/// undefined behaviour in C++, so NaN gives 0 and out-of-range values saturate.
inline int32_t TruncateToInt(float v) {
    if (!(v == v)) return 0;
    if (v >= 2147483648.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(v);
}

}  // namespace vok
