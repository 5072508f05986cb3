// The window's picture composed on the CPU by OpenGL 1.0's rules, as Mesa's software
// rasteriser (llvmpipe) applies them to an 8-bit-per-channel window, so that a frame drawn
// here equals the same frame drawn by the OpenGL renderer pixel for pixel.
#pragma once

#include <cstdint>

#include "kestrum/layer.h"
#include "kestrum/surface.h"
#include "kestrum/types.h"

namespace vok {

// A texture as the composer samples it.
struct ComposerTexture {
    const Surface* image = nullptr;  // null or empty: untextured, the colours alone
    bool filtered = false;           // linear sampling, else nearest
    bool clamped = true;             // coordinates clamped to the edge, else repeated
};

// Draws into a picture the size of the window's client area, top row first. Coordinates
// in polygons are normalised device coordinates of the viewport, y up, as OpenGL takes them.
class WindowComposer {
public:
    // A picture of `size` filled with `colour`, alpha made opaque (the window has no alpha).
    void Begin(Surface& picture, Int2 size, Rgba colour) const;
    // The viewport: lower-left corner from the window's lower left, and extent.
    void SetViewport(const Int2& origin, const Int2& extent);
    // One polygon with its blend mode and polygon kind (outlines as a line loop).
    void Draw(Surface& picture, const DecalDraw& draw, const ComposerTexture& texture) const;

private:
    struct Vertex;
    void DrawTriangle(Surface& picture, const Vertex& a, const Vertex& b, const Vertex& c, BlendMode mode,
                      const ComposerTexture& texture) const;
    void DrawLine(Surface& picture, const Vertex& a, const Vertex& b, BlendMode mode,
                  const ComposerTexture& texture) const;
    Vertex ToWindow(const DecalDraw& draw, uint32_t i, int32_t pictureHeight) const;

    Int2 viewOrigin{0, 0};
    Int2 viewExtent{0, 0};
};

namespace composer {

// a * b / 255 the way llvmpipe's 8-bit blend multiplies: (ab + (ab >> 8) + 128) >> 8,
// which is one less than the rounded product for a few pairs.
uint8_t BlendMultiply(uint8_t a, uint8_t b);
// `source` (already tinted) over `destination` with a blend mode's factors, each product
// taken by BlendMultiply and the sum saturated, as llvmpipe blends on 8-bit channels.
Rgba Blend(Rgba source, Rgba destination, BlendMode mode);

}  // namespace composer

}  // namespace vok
