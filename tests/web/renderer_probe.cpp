// A still scene for renderer.test.mjs, on a 128 x 48 canvas shown at 2 x 2: every decal
// blend mode, a decal without a texture, the three polygon kinds, and a tinted layer seen
// through the base layer. Each case's expected colour is in the test. With --full-screen
// it asks for the whole screen.
#include <array>
#include <cstring>

#include "kestrum/kestrum.h"

namespace {

using vok::BlendMode;
using vok::Float2;
using vok::PolygonKind;
using vok::Rgba;

class RendererProbe : public vok::Kestrum {
public:
    RendererProbe() { applicationName = "Renderer probe"; }

    bool OnCreate() override {
        red.Create(4, 4);
        for (Rgba& pixel : red.surface->pixels) pixel = Rgba(255, 0, 0, 255);
        red.decal->Refresh();
        // Behind the base layer, seen where the base layer is transparent.
        const std::size_t back = AddLayer(CanvasWidth(), CanvasHeight());
        vok::Layer& layer = *GetLayer(back);
        for (Rgba& pixel : layer.image.surface->pixels) pixel = Rgba(255, 255, 255, 255);
        layer.tint = Rgba(128, 255, 64, 255);
        layer.shown = true;
        layer.uploadPending = true;
        return true;
    }

    bool OnFrame(float) override {
        SetPixelMode(vok::PixelMode::Overwrite);
        FillRectangle(0, 0, 128, 32, Rgba(100, 100, 100, 255));
        FillRectangle(0, 32, 128, 16, Rgba(255, 255, 255, 255));
        FillRectangle(104, 40, 24, 8, Rgba(0, 0, 0, 0));
        // A red decal at alpha 128 / 255 over grey 100, one 8 x 8 square per blend mode
        // from (8 + 12 i, 8), in the order of BlendMode.
        for (int i = 0; i < 7; ++i) {
            SetDecalBlendMode(BlendMode(i));
            QueueDecalRegion({float(8 + 12 * i), 8.0f}, red.decal.get(), {0, 0}, {4, 4}, {2, 2},
                             Rgba(255, 255, 255, 128));
        }
        SetDecalBlendMode(BlendMode::Alpha);
        const std::array<Float2, 4> uv{};
        const Rgba blue(0, 0, 255, 255), green(0, 160, 0, 255);
        QueueColouredQuad({Float2{8, 20}, Float2{8, 28}, Float2{16, 28}, Float2{16, 20}}, uv, {blue, blue, blue, blue});
        // 16 x 12 squares from (40 + 24 k, 34), corners top-left, bottom-left,
        // bottom-right, top-right: a fan fills the square, a strip its two lower
        // triangles, a list the first of them.
        const PolygonKind kinds[] = {PolygonKind::Fan, PolygonKind::Strip, PolygonKind::List};
        for (int k = 0; k < 3; ++k) {
            const float left = float(40 + 24 * k);
            SetDecalPolygonKind(kinds[k]);
            QueueColouredQuad({Float2{left, 34}, Float2{left, 46}, Float2{left + 16, 46}, Float2{left + 16, 34}}, uv,
                              {green, green, green, green});
        }
        SetDecalPolygonKind(PolygonKind::Fan);
        return true;
    }

private:
    vok::SurfaceAndDecal red;
};

}  // namespace

int main(int argc, char** argv) {
    const bool fullScreen = argc > 1 && std::strcmp(argv[1], "--full-screen") == 0;
    RendererProbe probe;
    if (probe.Configure(128, 48, 2, 2, fullScreen, false, false) != vok::Status::Succeeded) return 1;
    return probe.Run() == vok::Status::Succeeded ? 0 : 1;
}
