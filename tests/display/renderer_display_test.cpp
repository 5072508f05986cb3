/*
 * Draws known pictures through the engine into a real window and compares the pixels that come out
 * with computed values. RunAndGrabSecondFrame installs a GrabbingRenderer as the global renderer,
 * lets the engine draw two frames and arms the grab during the second, so that the following
 * Present fills the pixels that At reads. The tests configure two window pixels per canvas pixel
 * each way, so they look up a canvas position at twice its coordinates. The first test also checks
 * the picture that X returns for the window.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine_probe.h"
#include "gl_context.h"
#include "platform_x11.h"
#include "renderer_ogl10.h"
#include "x11_display_support.h"

#include <GL/gl.h>

namespace vok::testing {
namespace {

// Reads the window's frame buffer as the frame it was asked for is presented.
class GrabbingRenderer : public Renderer_OGL10 {
public:
    GrabbingRenderer() : Renderer_OGL10(GlxContextCalls()) {}
    void Present() override {
        // Grab clears grabNext, so its value is kept here for the second check, after the base
        // class has presented.
        const bool grabbing = grabNext;
        // The back buffer has to be read before presenting, since its contents are undefined after
        // a buffer swap.
        if (grabbing) Grab();
        Renderer_OGL10::Present();
        if (grabbing && readWindow) {
            // Waits until GL has carried out its commands, so that X does not read the window too
            // early.
            glFinish();
            const auto window = static_cast<Platform_X11&>(*platformInstance).WindowId();
            shown = XConnection().Pixels(window, width, height);
        }
    }
    void Grab() {
        grabNext = false;
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        // Counts the viewport's left offset twice, as equal margins on both sides, to get the full
        // window width; the height works the same way. With no offset and a viewport 256 wide, the
        // width is 256.
        width = viewport[0] * 2 + viewport[2];
        height = viewport[1] * 2 + viewport[3];
        pixels.assign(std::size_t(width) * std::size_t(height), Rgba());
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
    // The window pixel at (x, y) from the top-left.
    Rgba At(int x, int y) const { return pixels[std::size_t(height - 1 - y) * std::size_t(width) + std::size_t(x)]; }

    bool grabNext = false;
    // Also read what the window shows once the frame was presented, through X.
    bool readWindow = false;
    // Top row first and 0xRRGGBB per pixel, unlike pixels; stays empty unless readWindow is set.
    std::vector<uint32_t> shown;
    int width = 0;
    int height = 0;
    std::vector<Rgba> pixels;
};

// Runs `engine` until its second frame, grabbing that frame's pixels.
GrabbingRenderer& RunAndGrabSecondFrame(EngineProbe& engine, const std::function<void()>& drawFrame,
                                        bool readWindow = false) {
    auto* renderer = new GrabbingRenderer;
    renderer->readWindow = readWindow;
    // The global takes ownership, so the returned reference holds only until rendererInstance is
    // next reset.
    rendererInstance.reset(renderer);
    int frames = 0;
    // The callback refers to locals of this function and to drawFrame, so the engine must not run
    // again with it after the return.
    engine.onFrame = [&, renderer](float) {
        drawFrame();
        if (++frames < 2) return true;
        // Set after drawing and before the frame is presented; returning false ends the run, but
        // this frame still reaches Present.
        renderer->grabNext = true;
        return false;
    };
    EXPECT_EQ(engine.Run(), Status::Succeeded);
    return *renderer;
}

TEST(RendererDisplay, FrameShowsEachCanvasPixelAsTwoByTwoWindowPixels) {
    EngineProbe engine;
    ASSERT_EQ(engine.Configure(720, 480, 2, 2, false, false, false), Status::Succeeded);
    // Red and green hold only the low 8 bits of x and y, so blue carries the higher bits to tell
    // apart pixels 256 apart. At (300, 260) the colour is 44, 4, 80, while (44, 4) gives 44, 4, 0.
    // Blue peaks at 2 * 64 + 16 + 15 = 159, so it never wraps.
    const auto pattern = [](int x, int y) {
        return Rgba(uint8_t(x), uint8_t(y), uint8_t((x >> 8) * 64 + (y >> 8) * 16 + ((x * 7 + y * 3) & 15)), 255);
    };
    GrabbingRenderer& grabbed = RunAndGrabSecondFrame(engine, [&] {
        Surface& canvas = *engine.DrawTarget();
        for (int y = 0; y < canvas.height; ++y)
            for (int x = 0; x < canvas.width; ++x) canvas.SetPixel(x, y, pattern(x, y));
    }, true);
    // These sizes are fatal checks because the loops below index both pictures by them.
    ASSERT_EQ(grabbed.width, 1440);
    ASSERT_EQ(grabbed.height, 960);
    ASSERT_EQ(grabbed.shown.size(), 1440u * 960u);
    int mismatches = 0;
    // Stops once five mismatches are counted, so a wholly wrong picture does not flood the log.
    for (int y = 0; y < 960 && mismatches < 5; ++y)
        for (int x = 0; x < 1440 && mismatches < 5; ++x) {
            // Integer division maps window pixels 0 and 1 to canvas pixel 0, 2 and 3 to pixel 1,
            // and so on.
            const Rgba want = pattern(x / 2, y / 2);
            const Rgba got = grabbed.At(x, y);
            if (got.r != want.r || got.g != want.g || got.b != want.b) {
                ++mismatches;
                ADD_FAILURE() << "frame buffer pixel (" << x << ", " << y << "): got " << std::hex << got.Word()
                              << ", want " << want.Word();
            }
            const uint32_t wantShown = uint32_t(want.r) << 16 | uint32_t(want.g) << 8 | want.b;
            const uint32_t gotShown = grabbed.shown[std::size_t(y) * 1440 + std::size_t(x)];
            if (gotShown != wantShown) {
                ++mismatches;
                ADD_FAILURE() << "window pixel (" << x << ", " << y << "): got " << std::hex << gotShown << ", want "
                              << wantShown;
            }
        }
}

// The expected values are red, green and blue levels from 0 to 255, left unrounded.
struct BlendCase {
    const char* name;
    BlendMode mode;
    // Blend factors as fractions of the source (s) and destination (d) colours.
    double expected[3];
};

// Allows one level of difference per channel for rounding and ignores alpha. For an expected
// 177.8, both 177 and 178 pass, but 176 and 179 fail.
bool Near(Rgba got, const double want[3]) {
    const uint8_t channels[3] = {got.r, got.g, got.b};
    for (int i = 0; i < 3; ++i)
        if (std::abs(double(channels[i]) - want[i]) > 1.0) return false;
    return true;
}

// A red decal at alpha 128 / 255 over a canvas of grey 100, one square per blend mode; a
// layer tint multiplies the canvas.
TEST(RendererDisplay, LayerTintAndDecalModesBlend) {
    EngineProbe engine;
    ASSERT_EQ(engine.Configure(128, 48, 2, 2, false, false, false), Status::Succeeded);
    const double a = 128.0 / 255.0;
    const double red = 255.0;
    const double grey = 100.0;
    // With a about 0.502, the red channel comes to 177.8 for alpha, 228 for add, 149.8 for
    // multiply, 50.2 for mask and 177.2 for inverse alpha. Outline must stay at index 5, which the
    // edge check below uses.
    const BlendCase cases[] = {
        {"alpha", BlendMode::Alpha, {red * a + grey * (1 - a), grey * (1 - a), grey * (1 - a)}},
        {"add", BlendMode::Add, {red * a + grey, grey, grey}},
        {"multiply", BlendMode::Multiply, {red * grey / 255.0 + grey * (1 - a), grey * (1 - a), grey * (1 - a)}},
        {"mask", BlendMode::Mask, {grey * a, grey * a, grey * a}},
        {"inverse alpha", BlendMode::InverseAlpha, {red * (1 - a) + grey * a, grey * a, grey * a}},
        {"outline keeps the inside", BlendMode::Outline, {grey, grey, grey}},
        {"skip", BlendMode::Skip, {grey, grey, grey}},
    };
    const int count = int(sizeof(cases) / sizeof(cases[0]));
    SurfaceAndDecal redImage;
    engine.onCreate = [&] {
        redImage.Create(4, 4);
        for (Rgba& pixel : redImage.surface->pixels) pixel = Rgba(255, 0, 0, 255);
        redImage.decal->Refresh();
        return true;
    };
    // Decal squares of 8 x 8 canvas pixels from (8 + 12 i, 8); the tinted layer below them.
    GrabbingRenderer& grabbed = RunAndGrabSecondFrame(engine, [&] {
        engine.FillRectangle(0, 0, 128, 48, Rgba(100, 100, 100, 255));
        engine.FillRectangle(0, 32, 128, 16, Rgba(255, 255, 255, 255));
        // A white tint multiplies by one, so the grey of 100 in the expected values holds.
        engine.GetLayer(0)->tint = Rgba(255, 255, 255, 255);
        for (int i = 0; i < count; ++i) {
            engine.SetDecalBlendMode(cases[i].mode);
            // A 4 x 4 source at scale 2 covers 8 x 8 canvas pixels. The image is opaque, so the
            // 128 in the tint alone sets the alpha. Squares start 12 apart, leaving gaps of 4, and
            // the seventh ends at x = 88, inside the canvas.
            engine.QueueDecalRegion({float(8 + 12 * i), 8.0f}, redImage.decal.get(), {0, 0}, {4, 4}, {2, 2},
                                    Rgba(255, 255, 255, 128));
        }
        // The loop ends in Skip mode, so the mode is put back before the quad is drawn.
        engine.SetDecalBlendMode(BlendMode::Alpha);
        const std::array<Float2, 4> corners{Float2{8, 20}, Float2{8, 28}, Float2{16, 28}, Float2{16, 20}};
        const std::array<Float2, 4> uv{};
        const Rgba blue(0, 0, 255, 255);
        engine.QueueColouredQuad(corners, uv, {blue, blue, blue, blue});
    });
    ASSERT_EQ(grabbed.width, 256);
    for (int i = 0; i < count; ++i) {
        // Samples the middle of each square, away from its edges: for i = 0, canvas (12, 12) is
        // window (24, 24).
        const Rgba got = grabbed.At((8 + 12 * i + 4) * 2, (8 + 4) * 2);
        EXPECT_TRUE(Near(got, cases[i].expected))
            << cases[i].name << ": got " << int(got.r) << ", " << int(got.g) << ", " << int(got.b);
    }
    // The outline runs along the square's edge.
    const Rgba edge = grabbed.At((8 + 12 * 5 + 4) * 2, 8 * 2);
    // The inside of this square stays at 100, so red above 150 on its top row shows that the
    // outline was drawn there.
    EXPECT_GT(edge.r, 150) << "outline edge " << int(edge.r) << ", " << int(edge.g) << ", " << int(edge.b);
    // A draw without a decal shows its point colours.
    const double blueExpected[3] = {0, 0, 255};
    // Window (24, 48) is canvas (12, 24), the middle of the blue quad.
    EXPECT_TRUE(Near(grabbed.At(24, 48), blueExpected));
}

TEST(RendererDisplay, LayerTintMultipliesTheCanvas) {
    EngineProbe engine;
    ASSERT_EQ(engine.Configure(16, 16, 2, 2, false, false, false), Status::Succeeded);
    GrabbingRenderer& grabbed = RunAndGrabSecondFrame(engine, [&] {
        engine.FillRectangle(0, 0, 16, 8, Rgba(255, 255, 255, 255));
        engine.FillRectangle(0, 8, 16, 8, Rgba(200, 100, 50, 255));
        engine.GetLayer(0)->tint = Rgba(128, 255, 64, 255);
    });
    const double white[3] = {128, 255, 64};
    // Each channel is multiplied by its tint over 255: 200 becomes 100.4, 100 stays and 50 becomes
    // 12.5. White simply turns into the tint.
    const double coloured[3] = {200.0 * 128 / 255, 100, 50.0 * 64 / 255};
    // Window rows 4 and 24 are canvas rows 2 and 12, one in each half of the canvas.
    EXPECT_TRUE(Near(grabbed.At(8, 4), white));
    EXPECT_TRUE(Near(grabbed.At(8, 24), coloured));
}

}  // namespace
}  // namespace vok::testing
