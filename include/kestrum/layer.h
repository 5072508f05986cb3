#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "kestrum/surface.h"
#include "kestrum/types.h"

namespace vok {

// One queued polygon, positions in normalised device coordinates (y up).
struct DecalDraw {
    Decal* decal = nullptr;
    std::vector<Float2> positions;
    std::vector<Float2> texCoords;
    std::vector<float> wValues;
    std::vector<Rgba> tints;
    BlendMode blendMode = BlendMode::Alpha;
    PolygonKind polygonKind = PolygonKind::Fan;
    uint32_t pointCount = 0;
};

struct Layer {
    Float2 offset{0.0f, 0.0f};
    Float2 scale{1.0f, 1.0f};
    bool shown = false;
    bool uploadPending = false;
    SurfaceAndDecal image;
    std::vector<DecalDraw> decalQueue;
    Rgba tint{0xFFFFFFFFu};
    std::function<void()> customDraw;

    Layer() = default;
    Layer(Layer&&) noexcept = default;
    Layer& operator=(Layer&&) noexcept = default;
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;
};

}  // namespace vok
