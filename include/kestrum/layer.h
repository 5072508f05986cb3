#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "kestrum/surface.h"
#include "kestrum/types.h"

namespace vok {

/// @file
/// Layers, and the decal polygons queued on them.

/// One queued polygon, positions in normalised device coordinates (y up).
struct DecalDraw {
    Decal* decal = nullptr;                      ///< The texture; null for plain colours.
    std::vector<Float2> positions;               ///< The points, -1 to 1 across the view, y up.
    std::vector<Float2> texCoords;               ///< Texture coordinates, 0 to 1, one per point.
    std::vector<float> wValues;                  ///< Perspective w per point: 1 for flat quads.
    std::vector<Rgba> tints;                     ///< A colour per point, multiplied with the texture.
    BlendMode blendMode = BlendMode::Alpha;      ///< How it is combined with what is drawn.
    PolygonKind polygonKind = PolygonKind::Fan;  ///< How its points form triangles.
    uint32_t pointCount = 0;                     ///< The number of points.
};

/// A picture the size of the canvas or larger, drawn in the window with its queued decals.
/// Layer 0 is the canvas and is in front; a higher index is further back. A program that
/// draws into a layer's surface other than through the engine's drawing calls sets
/// uploadPending, or the window keeps showing the old picture.
struct Layer {
    Float2 offset{0.0f, 0.0f};          ///< The part shown starts here, in layer sizes (0.5: half-way).
    Float2 scale{1.0f, 1.0f};           ///< The part shown spans this, in layer sizes (1: all of it).
    bool shown = false;                 ///< Drawn only when true (layer 0 always is).
    bool uploadPending = false;         ///< Its surface changed: uploaded before the next draw.
    SurfaceAndDecal image;              ///< Its surface and texture.
    std::vector<DecalDraw> decalQueue;  ///< Decals drawn over it this frame, then cleared.
    Rgba tint{0xFFFFFFFFu};             ///< Multiplies every pixel, alpha included.
    std::function<void()> customDraw;   ///< When set, called to draw the layer instead.

    /// Hidden, empty, untinted.
    Layer() = default;
    /// Takes `other`'s surface, decal and queue.
    Layer(Layer&&) noexcept = default;
    /// Takes `other`'s surface, decal and queue.
    Layer& operator=(Layer&&) noexcept = default;
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;
};

}  // namespace vok
