#include <kestrum/kestrum.h>

// Colours every pixel of a 160 x 120 canvas, four window pixels wide, frames it and greets
// in the built-in font; F12 saves a screenshot.
class HelloPixels : public vok::Kestrum {
    float time = 0.0f;
    bool OnCreate() override { return true; }
    bool OnFrame(float elapsed) override {
        time += elapsed;
        const uint8_t wave = uint8_t(vok::TruncateToInt(time * 60.0f));
        for (int32_t y = 0; y < CanvasHeight(); ++y)
            for (int32_t x = 0; x < CanvasWidth(); ++x) PlotPixel(x, y, vok::Rgba(uint8_t(x), uint8_t(y * 2), wave));
        DrawRectangle(0, 0, CanvasWidth(), CanvasHeight(), vok::Rgba(255, 255, 255));
        DrawString(24, 56, "Hello, pixels!", vok::Rgba(255, 255, 255));
        SaveScreenshotOnKey();
        return true;
    }
};

int main() {
    HelloPixels app;
    if (app.Configure(160, 120, 4, 4, false, true, false) != vok::Status::Succeeded) return 1;
    return app.Run() == vok::Status::Succeeded ? 0 : 1;
}
