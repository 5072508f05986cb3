/*
 * Checks how a pixel surface answers reads and writes beyond its edges, and how a decal ties a
 * surface to a renderer texture. The surface tests work on pixels alone. The decal tests first
 * build an EngineProbe, which puts a recording renderer in place, then compare recorded calls and
 * the live texture count as decals are created and destroyed.
 */
#include <gtest/gtest.h>

#include "doubles.h"
#include "engine_probe.h"

namespace vok::testing {
namespace {

TEST(Surface, NewSurfaceIsOpaqueBlackAndBlank) {
    Surface s(3, 2);
    ASSERT_EQ(s.pixels.size(), 6u);
    for (const Rgba& p : s.pixels) EXPECT_EQ(p.Word(), 0xFF000000u);
    EXPECT_EQ(s.sampleMode, SampleMode::Blank);
    EXPECT_EQ(Rgba().Word(), 0xFF000000u);
    // The first argument lands in the lowest byte and the fourth, alpha, in the highest.
    EXPECT_EQ(Rgba(1, 2, 3, 4).Word(), 0x04030201u);
}

// A 4 x 3 surface whose pixel (x, y) holds the word y * 16 + x.
Surface Numbered() {
    Surface s(4, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) s.SetPixel(x, y, Rgba(uint32_t(y * 16 + x)));
    return s;
}

struct SampleCase {
    SampleMode mode;
    int32_t x, y;
    uint32_t expected;
};

TEST(Surface, GetPixelFollowsTheSampleMode) {
    // Repeat takes the remainder of the absolute value, so it mirrors about zero: on width 4, x =
    // -1 gives 1, not 3. A mode outside the enum's named ones, here 7, clamps: (-3, 1) reads (0,
    // 1), which holds 0x10.
    const SampleCase cases[] = {
        {SampleMode::Blank, -1, 0, 0}, {SampleMode::Blank, 4, 0, 0}, {SampleMode::Blank, 0, 3, 0},
        {SampleMode::Blank, 3, 2, 0x23},
        {SampleMode::Repeat, 5, 0, 1}, {SampleMode::Repeat, -1, 0, 1}, {SampleMode::Repeat, -3, 0, 3},
        {SampleMode::Repeat, -4, 0, 0}, {SampleMode::Repeat, -5, 0, 1}, {SampleMode::Repeat, 0, -4, 0x10},
        {SampleMode::ClampToEdge, -3, -3, 0}, {SampleMode::ClampToEdge, 14, 13, 0x23},
        {SampleMode(7), -3, 1, 0x10},
    };
    Surface s = Numbered();
    for (const SampleCase& c : cases) {
        s.sampleMode = c.mode;
        EXPECT_EQ(s.GetPixel(c.x, c.y).Word(), c.expected) << "mode " << int(c.mode) << " at " << c.x << "," << c.y;
    }
}

TEST(Surface, EmptySurfaceSamplesWithoutReadingOutside) {
    Surface s(0, 0);
    for (SampleMode mode : {SampleMode::Blank, SampleMode::Repeat, SampleMode::ClampToEdge}) {
        s.sampleMode = mode;
        // A zero width or height leaves Repeat nothing to divide by and clamping no edge to land
        // on, so 0 must come back in each mode.
        EXPECT_EQ(s.GetPixel(0, 0).Word(), 0u);
    }
}

TEST(Surface, SetPixelRefusesEveryPositionOutside) {
    Surface s = Numbered();
    const Surface before = s;
    for (auto [x, y] : {std::pair{-1, 0}, {4, 0}, {0, -1}, {0, 3}, {INT32_MIN, INT32_MAX}}) {
        EXPECT_FALSE(s.SetPixel(x, y, Rgba(0xFFu)));
    }
    EXPECT_EQ(s.pixels.size(), before.pixels.size());
    // In a row-by-row layout (4, 0) would be index 4, the first pixel of the next row, so a stray
    // write could hide anywhere but in the size.
    for (std::size_t i = 0; i < s.pixels.size(); ++i) EXPECT_EQ(s.pixels[i], before.pixels[i]);
    EXPECT_TRUE(s.SetPixel(3, 2, Rgba(0xABCDEFu)));
    EXPECT_EQ(s.pixels.back().Word(), 0xABCDEFu);
}

TEST(Decal, TakesANearestClampedTextureAndUploadsOnce) {
    EngineProbe engine;  // installs the recording renderer
    Renderer().Clear();
    Surface sheet(128, 48);
    {
        Decal decal(&sheet);
        EXPECT_EQ(decal.uvScale.x, 0.0078125f);
        EXPECT_EQ(decal.uvScale.y, 1.0f / 48.0f);
        EXPECT_EQ(Renderer().Ops(), (std::vector<std::string>{"MakeTexture", "UseTexture", "Upload"}));
        EXPECT_EQ(Renderer().calls[0].args, (std::vector<double>{128, 48, 0, 1, double(decal.textureId)}));
    }
    EXPECT_EQ(Renderer().Ops().back(), "FreeTexture");
    EXPECT_EQ(Renderer().LiveTextureCount(), 0u);
}

TEST(Decal, OverNullSurfaceHasNoTextureAndMakesNoCalls) {
    EngineProbe engine;
    Renderer().Clear();
    {
        Decal decal(nullptr);
        EXPECT_EQ(decal.textureId, 0xFFFFFFFFu);
        EXPECT_EQ(decal.uvScale, (Float2{1.0f, 1.0f}));
        // Refresh and the destructor must both make no renderer call, hence the check after the
        // scope closes.
        decal.Refresh();
    }
    EXPECT_TRUE(Renderer().calls.empty());
}

TEST(SurfaceAndDecal, CreateReplacesBothAndFreesTheOldTexture) {
    EngineProbe engine;
    SurfaceAndDecal pair;
    pair.Create(2, 2);
    // Copied now, because the second Create replaces the decal that holds it.
    const uint32_t first = pair.decal->textureId;
    pair.Create(3, 1);
    EXPECT_EQ(pair.surface->width, 3);
    EXPECT_EQ(pair.decal->surface, pair.surface.get());
    EXPECT_EQ(Renderer().LiveTextureCount(), 1u);
    EXPECT_NE(Renderer().TextureImage(pair.decal->textureId), nullptr);
    EXPECT_NE(pair.decal->textureId, first);

    SurfaceAndDecal moved = std::move(pair);
    // The moved-from pair is read on purpose: its pointers must be empty, leaving one owner to
    // free the texture.
    EXPECT_FALSE(pair.surface);
    EXPECT_FALSE(pair.decal);
    EXPECT_TRUE(moved.decal);
}

}  // namespace
}  // namespace vok::testing
