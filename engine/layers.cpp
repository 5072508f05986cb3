/*
 * Records draw calls as device-space polygons and plays them back at the end of the frame. The
 * Queue functions of Kestrum convert canvas positions with the inverse canvas size, fill a
 * DecalDraw whose arrays share one index per corner, and pass it to Layers::Queue, which adds it
 * to the active layer. PresentLayers then goes from the last layer to the first, so layer 0 is
 * drawn last, and on each layer without its own draw function it draws the image before the queued
 * decals.
 */
#include <array>
#include <cmath>

#include "kestrum/kestrum.h"

namespace vok {

namespace state {

// The index returned is also the depth: a layer added later is drawn earlier, beneath those before
// it.
std::size_t Layers::Add(int32_t width, int32_t height) {
    Layer layer;
    layer.image.Create(width, height);
    stack.push_back(std::move(layer));
    return stack.size() - 1;
}

// Stamps the current modes on the draw, so changing them later leaves queued draws as they are.
// With an active index beyond the stack the draw is dropped.
void Layers::Queue(DecalDraw draw) {
    if (active >= stack.size()) return;
    draw.blendMode = blendMode;
    draw.polygonKind = polygonKind;
    stack[active].decalQueue.push_back(std::move(draw));
}

// StepFrame calls this before presenting, so hiding layer 0 doesn't outlast the frame, and its
// image is uploaded each time.
void Layers::RefreshBase() {
    if (stack.empty()) return;
    stack[0].shown = true;
    stack[0].uploadPending = true;
}

}  // namespace state

std::size_t Kestrum::AddLayer(int32_t width, int32_t height) { return layers.Add(width, height); }
Layer* Kestrum::GetLayer(std::size_t index) { return layers.At(index); }
// The index isn't checked here; with one that has no layer, the queueing functions do nothing.
void Kestrum::SetActiveLayer(uint8_t index) { layers.active = index; }
// StepFrame sets this back to Alpha in every frame, but leaves the polygon kind as it was.
void Kestrum::SetDecalBlendMode(BlendMode mode) { layers.blendMode = mode; }
void Kestrum::SetDecalPolygonKind(PolygonKind kind) { layers.polygonKind = kind; }

void Kestrum::QueueDecalRegion(Float2 position, Decal* decal, Float2 sourcePos, Float2 sourceSize, Float2 scale,
                               Rgba tint) {
    if (layers.active >= layers.stack.size()) return;
    const float invW = view.canvasSizeInverse.x;
    const float invH = view.canvasSizeInverse.y;
    // Device space is 2 units wide, so a step of 1 / vw is half a view pixel. The rounding below
    // works in such steps.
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
    // The source rectangle is in texels and uvScale converts it, so epsilon is a fraction of a
    // texel at any texture size: a region from 8 to 16 is sampled from 8.0001 to 15.9999.
    const Float2 uv = decal ? decal->uvScale : Float2{1.0f, 1.0f};
    const float uA = (sourcePos.x + epsilon) * uv.x;
    const float vA = (sourcePos.y + epsilon) * uv.y;
    const float uB = ((sourcePos.x + sourceSize.x) - epsilon) * uv.x;
    const float vB = ((sourcePos.y + sourceSize.y) - epsilon) * uv.y;

    DecalDraw draw;
    // Only the pointer is kept, and PresentLayers follows it later, so the decal must live until
    // the layer has been presented.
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
    // Without a decal PresentLayers skips the upload and filter steps for this draw.
    draw.decal = nullptr;
    draw.pointCount = 4;
    layers.Queue(std::move(draw));
}

namespace {

// A canvas position in normalised device coordinates, y up.
Float2 ToDeviceSpace(Float2 p, Float2 inverseSize) {
    // On a 320 x 240 canvas, (80, 60) becomes (-0.5, 0.5): a quarter of the way across and down.
    return {p.x * inverseSize.x * 2.0f - 1.0f, (p.y * inverseSize.y * 2.0f - 1.0f) * -1.0f};
}

bool Finite(Float2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// The texture's corners in the order of a queued quad: top-left, bottom-left, bottom-right,
// top-right.
constexpr std::array<Float2, 4> kWholeTexture{{{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}}};

}  // namespace

// The surface must exist because the size of the region is read from it. The active layer is
// checked in QueueDecalRegion.
void Kestrum::QueueDecal(Float2 position, Decal* decal, Float2 scale, Rgba tint) {
    if (decal == nullptr || decal->surface == nullptr) return;
    QueueDecalRegion(position, decal, {0.0f, 0.0f}, {float(decal->surface->width), float(decal->surface->height)},
                     scale, tint);
}

void Kestrum::QueueRotatedDecal(Float2 position, Decal* decal, float angle, Float2 origin, Float2 scale, Rgba tint) {
    if (decal == nullptr || decal->surface == nullptr || layers.active >= layers.stack.size()) return;
    // A single NaN or infinity would spread through the rotation to all four corners, so nothing
    // is queued.
    if (!Finite(position) || !Finite(origin) || !Finite(scale) || !std::isfinite(angle)) return;
    const float c = std::cos(angle), s = std::sin(angle);
    const float w = float(decal->surface->width), h = float(decal->surface->height);
    const Float2 corners[4] = {{0.0f, 0.0f}, {0.0f, h}, {w, h}, {w, 0.0f}};
    DecalDraw draw;
    draw.decal = decal;
    for (std::size_t i = 0; i < 4; ++i) {
        // The origin is in unscaled texels and ends up at `position`. A 16 x 16 decal with origin
        // (8, 8), scale 2 and angle 0 at (100, 100) covers 84 to 116 on both axes. As canvas y
        // points down, a positive angle turns it clockwise.
        const float x = (corners[i].x - origin.x) * scale.x, y = (corners[i].y - origin.y) * scale.y;
        const Float2 turned{position.x + (x * c - y * s), position.y + (x * s + y * c)};
        draw.positions.push_back(ToDeviceSpace(turned, view.canvasSizeInverse));
        draw.texCoords.push_back(kWholeTexture[i]);
    }
    draw.wValues.assign(4, 1.0f);
    draw.tints.assign(4, tint);
    draw.pointCount = 4;
    layers.Queue(std::move(draw));
}

// Stretches the whole texture over any four corners, given in the order of kWholeTexture. A weight
// w per corner makes the picture recede as if in perspective instead of bending along the seam
// between two triangles.
void Kestrum::QueueWarpedDecal(Decal* decal, const std::array<Float2, 4>& corners, Rgba tint) {
    if (decal == nullptr || layers.active >= layers.stack.size()) return;
    for (const Float2& p : corners)
        if (!Finite(p)) return;
    // Where the diagonals 0-2 and 1-3 cross, as a fraction along each of them.
    const double ax = corners[0].x, ay = corners[0].y, cx = corners[2].x, cy = corners[2].y;
    const double bx = corners[1].x, by = corners[1].y, dx = corners[3].x, dy = corners[3].y;
    const double ex = cx - ax, ey = cy - ay, fx = dx - bx, fy = dy - by;
    const double cross = ex * fy - ey * fx;
    double q[4] = {1.0, 1.0, 1.0, 1.0};
    // Zero means that the diagonals are parallel or one has no length. Then, and when they don't
    // cross within their lengths, as in a concave quad, each w stays 1 and the mapping is plain.
    if (cross != 0.0) {
        const double along02 = ((bx - ax) * fy - (by - ay) * fx) / cross;
        const double along13 = ((bx - ax) * ey - (by - ay) * ex) / cross;
        // Inside both diagonals: each corner's w is its whole diagonal over the part beyond
        // the crossing on the other side.
        if (along02 > 0.0 && along02 < 1.0 && along13 > 0.0 && along13 < 1.0) {
            // Take a top edge from x = 25 to 75 and a bottom edge from 0 to 100. The diagonals
            // cross at 1/3 of 0-2 and 2/3 of 1-3, so the top corners get 1.5 and the bottom ones
            // 3: the wider edge counts as nearer.
            q[0] = 1.0 / (1.0 - along02);
            q[2] = 1.0 / along02;
            q[1] = 1.0 / (1.0 - along13);
            q[3] = 1.0 / along13;
        }
    }
    DecalDraw draw;
    draw.decal = decal;
    for (std::size_t i = 0; i < 4; ++i) {
        const float w = float(q[i]);
        draw.positions.push_back(ToDeviceSpace(corners[i], view.canvasSizeInverse));
        // The coordinates are multiplied by w up front, so that dividing by the interpolated w at
        // each pixel gives the right texel. At a corner the division just restores the original
        // coordinate.
        draw.texCoords.push_back({kWholeTexture[i].x * w, kWholeTexture[i].y * w});
        draw.wValues.push_back(w);
    }
    draw.tints.assign(4, tint);
    draw.pointCount = 4;
    layers.Queue(std::move(draw));
}

void Kestrum::QueueFilledRect(Float2 position, Float2 size, Rgba colour) {
    if (!Finite(position) || !Finite(size)) return;
    // Listed in the order of kWholeTexture. The check for a missing layer is left to
    // QueueColouredQuad.
    const std::array<Float2, 4> corners{{position,
                                         {position.x, position.y + size.y},
                                         {position.x + size.x, position.y + size.y},
                                         {position.x + size.x, position.y}}};
    QueueColouredQuad(corners, kWholeTexture, {colour, colour, colour, colour});
}

void Kestrum::QueueTriangle(Float2 a, Float2 b, Float2 c, Rgba colour) {
    if (layers.active >= layers.stack.size() || !Finite(a) || !Finite(b) || !Finite(c)) return;
    DecalDraw draw;
    for (const Float2& p : {a, b, c}) draw.positions.push_back(ToDeviceSpace(p, view.canvasSizeInverse));
    draw.texCoords.assign(3, Float2{0.0f, 0.0f});
    draw.wValues.assign(3, 1.0f);
    draw.tints.assign(3, colour);
    draw.pointCount = 3;
    layers.Queue(std::move(draw));
}

namespace {

// Gives the texture the decal's filter when the program changed it.
void ApplyFilter(Decal& decal) {
    // textureFilter remembers what the texture was last given, so the renderer is called only on a
    // change. The id 0xFFFFFFFF stands for no texture.
    if (decal.filter == decal.textureFilter || decal.textureId == 0xFFFFFFFF) return;
    rendererInstance->SetTextureFilter(decal.textureId, decal.filter == DecalFilter::Linear);
    decal.textureFilter = decal.filter;
}

}  // namespace

void Kestrum::PresentLayers() {
    Renderer& renderer = *rendererInstance;
    // Testing before the decrement lets an unsigned index reach 0 without wrapping: three layers
    // give 2, 1, 0, and an empty stack gives no pass.
    for (std::size_t n = layers.stack.size(); n-- > 0;) {
        Layer& layer = layers.stack[n];
        if (!layer.shown) continue;
        // A layer with its own draw function gets nothing else: neither its image nor its queue is
        // drawn.
        if (layer.customDraw) {
            layer.customDraw();
            continue;
        }
        Decal* decal = layer.image.decal.get();
        if (decal) ApplyFilter(*decal);
        renderer.UseTexture(decal ? decal->textureId : 0xFFFFFFFF);
        // Either a request on the layer or a change to the surface leads to an upload, and the
        // request is then spent.
        if (layer.uploadPending || (decal && decal->NeedsUpload())) {
            if (decal) decal->Refresh();
            layer.uploadPending = false;
        }
        renderer.DrawLayer(layer.offset, layer.scale, layer.tint);
        for (const DecalDraw& draw : layer.decalQueue) {
            // A surface drawn into since its last upload, once however often it is queued.
            if (draw.decal && draw.decal->NeedsUpload()) draw.decal->Refresh();
            if (draw.decal) ApplyFilter(*draw.decal);
            renderer.RenderDecal(draw);
        }
        // Queued draws last for one presentation, so a program queues them anew in each frame.
        layer.decalQueue.clear();
    }
}

}  // namespace vok
