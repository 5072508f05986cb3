/*
 * Checks the OpenGL renderer by the exact list of calls it makes, compared in order and with their
 * arguments, without a window or a driver. Each test drives the renderer, takes the calls recorded
 * since the last take and compares them with a literal list, so an extra, missing or reordered
 * call fails. Setup calls are taken and dropped first where they would clutter the comparison. The
 * recording is shared by all renderers in the process, so a test that builds a second one sees
 * both in the same list.
 */
#include <gtest/gtest.h>

#include "renderer_gl_recording.h"
#include "renderer_ogl10.h"

namespace vok::testing {
namespace {

using Calls = std::vector<GlCall>;

// Held as double because recorded arguments are doubles, and a braced list would reject a
// narrowing conversion.
constexpr double kTexture2D = 0x0DE1;
constexpr double kSrcAlpha = 0x0302;
constexpr double kOneMinusSrcAlpha = 0x0303;

class RendererTest : public ::testing::Test {
protected:
    // Runs after the fixture and its renderer are constructed, so the flags and texture names
    // start from their defaults in each test.
    void SetUp() override { ResetGl(); }

    // The calls since the last Take.
    Calls Take() {
        // A moved-from vector is valid but its contents are not specified, so it is cleared
        // explicitly before the next calls are added.
        Calls taken = std::move(Gl().calls);
        Gl().calls.clear();
        return taken;
    }

    Renderer_OGL10 renderer{RecordingContextCalls()};
};

// A decal polygon of `count` points with distinct values per point.
DecalDraw MakeDraw(uint32_t count, BlendMode mode, PolygonKind kind, Decal* decal) {
    // Point 1, for example, gets position (-0.75, 0.5), texture coordinate (0.125, 0.875), w 2 and
    // tint (11, 21, 31, 41). The steps are binary fractions, which float holds exactly, so the
    // tests can compare without a tolerance.
    DecalDraw draw;
    draw.decal = decal;
    for (uint32_t i = 0; i < count; ++i) {
        draw.positions.push_back({-1.0f + 0.25f * float(i), 0.5f * float(i)});
        draw.texCoords.push_back({0.125f * float(i), 1.0f - 0.125f * float(i)});
        draw.wValues.push_back(1.0f + float(i));
        draw.tints.push_back(Rgba(uint8_t(10 + i), uint8_t(20 + i), uint8_t(30 + i), uint8_t(40 + i)));
    }
    draw.blendMode = mode;
    draw.polygonKind = kind;
    draw.pointCount = count;
    return draw;
}

struct BlendCase {
    int32_t mode;
    double source;
    double destination;
};

// The mode is set twice and just one call is expected, which shows that the renderer remembers the
// current mode and skips a repeat. Modes 5 and 6 use the same factors as mode 0.
TEST_F(RendererTest, EachBlendModeSelectsItsFactorsOnce) {
    const BlendCase cases[] = {
        {0, kSrcAlpha, kOneMinusSrcAlpha},           {1, kSrcAlpha, 1},
        {2, 0x0306, kOneMinusSrcAlpha},              {3, 0, kSrcAlpha},
        {4, kOneMinusSrcAlpha, kSrcAlpha},           {5, kSrcAlpha, kOneMinusSrcAlpha},
        {6, kSrcAlpha, kOneMinusSrcAlpha},
    };
    for (const BlendCase& c : cases) {
        // A new renderer per case, since the one before it already has a mode selected.
        Renderer_OGL10 fresh{RecordingContextCalls()};
        ResetGl();
        // Nothing is selected before the first call, so even Alpha makes a call.
        fresh.SetBlendMode(BlendMode(c.mode));
        fresh.SetBlendMode(BlendMode(c.mode));
        EXPECT_EQ(Take(), (Calls{{"glBlendFunc", {c.source, c.destination}}})) << "mode " << c.mode;
    }
}

// Modes 7 and -3 have no factors, so they reach OpenGL with no call and leave the old factors in
// force there.
TEST_F(RendererTest, ModesOutsideTheTableAreRememberedWithoutACall) {
    renderer.BeginLayers();
    EXPECT_EQ(Take(), (Calls{{"glEnable", {0x0BE2}}, {"glBlendFunc", {kSrcAlpha, kOneMinusSrcAlpha}}}));
    // BeginLayers has already selected Alpha, so this makes no call either.
    renderer.SetBlendMode(BlendMode::Alpha);
    renderer.SetBlendMode(BlendMode(7));
    renderer.SetBlendMode(BlendMode(7));
    renderer.SetBlendMode(BlendMode(-3));
    EXPECT_EQ(Take(), Calls{});
    // The factors in OpenGL are still those of Alpha, yet the call is made: the remembered mode is
    // now -3, and the renderer compares with that.
    renderer.SetBlendMode(BlendMode::Alpha);
    EXPECT_EQ(Take(), (Calls{{"glBlendFunc", {kSrcAlpha, kOneMinusSrcAlpha}}}));
}

// OpenGL applies the colour and texture coordinate that are current when the vertex arrives, so
// both must come before glVertex2f for each point.
TEST_F(RendererTest, DecalPointsCarryTintTextureCoordinateWithWAndPosition) {
    Decal decal(nullptr);
    decal.textureId = 42;
    renderer.BeginLayers();
    // Drops the calls of BeginLayers. Alpha stays selected, which is why no glBlendFunc is
    // expected below.
    Take();
    // The w value goes out as the fourth texture coordinate, by which OpenGL divides s and t for
    // each pixel. The coordinates themselves are passed on unmultiplied: point 1 keeps 0.125 and
    // 0.875 beside its w of 2.
    renderer.RenderDecal(MakeDraw(2, BlendMode::Alpha, PolygonKind::Strip, &decal));
    EXPECT_EQ(Take(), (Calls{
                          {"glBindTexture", {kTexture2D, 42}},
                          {"glBegin", {0x0005}},
                          {"glColor4ub", {10, 20, 30, 40}},
                          {"glTexCoord4f", {0, 1, 0, 1}},
                          {"glVertex2f", {-1, 0}},
                          {"glColor4ub", {11, 21, 31, 41}},
                          {"glTexCoord4f", {0.125, 0.875, 0, 2}},
                          {"glVertex2f", {-0.75, 0.5}},
                          {"glEnd", {}},
                      }));
    decal.textureId = 0xFFFFFFFF;
}

struct DecalShapeCase {
    const char* name;
    BlendMode mode;
    PolygonKind kind;
    uint32_t points;
    bool withDecal;
    Calls expected;  // after SetBlendMode's own call
};

// Outline overrides the polygon kind, so a list and a strip both give primitive 2. Most cases use
// no points, which leaves just the bind and the begin/end pair to compare; the two that must draw
// nothing have three points, so a stray vertex would show.
TEST_F(RendererTest, DecalPrimitiveFollowsModeAndKind) {
    const DecalShapeCase cases[] = {
        {"fan", BlendMode::Add, PolygonKind::Fan, 0, true, {{"glBindTexture", {kTexture2D, 9}}, {"glBegin", {6}}, {"glEnd", {}}}},
        {"list", BlendMode::Add, PolygonKind::List, 0, true, {{"glBindTexture", {kTexture2D, 9}}, {"glBegin", {4}}, {"glEnd", {}}}},
        {"outline of a list", BlendMode::Outline, PolygonKind::List, 0, true,
         {{"glBindTexture", {kTexture2D, 9}}, {"glBegin", {2}}, {"glEnd", {}}}},
        {"outline of a strip", BlendMode::Outline, PolygonKind::Strip, 0, true,
         {{"glBindTexture", {kTexture2D, 9}}, {"glBegin", {2}}, {"glEnd", {}}}},
        // Skip binds the texture, which stays bound, and draws nothing.
        {"skip", BlendMode::Skip, PolygonKind::Fan, 3, true, {{"glBindTexture", {kTexture2D, 9}}}},
        {"no decal", BlendMode::Add, PolygonKind::Fan, 0, false, {{"glBindTexture", {kTexture2D, 0}}, {"glBegin", {6}}, {"glEnd", {}}}},
        // A kind without a primitive: no vertices outside a begin/end pair.
        {"unknown kind", BlendMode::Add, PolygonKind(0), 3, true, {{"glBindTexture", {kTexture2D, 9}}}},
    };
    Decal decal(nullptr);
    decal.textureId = 9;
    for (const DecalShapeCase& c : cases) {
        // A fresh renderer has no mode selected, so each case starts with a glBlendFunc call. That
        // call is checked by name and then left out of the comparison.
        Renderer_OGL10 fresh{RecordingContextCalls()};
        fresh.RenderDecal(MakeDraw(c.points, c.mode, c.kind, c.withDecal ? &decal : nullptr));
        Calls calls = Take();
        // front() and begin() + 1 below need at least one call.
        ASSERT_FALSE(calls.empty()) << c.name;
        EXPECT_EQ(calls.front().name, "glBlendFunc") << c.name;
        EXPECT_EQ(Calls(calls.begin() + 1, calls.end()), c.expected) << c.name;
    }
    decal.textureId = 0xFFFFFFFF;
}

// The corners go bottom left, top left, top right, bottom right. Texture row 0 is the image's
// first row, so v is 0 at the top vertices (y = 1) and 1 at the bottom ones.
TEST_F(RendererTest, LayerQuadShowsTheTextureWindowFirstRowAtTheTop) {
    renderer.BeginLayers();
    Take();
    // Neither a texture bind nor a blend call is expected: DrawLayer uses the texture that is
    // already bound, and Alpha is still selected from BeginLayers.
    renderer.DrawLayer({0.0f, 0.0f}, {1.0f, 1.0f}, Rgba(1, 2, 3, 4));
    EXPECT_EQ(Take(), (Calls{
                          {"glBegin", {7}},
                          {"glColor4ub", {1, 2, 3, 4}},
                          {"glTexCoord2f", {0, 1}},
                          {"glVertex3f", {-1, -1, 0}},
                          {"glTexCoord2f", {0, 0}},
                          {"glVertex3f", {-1, 1, 0}},
                          {"glTexCoord2f", {1, 0}},
                          {"glVertex3f", {1, 1, 0}},
                          {"glTexCoord2f", {1, 1}},
                          {"glVertex3f", {1, -1, 0}},
                          {"glEnd", {}},
                      }));
    // Offset (0.25, 0.125) and scale (0.5, 0.5) select u from 0.25 to 0.75 and v from 0.125 to
    // 0.625. The vertices do not depend on the window, so only the texture coordinates are
    // compared.
    renderer.DrawLayer({0.25f, 0.125f}, {0.5f, 0.5f}, Rgba(0xFFFFFFFFu));
    Calls coords;
    for (const GlCall& call : Take())
        if (call.name == "glTexCoord2f") coords.push_back(call);
    EXPECT_EQ(coords, (Calls{{"glTexCoord2f", {0.25, 0.625}},
                             {"glTexCoord2f", {0.25, 0.125}},
                             {"glTexCoord2f", {0.75, 0.125}},
                             {"glTexCoord2f", {0.75, 0.625}}}));
}

// A decal's blend mode does not carry over to the layer drawn after it: the layer in front
// of an additive decal is still alpha-blended.
TEST_F(RendererTest, ALayerAfterADecalIsDrawnWithAlphaBlending) {
    renderer.BeginLayers();
    renderer.DrawLayer({0.0f, 0.0f}, {1.0f, 1.0f}, Rgba(0xFFFFFFFFu));
    // Leaves Add selected, so the next layer has to switch back by itself; BeginLayers is not
    // called again in between.
    renderer.RenderDecal(MakeDraw(4, BlendMode::Add, PolygonKind::Fan, nullptr));
    Take();
    renderer.DrawLayer({0.0f, 0.0f}, {1.0f, 1.0f}, Rgba(0xFFFFFFFFu));
    const Calls calls = Take();
    ASSERT_FALSE(calls.empty());
    // The switch must come before glBegin, because OpenGL does not accept a blend change between
    // glBegin and glEnd.
    EXPECT_EQ(calls.front(), (GlCall{"glBlendFunc", {kSrcAlpha, kOneMinusSrcAlpha}}));
    EXPECT_EQ(calls[1].name, "glBegin");
}

TEST_F(RendererTest, ClearSetsTheColourInUnitsAndClearsDepthSeparately) {
    renderer.ClearTarget(Rgba(0xFF000000u), true);
    EXPECT_EQ(Take(), (Calls{{"glClearColor", {0, 0, 0, 1}}, {"glClear", {0x4000}}, {"glClear", {0x0100}}}));
    // Each channel is divided by 255 in float and widened when recorded. The expected values are
    // computed the same way, as a double 0.2 would differ from the widened float 51 / 255.
    renderer.ClearTarget(Rgba(255, 51, 0, 102), false);
    EXPECT_EQ(Take(), (Calls{{"glClearColor", {1, double(51.0f / 255.0f), 0, double(102.0f / 255.0f)}},
                             {"glClear", {0x4000}}}));
}

// The two textures are made with opposite flags, so each filter and wrap setting is seen both
// ways. The size of 7 x 5 appears in no call: storage is set later, by Upload.
TEST_F(RendererTest, TexturesAreFreshBoundAndSampledAsAsked) {
    EXPECT_EQ(renderer.MakeTexture(7, 5, false, true), 1u);
    EXPECT_EQ(Take(), (Calls{
                          {"glGenTextures", {1}},
                          {"glBindTexture", {kTexture2D, 1}},
                          {"glTexParameteri", {kTexture2D, 0x2800, 0x2600}},
                          {"glTexParameteri", {kTexture2D, 0x2801, 0x2600}},
                          {"glTexParameteri", {kTexture2D, 0x2802, 0x2900}},
                          {"glTexParameteri", {kTexture2D, 0x2803, 0x2900}},
                          {"glTexEnvf", {0x2300, 0x2200, 8448}},
                      }));
    EXPECT_EQ(renderer.MakeTexture(7, 5, true, false), 2u);
    const Calls second = Take();
    // Stops before the indexing below if the list is short.
    ASSERT_EQ(second.size(), 7u);
    EXPECT_EQ(second[2], (GlCall{"glTexParameteri", {kTexture2D, 0x2801, 0x2601}}));
    EXPECT_EQ(second[3], (GlCall{"glTexParameteri", {kTexture2D, 0x2800, 0x2601}}));
    EXPECT_EQ(second[4], (GlCall{"glTexParameteri", {kTexture2D, 0x2802, 0x2901}}));
    EXPECT_EQ(second[5], (GlCall{"glTexParameteri", {kTexture2D, 0x2803, 0x2901}}));

    // Changing the filter of an existing texture binds it first, because glTexParameteri acts on
    // the bound texture. It stays bound afterwards.
    renderer.SetTextureFilter(1, true);
    EXPECT_EQ(Take(), (Calls{
                          {"glBindTexture", {kTexture2D, 1}},
                          {"glTexParameteri", {kTexture2D, 0x2801, 0x2601}},
                          {"glTexParameteri", {kTexture2D, 0x2800, 0x2601}},
                      }));

    Surface surface(3, 2);
    // No bind is expected, so the image goes to whichever texture is bound, here texture 1 from
    // the filter change above. A caller has to bind the right one before uploading.
    renderer.Upload(1, &surface);
    EXPECT_EQ(Take(), (Calls{{"glTexImage2D", {kTexture2D, 0, 0x1908, 3, 2, 0, 0x1908, 0x1401}}}));
    // The surface's own pixels are handed to OpenGL, with no copy in between.
    EXPECT_EQ(Gl().lastImage, surface.pixels.data());
}

// The id comes back in both cases, so the return value does not tell whether the texture was
// deleted.
TEST_F(RendererTest, FreeingWithoutACurrentContextDoesNothing) {
    EXPECT_EQ(renderer.FreeTexture(5), 5u);
    EXPECT_EQ(Take(), (Calls{{"glDeleteTextures", {1, 5}}}));
    Gl().contextCurrent = false;
    EXPECT_EQ(renderer.FreeTexture(6), 6u);
    EXPECT_EQ(Take(), Calls{});
}

TEST_F(RendererTest, DeviceOpensOnTheFirstWindowAndPresentsWithItsSyncSetting) {
    // The attempt reaches the backend and fails, and Present afterwards must not swap, as there is
    // no context.
    Gl().createSucceeds = false;
    EXPECT_EQ(renderer.OpenDevice({NativeWindow{nullptr, 77}}, false, true), Status::Failed);
    renderer.Present();
    EXPECT_EQ(Take(), (Calls{{"CreateGlContext", {77, 1}}}));
    // An empty window list fails before the backend is asked, so not even the creation is
    // recorded.
    EXPECT_EQ(renderer.OpenDevice({}, false, false), Status::Failed);
    EXPECT_EQ(Take(), Calls{});

    for (bool sync : {false, true}) {
        Renderer_OGL10 fresh{RecordingContextCalls()};
        Gl().createSucceeds = true;
        // Only the first window, 77, gets a context; 78 must not appear in the calls.
        ASSERT_EQ(fresh.OpenDevice({NativeWindow{nullptr, 77}, NativeWindow{nullptr, 78}}, true, sync),
                  Status::Succeeded);
        fresh.Present();
        EXPECT_EQ(fresh.CloseDevice(), Status::Succeeded);
        // A Present after closing does nothing, so the list below holds one swap.
        fresh.Present();
        EXPECT_EQ(Take(), (Calls{{"CreateGlContext", {77, sync ? 1.0 : 0.0}},
                                 {"glEnable", {kTexture2D}},
                                 {"glHint", {0x0C50, 0x1102}},
                                 {"SwapGlBuffers", {sync ? 1.0 : 0.0}},
                                 {"DeleteGlContext", {}}}));
    }
}

// Display sync changed on an open device sets the context's swap rule and the next
// Present's wait; without a device it is only remembered.
TEST_F(RendererTest, SyncChangedWhileOpenReachesTheContextAndTheNextPresent) {
    // With no device open there is no context to tell, so no call is made.
    renderer.SetSyncToDisplay(true);
    EXPECT_EQ(Take(), Calls{});
    Gl().createSucceeds = true;
    ASSERT_EQ(renderer.OpenDevice({NativeWindow{nullptr, 5}}, false, false), Status::Succeeded);
    Take();
    // The device was opened without sync, so both steps are real changes. Each one reaches the
    // context once, at the change, and the following swap carries the same value.
    for (bool sync : {true, false}) {
        renderer.SetSyncToDisplay(sync);
        renderer.Present();
        EXPECT_EQ(Take(), (Calls{{"SetGlSync", {sync ? 1.0 : 0.0}}, {"SwapGlBuffers", {sync ? 1.0 : 0.0}}}));
    }
    renderer.CloseDevice();
}

}  // namespace
}  // namespace vok::testing
