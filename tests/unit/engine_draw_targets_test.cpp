// Draw targets: every drawing call writes into the surface SetDrawTarget chose, clipped to
// its size, and a decal over that surface is uploaded again before it is drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>

#include "doubles.h"
#include "engine_draw_support.h"

namespace vok::testing {
namespace {

constexpr Rgba kBlank(10, 20, 30);
constexpr Rgba kInk(250, 200, 150);

void Fill(Surface& surface, Rgba colour) {
    for (Rgba& p : surface.pixels) p = colour;
}

// The engine's own PlotPixel (the direct stores), or one that forwards every pixel.
struct Own : Kestrum {};
struct Forwarded : Kestrum {
    bool PlotPixel(int32_t x, int32_t y, Rgba colour) override { return Kestrum::PlotPixel(x, y, colour); }
};

// The drawing calls, each reaching past a 16 x 12 canvas and a 21 x 9 target alike.
std::vector<std::pair<std::string, std::function<void(Kestrum&)>>> DrawingCalls() {
    static const Surface sprite = [] {
        Surface s(6, 5);
        for (std::size_t i = 0; i < s.pixels.size(); ++i) s.pixels[i] = Rgba(uint8_t(40 + i), uint8_t(i * 9), 7);
        return s;
    }();
    return {
        {"PlotPixel", [](Kestrum& k) { k.PlotPixel(18, 7, kInk); }},
        {"DrawLine", [](Kestrum& k) { k.DrawLine(-3, 11, 25, 2, kInk); }},
        {"DrawRectangle", [](Kestrum& k) { k.DrawRectangle(12, 4, 14, 14, kInk); }},
        {"FillRectangle", [](Kestrum& k) { k.FillRectangle(13, 3, 30, 30, kInk); }},
        {"FillTriangle", [](Kestrum& k) { k.FillTriangle(10, 0, 30, 8, 14, 15, kInk); }},
        {"DrawTriangle", [](Kestrum& k) { k.DrawTriangle(10, 0, 30, 8, 14, 15, kInk); }},
        {"DrawCircle", [](Kestrum& k) { k.DrawCircle(17, 6, 5, kInk); }},
        {"FillCircle", [](Kestrum& k) { k.FillCircle(17, 6, 5, kInk); }},
        {"DrawString", [](Kestrum& k) { k.DrawString(9, 2, "#W\n#", kInk); }},
        {"DrawSurface", [](Kestrum& k) { k.DrawSurface(14, 5, sprite, 2); }},
        {"DrawPartialSurface", [](Kestrum& k) { k.DrawPartialSurface(15, 6, sprite, 1, 1, 5, 4, 1, Flip::Both); }},
        {"DrawSurfaceTransformed",
         [](Kestrum& k) { k.DrawSurfaceTransformed(sprite, {17.5f, 6.0f}, 0.6f, {2.0f, 1.5f}, {3.0f, 2.5f}); }},
        {"Clear", [](Kestrum& k) { k.Clear(kInk); }},
    };
}

// The call drawn on a canvas the target's size: what the target must hold.
template <typename Engine>
Surface OnCanvasOf(int32_t w, int32_t h, const std::function<void(Kestrum&)>& draw) {
    Engine engine;
    engine.AddLayer(w, h);
    engine.SetDrawTarget(nullptr);  // the canvas, as the engine's start sets it
    Surface& canvas = *engine.DrawTarget();
    Fill(canvas, kBlank);
    draw(engine);
    return canvas;
}

template <typename Engine>
void ExpectEachCallInTheTarget(const char* way) {
    for (const auto& [name, draw] : DrawingCalls()) {
        Engine engine;
        engine.AddLayer(16, 12);
        Surface& canvas = *engine.GetLayer(0)->image.surface;
        Fill(canvas, kBlank);
        const Surface untouched = canvas;
        Surface target(21, 9);
        Fill(target, kBlank);
        engine.SetDrawTarget(&target);
        ASSERT_EQ(engine.DrawTarget(), &target);
        draw(engine);

        EXPECT_EQ(canvas.pixels, untouched.pixels) << name << ", " << way << ": the layer was drawn into";
        EXPECT_EQ(target.pixels, (OnCanvasOf<Engine>(21, 9, draw).pixels)) << name << ", " << way;
        // Past the canvas's right edge: clipped to the target, not to the canvas.
        bool beyondCanvas = false;
        for (int32_t y = 0; y < 9; ++y)
            for (int32_t x = 16; x < 21; ++x) beyondCanvas = beyondCanvas || target.GetPixel(x, y) != kBlank;
        EXPECT_TRUE(beyondCanvas) << name << ", " << way;
    }
}

TEST(DrawTarget, EveryCallDrawsIntoTheTargetClippedToItsOwnSize) {
    ExpectEachCallInTheTarget<Own>("direct");
    ExpectEachCallInTheTarget<Forwarded>("through PlotPixel");
}

TEST(DrawTarget, NullGoesBackToTheCanvasWhicheverLayerIsActive) {
    Own engine;
    EXPECT_EQ(engine.DrawTarget(), nullptr) << "no layer yet";
    EXPECT_FALSE(engine.PlotPixel(0, 0, kInk));
    engine.SetDrawTarget(nullptr);
    EXPECT_EQ(engine.DrawTarget(), nullptr) << "still no layer";
    engine.AddLayer(4, 3);
    engine.AddLayer(5, 2);
    Surface& layer0 = *engine.GetLayer(0)->image.surface;
    Surface& layer1 = *engine.GetLayer(1)->image.surface;

    Surface target(2, 2);
    engine.SetDrawTarget(&target);
    engine.SetActiveLayer(1);
    EXPECT_EQ(engine.DrawTarget(), &target) << "a chosen target stays whichever layer is active";
    engine.SetDrawTarget(nullptr);
    EXPECT_EQ(engine.DrawTarget(), &layer0) << "the active layer takes decals, not drawing";
    engine.Clear(kInk);
    EXPECT_EQ(layer0.pixels, std::vector<Rgba>(12, kInk));
    EXPECT_EQ(layer1.pixels, std::vector<Rgba>(10, Rgba()));
}

TEST(DrawTarget, DrawingIntoADecalsSurfaceMarksItForUploadOnceACall) {
    const auto mark = [](const std::function<void(Kestrum&)>& draw) {
        Own engine;
        SurfaceAndDecal sheet;
        sheet.Create(6, 4);
        EXPECT_FALSE(sheet.decal->NeedsUpload());
        engine.SetDrawTarget(sheet.surface.get());
        const uint32_t before = sheet.surface->revision;
        draw(engine);
        const bool marked = sheet.decal->NeedsUpload();
        sheet.decal->Refresh();
        EXPECT_FALSE(sheet.decal->NeedsUpload());
        return std::make_pair(marked, sheet.surface->revision - before);
    };
    // Many pixels, under a mode that stores each through PlotPixel's rule: still one mark.
    EXPECT_EQ(mark([](Kestrum& k) {
                  k.SetPixelMode(PixelMode::AlphaBlend);
                  k.FillCircle(3, 2, 9, Rgba(9, 9, 9, 100));
              }),
              std::make_pair(true, 1u));
    EXPECT_EQ(mark([](Kestrum& k) { k.PlotPixel(1, 1, kInk); }), std::make_pair(true, 1u));
    EXPECT_EQ(mark([](Kestrum& k) { k.DrawString(0, 0, "ab", kInk); }), std::make_pair(true, 1u));
    EXPECT_EQ(mark([](Kestrum&) {}), std::make_pair(false, 0u));
}

// Through whole frames: what was drawn into a decal's surface or a back layer is what the
// renderer's textures hold, uploaded in the frame it was drawn, and not again without drawing.
TEST(DrawTarget, ASurfaceDrawnIntoIsUploadedBeforeItsDecalOrLayerIsDrawn) {
    EngineProbe engine;
    engine.Configure(16, 8, 1, 1, false, false, false);
    SurfaceAndDecal sheet;
    int frame = 0;
    engine.onCreate = [&] {
        sheet.Create(6, 4);
        engine.AddLayer(16, 8);
        engine.GetLayer(1)->shown = true;
        return true;
    };
    engine.onFrame = [&](float) {
        if (++frame > 2) return true;  // the last frame draws nothing
        engine.SetDrawTarget(sheet.surface.get());
        engine.Clear(Rgba(uint8_t(frame), 0, 0));
        engine.SetDrawTarget(nullptr);
        engine.QueueDecalRegion({1, 1}, sheet.decal.get(), {0, 0}, {6, 4}, {1, 1}, Rgba(255, 255, 255));
        engine.QueueDecalRegion({8, 1}, sheet.decal.get(), {0, 0}, {6, 4}, {1, 1}, Rgba(255, 255, 255));
        engine.SetDrawTarget(engine.GetLayer(1)->image.surface.get());
        engine.FillRectangle(0, 0, 3, 3, Rgba(0, uint8_t(frame), 0));
        engine.SetDrawTarget(nullptr);
        return true;
    };
    Platform().stopAfterFrames = 3;
    ASSERT_EQ(engine.Run(), Status::Succeeded);

    const Surface* texture = Renderer().TextureImage(sheet.decal->textureId);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->pixels, std::vector<Rgba>(24, Rgba(2, 0, 0)));
    const Surface* back = Renderer().TextureImage(engine.GetLayer(1)->image.decal->textureId);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->pixels[0], Rgba(0, 2, 0));
    EXPECT_EQ(back->pixels[3], Rgba());

    // Made once, then once a frame that drew into it, before the first decal that shows it.
    const auto uploads = Renderer().CallsTo("Upload");
    EXPECT_EQ(std::count_if(uploads.begin(), uploads.end(), [](const auto& c) { return c.args[1] == 6; }), 1 + 2);
    EXPECT_EQ(std::count_if(uploads.begin(), uploads.end(),
                            [&](const auto& c) { return c.args[0] == engine.GetLayer(1)->image.decal->textureId; }),
              1 + 2);
    const auto ops = Renderer().Ops();
    const auto firstDecal = std::find(ops.begin(), ops.end(), "RenderDecal");
    const auto frameUploads = std::count(std::find(ops.begin(), ops.end(), "BeginLayers"), firstDecal, "Upload");
    EXPECT_EQ(frameUploads, 3) << "the back layer, the canvas and the sheet before the sheet's first decal";
}

}  // namespace
}  // namespace vok::testing
