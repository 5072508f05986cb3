// The drawing primitives under each of the four pixel modes. Every panel draws the same
// shapes over a checkerboard: a half-transparent rectangle, an opaque triangle and a wave
// of single pixels. F12 saves a screenshot; close the window to quit.
#include <cmath>

#include "kestrum/kestrum.h"

namespace {

class DrawingExample : public vok::Kestrum {
public:
    DrawingExample() { applicationName = "Drawing"; }

    bool OnCreate() override {
        // UserFunction mode: every plotted pixel inverts what lies beneath it.
        SetPixelFunction([](int32_t, int32_t, vok::Rgba, vok::Rgba below) {
            return vok::Rgba(uint8_t(255 - below.r), uint8_t(255 - below.g), uint8_t(255 - below.b));
        });
        return true;
    }

    bool OnFrame(float) override {
        const vok::PixelMode modes[] = {vok::PixelMode::Overwrite, vok::PixelMode::OpaqueOnly,
                                        vok::PixelMode::AlphaBlend, vok::PixelMode::UserFunction};
        const char* names[] = {"Overwrite", "OpaqueOnly", "AlphaBlend", "UserFunction"};
        for (int i = 0; i < 4; ++i) {
            const int32_t left = (i % 2) * 160, top = (i / 2) * 120;
            SetPixelMode(vok::PixelMode::Overwrite);
            DrawCheckerboard(left, top);

            SetPixelMode(modes[i]);
            FillRectangle(left + 15, top + 35, 80, 55, vok::Rgba(255, 60, 0, 128));
            FillTriangle(left + 100, top + 40, left + 150, top + 110, left + 55, top + 110, vok::Rgba(40, 200, 255));
            for (int32_t x = 0; x < 140; ++x) {
                const int32_t wave = vok::TruncateToInt(std::sin(float(x) * 0.15f) * 6.0f);
                PlotPixel(left + 10 + x, top + 24 + wave, vok::Rgba(255, 255, 255));
            }
            QueueText({float(left + 4), float(top + 4)}, names[i], vok::Rgba(255, 255, 0), {1.0f, 1.0f});
        }
        SaveScreenshotOnKey();
        return true;
    }

private:
    void DrawCheckerboard(int32_t left, int32_t top) {
        const vok::Rgba light(70, 70, 90), dark(40, 40, 50);
        for (int32_t y = 0; y < 120; y += 10)
            for (int32_t x = 0; x < 160; x += 10) FillRectangle(left + x, top + y, 10, 10, (x + y) / 10 % 2 ? light : dark);
    }
};

}  // namespace

int main() {
    DrawingExample example;
    if (example.Configure(320, 240, 2, 2, false, true, false) != vok::Status::Succeeded) return 1;
    // A key tapped between two frames still counts.
    example.KeepShortPresses(true);
    return example.Run() == vok::Status::Succeeded ? 0 : 1;
}
