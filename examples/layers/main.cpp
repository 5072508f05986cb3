// Layers, decals and tints. Layer 1, at the back, is a 16 x 12 surface stretched over the
// whole window, its tint slowly changing colour. Layer 0, the canvas, is drawn last, over
// it: transparent except for a panel at the bottom. A ball decal bounces five times over on
// layer 1 (behind the panel) and once, larger, on layer 0 (in front of it).
// F12 saves a screenshot; close the window to quit.
#include <cmath>

#include "kestrum/kestrum.h"

namespace {

class LayersExample : public vok::Kestrum {
public:
    LayersExample() { applicationName = "Layers"; }

    bool OnCreate() override {
        vok::Layer& back = *GetLayer(AddLayer(16, 12));
        for (int32_t y = 0; y < 12; ++y)
            for (int32_t x = 0; x < 16; ++x)
                back.image.surface->SetPixel(x, y, vok::Rgba(uint8_t(x * 16), uint8_t(y * 20), 160));
        back.shown = true;
        back.uploadPending = true;  // the surface changed: upload it before the next draw

        // A decal is a surface with its texture; Refresh uploads the surface's pixels.
        ball.Create(16, 16);
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 16; ++x) {
                const int32_t dx = 2 * x - 15, dy = 2 * y - 15;
                const vok::Rgba shade(255, uint8_t(255 - y * 8), uint8_t(255 - x * 8));
                ball.surface->SetPixel(x, y, dx * dx + dy * dy < 256 ? shade : vok::Rgba(0, 0, 0, 0));
            }
        ball.decal->Refresh();
        return true;
    }

    bool OnFrame(float elapsed) override {
        seconds += elapsed;
        GetLayer(1)->tint = vok::Rgba(Wave(0.0f), Wave(2.0f), Wave(4.0f));

        // The canvas: see-through above the panel.
        FillRectangle(0, 0, CanvasWidth(), CanvasHeight(), vok::Rgba(0, 0, 0, 0));
        FillRectangle(0, 150, CanvasWidth(), 50, vok::Rgba(30, 30, 40));
        QueueText({8.0f, 160.0f}, "Layer 0: panel, big ball", vok::Rgba(255, 255, 255), {1.0f, 1.0f});
        QueueText({8.0f, 176.0f}, "Layer 1: colours, 5 balls", vok::Rgba(255, 255, 255), {1.0f, 1.0f});

        SetActiveLayer(1);
        const vok::Rgba tints[] = {{255, 255, 255}, {255, 80, 80}, {80, 255, 80}, {80, 80, 255}, {255, 255, 80}};
        for (int i = 0; i < 5; ++i) {
            const float t = seconds + float(i) * 1.3f;
            QueueDecalRegion({Bounce(t * 70.0f, 256.0f - 16.0f), Bounce(t * 45.0f, 180.0f - 16.0f)}, ball.decal.get(),
                             {0.0f, 0.0f}, {16.0f, 16.0f}, {1.0f, 1.0f}, tints[i]);
        }
        SetActiveLayer(0);
        QueueDecalRegion({Bounce(seconds * 40.0f, 256.0f - 48.0f), 130.0f}, ball.decal.get(), {0.0f, 0.0f},
                         {16.0f, 16.0f}, {3.0f, 3.0f}, vok::Rgba(255, 255, 255, 200));
        SaveScreenshotOnKey();
        return true;
    }

private:
    // 0..255 and back, a different phase per colour channel.
    uint8_t Wave(float phase) const {
        return uint8_t(vok::TruncateToInt(127.5f + 127.5f * std::sin(seconds * 0.7f + phase)));
    }
    // Back and forth between 0 and `range`.
    static float Bounce(float distance, float range) {
        return range - std::fabs(std::fmod(distance, 2.0f * range) - range);
    }

    vok::SurfaceAndDecal ball;
    float seconds = 0.0f;
};

}  // namespace

int main() {
    LayersExample example;
    if (example.Configure(256, 200, 3, 3, false, true, false) != vok::Status::Succeeded) return 1;
    // A key tapped between two frames still counts.
    example.KeepShortPresses(true);
    return example.Run() == vok::Status::Succeeded ? 0 : 1;
}
