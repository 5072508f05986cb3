// The blend factors and the primitive of a draw, shared by the OpenGL 1.0 renderer and the
// WebGL presenter. Both APIs name these with the same constants, so this header reads them
// from whichever GL header the including file has already included.
#pragma once

#ifndef GL_SRC_ALPHA
#error "include <GL/gl.h> or <GLES2/gl2.h> before gl_draw_rules.h"
#endif

#include <cstdint>

#include "kestrum/types.h"

namespace vok {

struct BlendFactors {
    GLenum source;
    GLenum destination;
};

// Indexed by BlendMode. Outline and Skip blend like Alpha; they differ in what is drawn.
constexpr BlendFactors kBlendFactors[] = {
    {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},  // Alpha
    {GL_SRC_ALPHA, GL_ONE},                  // Add
    {GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA},  // Multiply
    {GL_ZERO, GL_SRC_ALPHA},                 // Mask
    {GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA},  // InverseAlpha
    {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},  // Outline
    {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},  // Skip
};
constexpr int32_t kBlendModeCount = int32_t(sizeof(kBlendFactors) / sizeof(kBlendFactors[0]));
static_assert(kBlendModeCount == int32_t(BlendMode::Skip) + 1, "one row per BlendMode");

// The factors of a BlendMode value, or null for a value outside BlendMode.
inline const BlendFactors* BlendFactorsFor(int32_t blendMode) {
    return blendMode >= 0 && blendMode < kBlendModeCount ? &kBlendFactors[blendMode] : nullptr;
}

// The primitive for a draw, or false for a polygon kind that has none.
inline bool PrimitiveFor(int32_t blendMode, PolygonKind kind, GLenum& primitive) {
    if (blendMode == int32_t(BlendMode::Outline)) {
        primitive = GL_LINE_LOOP;
        return true;
    }
    switch (kind) {
    case PolygonKind::Fan: primitive = GL_TRIANGLE_FAN; return true;
    case PolygonKind::Strip: primitive = GL_TRIANGLE_STRIP; return true;
    case PolygonKind::List: primitive = GL_TRIANGLES; return true;
    }
    return false;
}

}  // namespace vok
