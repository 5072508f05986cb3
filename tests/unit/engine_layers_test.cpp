/*
 * Tests what the queue calls store in a layer's decalQueue and how a run then draws the layers.
 * Most tests add a layer by hand, queue a shape and compare the stored positions, texture
 * coordinates, w values and tints without running the engine. Canvas points become view
 * coordinates from -1 to 1 with y pointing up, and quad corners go top-left, bottom-left,
 * bottom-right, top-right. The filter and presentation tests need whole runs, since they check the
 * calls the recording renderer received.
 */
#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <memory>

#include "doubles.h"
#include "engine_probe.h"

namespace vok::testing {
namespace {

// Half a view pixel is 1/256 wide and 1/240 high in view coordinates. The 8 pixel region ends at
// 17 halves across, -1 + 17/256 = -0.93359375, and at 16 halves down, 1 - 16/240. Without snapping
// the right edge would be -0.9375.
TEST(QueueDecalRegion, SnapsCornersToHalfViewPixels) {
    EngineProbe engine;
    engine.Configure(256, 240, 1, 1, false, false, false);
    // No run opens a window here, so the test sets the view size itself. At 256x240 one canvas
    // pixel is one view pixel.
    engine.UseFrameView({256, 240});
    engine.AddLayer(256, 240);
    Surface sheet(128, 48);
    Decal decal(&sheet);
    engine.QueueDecalRegion({0, 0}, &decal, {8, 0}, {8, 8}, {1, 1}, Rgba(0xFF00FFFFu));
    const DecalDraw& d = engine.GetLayer(0)->decalQueue.at(0);
    EXPECT_EQ(d.decal, &decal);
    EXPECT_EQ(d.pointCount, 4u);
    const float left = -1.0f, top = 1.0f, right = -0.93359375f, bottom = 1.0f - 16.0f / 240.0f;
    EXPECT_EQ(d.positions, (std::vector<Float2>{{left, top}, {left, bottom}, {right, bottom}, {right, top}}));
    // The region's edges move inwards by 0.0001 of a texel, so that sampling at an edge does not
    // pick up the neighbouring texel. The comparison is exact, so the expected values multiply by
    // the reciprocal as written here; a division could round differently.
    const float uA = (8.0f + 0.0001f) * (1.0f / 128.0f), uB = (16.0f - 0.0001f) * (1.0f / 128.0f);
    const float vA = 0.0001f * (1.0f / 48.0f), vB = (8.0f - 0.0001f) * (1.0f / 48.0f);
    EXPECT_EQ(d.texCoords, (std::vector<Float2>{{uA, vA}, {uA, vB}, {uB, vB}, {uB, vA}}));
    // The inset must survive float rounding: u stays strictly between 8/128 = 0.0625 and 16/128 =
    // 0.125.
    EXPECT_GT(uA, 0.0625f);
    EXPECT_LT(uB, 0.125f);
    EXPECT_EQ(d.wValues, (std::vector<float>{1, 1, 1, 1}));
    EXPECT_EQ(d.tints, (std::vector<Rgba>(4, Rgba(0xFF00FFFFu))));
    EXPECT_NEAR(bottom, 0.9333333f, 1e-6f);
}

TEST(QueueColouredQuad, MapsCanvasCornersWithoutSnapping) {
    EngineProbe engine;
    engine.Configure(720, 480, 2, 2, false, false, false);
    engine.AddLayer(720, 480);
    engine.SetDecalBlendMode(BlendMode::Add);
    const std::array<Rgba, 4> colours{Rgba(1, 2, 3, 4), Rgba(5, 6, 7, 8), Rgba(9, 10, 11, 12), Rgba(13, 14, 15, 16)};
    engine.QueueColouredQuad({{{0, 0}, {0, 480}, {720, 480}, {720, 0}}}, {{{0, 0}, {0, 0}, {0, 0}, {0, 0}}}, colours);
    // Changing the mode after queuing must not reach the quad already in the queue.
    engine.SetDecalBlendMode(BlendMode::Alpha);
    const DecalDraw& d = engine.GetLayer(0)->decalQueue.at(0);
    EXPECT_EQ(d.positions, (std::vector<Float2>{{-1, 1}, {-1, -1}, {1, -1}, {1, 1}}));
    EXPECT_EQ(d.decal, nullptr);
    EXPECT_EQ(d.blendMode, BlendMode::Add) << "the mode at queuing time counts";
    EXPECT_EQ(d.polygonKind, PolygonKind::Fan);
    EXPECT_EQ(d.tints, (std::vector<Rgba>(colours.begin(), colours.end())));
}

// A quarter turn about the sprite's centre, at scale 2: the corners go round clockwise.
TEST(QueueRotatedDecal, TurnsTheScaledCornersAboutTheOriginOntoThePosition) {
    EngineProbe engine;
    engine.Configure(100, 100, 1, 1, false, false, false);
    engine.AddLayer(100, 100);
    Surface sprite(4, 2);
    Decal decal(&sprite);
    // The origin {2, 1} is the sprite's centre in its own pixels, subtracted before scaling: the
    // top-left corner becomes ((0 - 2) * 2, (0 - 1) * 2) = (-4, -2). With y pointing down, the
    // quarter turn takes (x, y) to (-y, x).
    engine.QueueRotatedDecal({50, 50}, &decal, 1.5707964f, {2, 1}, {2, 2}, Rgba(1, 2, 3, 4));
    const DecalDraw& d = engine.GetLayer(0)->decalQueue.at(0);
    // Canvas corners: top-left (-4, -2) turns to (2, -4), bottom-left (-4, 2) to (-2, -4),
    // bottom-right (4, 2) to (-2, 4), top-right (4, -2) to (2, 4); around (50, 50).
    const Float2 expected[] = {{52, 46}, {48, 46}, {48, 54}, {52, 54}};
    ASSERT_EQ(d.pointCount, 4u);
    for (int i = 0; i < 4; ++i) {
        // On a 100 pixel canvas x 52 becomes 52/50 - 1 = 0.04. The tolerance allows for the
        // rounded angle and its sine and cosine.
        EXPECT_NEAR(d.positions[std::size_t(i)].x, expected[i].x / 50.0f - 1.0f, 1e-5f) << i;
        EXPECT_NEAR(d.positions[std::size_t(i)].y, 1.0f - expected[i].y / 50.0f, 1e-5f) << i;
    }
    EXPECT_EQ(d.texCoords, (std::vector<Float2>{{0, 0}, {0, 1}, {1, 1}, {1, 0}}));
    EXPECT_EQ(d.tints, (std::vector<Rgba>(4, Rgba(1, 2, 3, 4))));
    // The angle and one position coordinate are tried in turn. The queue still holds just the
    // valid sprite from above, hence the size of 1.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    engine.QueueRotatedDecal({50, 50}, &decal, nan, {2, 1}, {2, 2}, Rgba());
    engine.QueueRotatedDecal({50, nan}, &decal, 0.0f, {2, 1}, {2, 2}, Rgba());
    EXPECT_EQ(engine.GetLayer(0)->decalQueue.size(), 1u) << "non-finite arguments queue nothing";
}

// Each corner's w makes s / w and t / w the corner's own texture coordinate; a
// parallelogram has one w everywhere; a trapezoid, seen as a rectangle leaning away, a
// smaller w at its shorter, farther side.
TEST(QueueWarpedDecal, GivesEachCornerTheWOfItsDiagonals) {
    EngineProbe engine;
    engine.Configure(100, 100, 1, 1, false, false, false);
    engine.AddLayer(100, 100);
    Surface sprite(4, 4);
    Decal decal(&sprite);
    // A corner's w is the whole diagonal divided by the distance from the crossing point to the
    // opposite corner. In the trapezoid the sides of 20 and 40 put the crossing a third of the way
    // from the short side, so w is 1 / (2/3) = 1.5 there and 1 / (1/3) = 3 at the long side. A
    // parallelogram's diagonals halve each other, which gives 2. The flat quad has no single
    // crossing, so w falls back to 1.
    const struct {
        std::array<Float2, 4> corners;
        std::array<float, 4> w;
    } cases[] = {
        {{{{10, 10}, {10, 30}, {50, 30}, {50, 10}}}, {2, 2, 2, 2}},
        {{{{20, 10}, {10, 30}, {50, 30}, {40, 10}}}, {1.5f, 3, 3, 1.5f}},
        {{{{10, 10}, {10, 30}, {10, 30}, {10, 10}}}, {1, 1, 1, 1}},  // no area: no perspective
    };
    for (const auto& c : cases) {
        // The cases share one engine, so the queue is emptied to make at(0) the draw of this case.
        engine.GetLayer(0)->decalQueue.clear();
        engine.QueueWarpedDecal(&decal, c.corners, Rgba());
        const DecalDraw& d = engine.GetLayer(0)->decalQueue.at(0);
        const Float2 uv[] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(d.wValues[i], c.w[i], 1e-5f) << i;
            // The stored coordinates are already multiplied by w, so dividing by it must give back
            // the plain corner of the texture.
            EXPECT_NEAR(d.texCoords[i].x / d.wValues[i], uv[i].x, 1e-6f) << i;
            EXPECT_NEAR(d.texCoords[i].y / d.wValues[i], uv[i].y, 1e-6f) << i;
        }
    }
}

TEST(QueueShapes, RectanglesAndTrianglesAreUntexturedPolygonsOfOneColour) {
    EngineProbe engine;
    engine.Configure(100, 50, 1, 1, false, false, false);
    engine.AddLayer(100, 50);
    // The second argument is a size, not a corner: x runs from 10 to 30, which is -0.8 to -0.4 on
    // the 100 wide canvas, and y from 5 to 15, which is 0.8 to 0.4 on the 50 high one.
    engine.QueueFilledRect({10, 5}, {20, 10}, Rgba(9, 8, 7, 6));
    engine.QueueTriangle({0, 0}, {100, 50}, {0, 50}, Rgba(1, 1, 1, 1));
    const std::vector<DecalDraw>& queue = engine.GetLayer(0)->decalQueue;
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue[0].decal, nullptr);
    const Float2 rectangle[] = {{-0.8f, 0.8f}, {-0.8f, 0.4f}, {-0.4f, 0.4f}, {-0.4f, 0.8f}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(queue[0].positions[i].x, rectangle[i].x, 1e-6f) << i;
        EXPECT_NEAR(queue[0].positions[i].y, rectangle[i].y, 1e-6f) << i;
    }
    EXPECT_EQ(queue[0].tints, (std::vector<Rgba>(4, Rgba(9, 8, 7, 6))));
    EXPECT_EQ(queue[1].decal, nullptr);
    EXPECT_EQ(queue[1].pointCount, 3u);
    EXPECT_EQ(queue[1].positions, (std::vector<Float2>{{-1, 1}, {1, -1}, {-1, -1}}));
}

// A decal's filter reaches its texture once, when it is next drawn after a change.
TEST(DecalFilter, AChangeIsGivenToTheTextureOnceWhenTheDecalIsNextDrawn) {
    EngineProbe engine;
    engine.Configure(8, 8, 1, 1, false, false, false);
    Surface sprite(2, 2);
    std::unique_ptr<Decal> decal;
    engine.onCreate = [&] {
        // Made while the device is open, the decal keeps its textureId, so the id can be compared
        // with the recorded calls after the run.
        decal = std::make_unique<Decal>(&sprite);
        return true;
    };
    int frame = 0;
    engine.onFrame = [&](float) {
        if (frame == 1) decal->filter = DecalFilter::Linear;
        if (frame == 3) decal->filter = DecalFilter::Nearest;
        engine.QueueDecal({0, 0}, decal.get(), {1, 1}, Rgba());
        ++frame;
        return true;
    };
    Platform().stopAfterFrames = 5;
    engine.Run();
    const std::vector<RecordingRenderer::Call> calls = Renderer().CallsTo("SetTextureFilter");
    // Five frames draw the decal, but the filter changes just before the draws of frames 1 and 3.
    // Frame 0 makes no call because the filter is still the initial one, and frames 2 and 4 make
    // none because nothing has changed since.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].args, (std::vector<double>{double(decal->textureId), 1}));
    EXPECT_EQ(calls[1].args, (std::vector<double>{double(decal->textureId), 0}));
    decal.reset();
}

TEST(QueueOperations, IgnoreAnActiveLayerThatDoesNotExist) {
    EngineProbe engine;
    engine.AddLayer(4, 4);
    // Layer 0 alone exists, so index 3 is out of range. Both queue calls must drop their shape and
    // not fall back to layer 0, and the null decal is of no consequence as nothing is queued.
    engine.SetActiveLayer(3);
    engine.QueueColouredQuad({}, {}, {});
    engine.QueueDecalRegion({}, nullptr, {}, {8, 8}, {1, 1}, Rgba());
    EXPECT_TRUE(engine.GetLayer(0)->decalQueue.empty());
}

// Presentation through whole runs: layer 0 last, queues emptied only for drawn layers.
TEST(LayerPresentation, DrawsFromTheTopLayerDownAndEmptiesDrawnQueues) {
    EngineProbe engine;
    engine.Configure(16, 8, 1, 1, false, false, false);
    int customDraws = 0;
    engine.onCreate = [&] {
        // The run has already made base layer 0, so the layers added here get the indices 1 to 3.
        engine.AddLayer(16, 8);  // layer 1: shown, normal
        engine.AddLayer(16, 8);  // layer 2: hidden
        engine.AddLayer(16, 8);  // layer 3: custom draw
        engine.GetLayer(1)->shown = true;
        // The tint differs from layer 0's, which lets the DrawLayer calls be told apart at the end
        // of the test.
        engine.GetLayer(1)->tint = Rgba(0x80FFFFFFu);
        engine.GetLayer(3)->shown = true;
        engine.GetLayer(3)->customDraw = [&] { ++customDraws; };
        return true;
    };
    engine.onFrame = [&](float) {
        // One quad goes to each layer in each frame, so the size of a queue after the run shows
        // how many frames left it undrawn.
        for (uint8_t layer : {0, 1, 2, 3}) {
            engine.SetActiveLayer(layer);
            engine.QueueColouredQuad({}, {}, {});
        }
        engine.SetActiveLayer(0);
        return true;
    };
    Platform().stopAfterFrames = 2;
    ASSERT_EQ(engine.Run(), Status::Succeeded);

    EXPECT_EQ(customDraws, 2);
    EXPECT_TRUE(engine.GetLayer(0)->decalQueue.empty());
    EXPECT_TRUE(engine.GetLayer(1)->decalQueue.empty());
    // Neither the hidden layer nor the custom-drawn one has its queue emptied, so both hold one
    // quad from each of the two frames. Code that fills such a queue must clear it itself or it
    // keeps growing.
    EXPECT_EQ(engine.GetLayer(2)->decalQueue.size(), 2u);
    EXPECT_EQ(engine.GetLayer(3)->decalQueue.size(), 2u);

    // Within one frame: layer 1 (with its decal) first, then layer 0 (with its decal).
    std::vector<double> drawnTints;
    std::vector<std::string> frame;
    bool inFrame = false;
    // Recording starts at BeginLayers, which skips the start-up calls, and stops at the first
    // Present, so just the first frame is compared. Layers 2 and 3 add no calls to it.
    for (const auto& call : Renderer().calls) {
        if (call.op == "BeginLayers") inFrame = true, frame.clear();
        if (inFrame) frame.push_back(call.op);
        if (call.op == "Present") break;
    }
    EXPECT_EQ(frame, (std::vector<std::string>{"BeginLayers", "UseTexture", "DrawLayer", "RenderDecal", "UseTexture",
                                               "UseTexture", "Upload", "DrawLayer", "RenderDecal", "Present"}));
    // The fifth argument is the layer's tint. Two frames give the pair of layer 1 and then layer 0
    // twice, and a double holds these 32-bit values exactly.
    for (const auto& call : Renderer().CallsTo("DrawLayer")) drawnTints.push_back(call.args[4]);
    EXPECT_EQ(drawnTints, (std::vector<double>{0x80FFFFFF, 0xFFFFFFFF, 0x80FFFFFF, 0xFFFFFFFF}));
}

}  // namespace
}  // namespace vok::testing
