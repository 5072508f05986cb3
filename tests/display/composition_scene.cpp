// A still scene that exercises the window's composition: a back layer with its own texture,
// tint, offset and scale; a canvas with translucent pixels; a sprite of random texels queued
// with every blend mode, two tints, fractional positions and scales; coloured polygons of
// every kind with slanted edges and small gradients; outlines; the sprite turned, seen at an
// angle and sampled linearly; a rectangle and a triangle; and a sprite added onto the back
// layer, under the canvas. The composition tests picture it with the headless backend and in
// a window and compare the two.
#include <array>
#include <cstdint>
#include <memory>

#include "kestrum/kestrum.h"

namespace {

using vok::BlendMode;
using vok::Float2;
using vok::PolygonKind;
using vok::Rgba;

// A fixed sequence of bytes, the same on every run.
class Bytes {
public:
    uint8_t Next() {
        state = state * 1103515245u + 12345u;
        return uint8_t(state >> 16);
    }

private:
    uint32_t state = 2024;
};

class CompositionScene : public vok::Kestrum {
public:
    CompositionScene() { applicationName = "Composition"; }

    bool OnCreate() override {
        Bytes bytes;
        sprite.Create(7, 5);
        for (Rgba& p : sprite.surface->pixels) p = Rgba(bytes.Next(), bytes.Next(), bytes.Next(), bytes.Next());
        sprite.decal->Refresh();
        smooth = std::make_unique<vok::Decal>(sprite.surface.get());
        smooth->filter = vok::DecalFilter::Linear;
        const std::size_t back = AddLayer(12, 9);
        vok::Layer& layer = *GetLayer(back);
        for (Rgba& p : layer.image.surface->pixels) p = Rgba(bytes.Next(), bytes.Next(), bytes.Next(), 255);
        layer.tint = Rgba(200, 180, 255, 255);
        layer.offset = {0.125f, 0.25f};
        layer.scale = {0.75f, 0.5f};
        layer.shown = true;
        layer.uploadPending = true;
        SetPixelMode(vok::PixelMode::Overwrite);
        for (int32_t y = 0; y < CanvasHeight(); ++y)
            for (int32_t x = 0; x < CanvasWidth(); ++x) {
                const uint8_t a = x < 40 ? 255 : (y < 30 ? bytes.Next() : 0);
                PlotPixel(x, y, Rgba(bytes.Next(), bytes.Next(), bytes.Next(), a));
            }
        return true;
    }

    bool OnFrame(float) override {
        QueueSprites();
        QueuePolygons();
        // The sprite turned, and seen at an angle; shapes in decal space.
        QueueRotatedDecal({140.0f, 80.0f}, sprite.decal.get(), 0.5236f, {3.5f, 2.5f}, {3.0f, 2.5f},
                          Rgba(255, 255, 255, 220));
        QueueWarpedDecal(sprite.decal.get(), {{{100.0f, 66.0f}, {96.0f, 96.0f}, {128.0f, 98.0f}, {118.0f, 70.0f}}},
                         Rgba(255, 230, 200, 255));
        QueueFilledRect({150.5f, 4.25f}, {8.0f, 20.5f}, Rgba(90, 90, 250, 180));
        QueueTriangle({142.0f, 30.0f}, {158.3f, 48.7f}, {139.6f, 55.1f}, Rgba(250, 250, 90, 140));
        // The sprite sampled linearly: enlarged, turned, and half-transparent over the rest.
        QueueDecal({4.0f, 70.0f}, smooth.get(), {3.5f, 4.25f}, Rgba(255, 255, 255, 255));
        QueueRotatedDecal({60.0f, 88.0f}, smooth.get(), -0.4f, {3.5f, 2.5f}, {2.75f, 2.0f}, Rgba(200, 255, 160, 150));
        // An added sprite on the back layer: the canvas in front is still alpha-blended.
        SetActiveLayer(1);
        SetDecalBlendMode(BlendMode::Add);
        QueueDecalRegion({60.0f, 70.0f}, sprite.decal.get(), {0.0f, 0.0f}, {7.0f, 5.0f}, {4.0f, 4.0f},
                         Rgba(255, 255, 255, 255));
        SetDecalBlendMode(BlendMode::Alpha);
        SetActiveLayer(0);
        return true;
    }

private:
    // The sprite with each blend mode, in two tints, at scales that do not divide evenly.
    void QueueSprites() {
        const Float2 scales[] = {{1.0f, 1.0f}, {1.5f, 2.25f}, {0.75f, 1.25f}, {3.0f, 2.0f}};
        const Rgba tints[] = {Rgba(255, 255, 255, 255), Rgba(230, 120, 40, 160)};
        for (int mode = 0; mode < 7; ++mode) {
            SetDecalBlendMode(BlendMode(mode));
            for (int t = 0; t < 2; ++t)
                for (int s = 0; s < 4; ++s)
                    QueueDecalRegion({2.3f + 22.0f * float(mode), 32.6f + 13.0f * float(t * 4 + s) * 0.5f},
                                     sprite.decal.get(), {0.0f, 0.0f}, {7.0f, 5.0f}, scales[s], tints[t]);
        }
        SetDecalBlendMode(BlendMode::Alpha);
    }

    // Slanted quads of each polygon kind, flat and shaded, then outlines.
    void QueuePolygons() {
        const std::array<Float2, 4> uv{};
        const PolygonKind kinds[] = {PolygonKind::Fan, PolygonKind::Strip, PolygonKind::List};
        const Rgba flat(40, 200, 90, 200), corner(250, 30, 160, 255), other(20, 60, 240, 90);
        for (int k = 0; k < 3; ++k) {
            SetDecalPolygonKind(kinds[k]);
            const float x = 10.0f + 30.0f * float(k), y = 8.0f;
            QueueColouredQuad({Float2{x + 3.3f, y}, Float2{x, y + 17.7f}, Float2{x + 21.2f, y + 20.1f},
                               Float2{x + 18.9f, y + 1.4f}},
                              uv, {flat, flat, flat, flat});
            QueueColouredQuad({Float2{x + 1.0f, y + 24.0f}, Float2{x + 4.5f, y + 40.25f},
                               Float2{x + 25.75f, y + 38.0f}, Float2{x + 20.0f, y + 22.5f}},
                              uv, {corner, other, other, corner});
        }
        SetDecalPolygonKind(PolygonKind::Fan);
        SetDecalBlendMode(BlendMode::Outline);
        QueueColouredQuad({Float2{100.0f, 10.0f}, Float2{100.0f, 30.0f}, Float2{130.0f, 30.0f}, Float2{130.0f, 10.0f}},
                          uv, {flat, flat, flat, flat});
        QueueColouredQuad({Float2{104.5f, 40.25f}, Float2{101.0f, 60.5f}, Float2{140.75f, 57.0f},
                           Float2{133.0f, 36.0f}},
                          uv, {corner, corner, corner, corner});
        SetDecalBlendMode(BlendMode::Alpha);
    }

    vok::SurfaceAndDecal sprite;
    std::unique_ptr<vok::Decal> smooth;
};

}  // namespace

int main() {
    CompositionScene scene;
    if (scene.Configure(160, 100, 3, 3, false, false, false) != vok::Status::Succeeded) return 1;
    return scene.Run() == vok::Status::Succeeded ? 0 : 1;
}
