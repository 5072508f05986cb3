#include <cmath>

#include "kestrum/kestrum.h"

namespace vok {

namespace state {

std::size_t Layers::Add(int32_t width, int32_t height) {
    Layer layer;
    layer.image.Create(width, height);
    stack.push_back(std::move(layer));
    return stack.size() - 1;
}

void Layers::Queue(DecalDraw draw) {
    if (active >= stack.size()) return;
    draw.blendMode = blendMode;
    draw.polygonKind = polygonKind;
    stack[active].decalQueue.push_back(std::move(draw));
}

void Layers::RefreshBase() {
    if (stack.empty()) return;
    stack[0].shown = true;
    stack[0].uploadPending = true;
}

}  // namespace state

std::size_t Kestrum::AddLayer(int32_t width, int32_t height) { return layers.Add(width, height); }
Layer* Kestrum::GetLayer(std::size_t index) { return layers.At(index); }
void Kestrum::SetActiveLayer(uint8_t index) { layers.active = index; }
void Kestrum::SetDecalBlendMode(BlendMode mode) { layers.blendMode = mode; }
void Kestrum::SetDecalPolygonKind(PolygonKind kind) { layers.polygonKind = kind; }

void Kestrum::QueueDecalRegion(Float2 position, Decal* decal, Float2 sourcePos, Float2 sourceSize, Float2 scale,
                               Rgba tint) {
    if (layers.active >= layers.stack.size()) return;
    const float invW = view.canvasSizeInverse.x;
    const float invH = view.canvasSizeInverse.y;
    const float vw = float(view.frameViewExtent.x);
    const float vh = float(view.frameViewExtent.y);

    const float left = (position.x * invW) * 2.0f - 1.0f;
    const float right = ((sourceSize.x * scale.x) + position.x) * invW * 2.0f - 1.0f;
    const float top = -((position.y * invH) * 2.0f - 1.0f);
    const float bottom = -(((scale.y * sourceSize.y) + position.y) * invH * 2.0f - 1.0f);

    // Snap to half a view pixel so that glyph edges land on whole pixels.
    const float snappedLeft = std::floor(left * vw + 0.5f) / vw;
    const float snappedTop = std::floor(top * vh + 0.5f) / vh;
    const float snappedRight = std::ceil(right * vw + 0.5f) / vw;
    const float snappedBottom = std::ceil(bottom * vh - 0.5f) / vh;

    // Keeps nearest-pixel samples inside the region.
    const float epsilon = 0.0001f;
    const Float2 uv = decal ? decal->uvScale : Float2{1.0f, 1.0f};
    const float uA = (sourcePos.x + epsilon) * uv.x;
    const float vA = (sourcePos.y + epsilon) * uv.y;
    const float uB = ((sourcePos.x + sourceSize.x) - epsilon) * uv.x;
    const float vB = ((sourcePos.y + sourceSize.y) - epsilon) * uv.y;

    DecalDraw draw;
    draw.decal = decal;
    draw.positions = {{snappedLeft, snappedTop}, {snappedLeft, snappedBottom}, {snappedRight, snappedBottom},
                      {snappedRight, snappedTop}};
    draw.texCoords = {{uA, vA}, {uA, vB}, {uB, vB}, {uB, vA}};
    draw.wValues = {1.0f, 1.0f, 1.0f, 1.0f};
    draw.tints = {tint, tint, tint, tint};
    draw.pointCount = 4;
    layers.Queue(std::move(draw));
}

void Kestrum::QueueColouredQuad(const std::array<Float2, 4>& corners, const std::array<Float2, 4>& texCoords,
                                const std::array<Rgba, 4>& colours) {
    if (layers.active >= layers.stack.size()) return;
    const float invW = view.canvasSizeInverse.x;
    const float invH = view.canvasSizeInverse.y;
    DecalDraw draw;
    for (std::size_t i = 0; i < 4; ++i) {
        draw.positions.push_back({corners[i].x * invW * 2.0f - 1.0f, (corners[i].y * invH * 2.0f - 1.0f) * -1.0f});
        draw.texCoords.push_back(texCoords[i]);
        draw.wValues.push_back(1.0f);
        draw.tints.push_back(colours[i]);
    }
    draw.decal = nullptr;
    draw.pointCount = 4;
    layers.Queue(std::move(draw));
}

void Kestrum::PresentLayers() {
    Renderer& renderer = *rendererInstance;
    for (std::size_t n = layers.stack.size(); n-- > 0;) {
        Layer& layer = layers.stack[n];
        if (!layer.shown) continue;
        if (layer.customDraw) {
            layer.customDraw();
            continue;
        }
        Decal* decal = layer.image.decal.get();
        renderer.UseTexture(decal ? decal->textureId : 0xFFFFFFFF);
        if (layer.uploadPending || (decal && decal->NeedsUpload())) {
            if (decal) decal->Refresh();
            layer.uploadPending = false;
        }
        renderer.DrawLayer(layer.offset, layer.scale, layer.tint);
        for (const DecalDraw& draw : layer.decalQueue) {
            // A surface drawn into since its last upload, once however often it is queued.
            if (draw.decal && draw.decal->NeedsUpload()) draw.decal->Refresh();
            renderer.RenderDecal(draw);
        }
        layer.decalQueue.clear();
    }
}

}  // namespace vok
