// DrawSurface and DrawPartialSurface: flips, scales, regions and target edges, and the
// pixel modes applied to each sprite pixel.
#include <gtest/gtest.h>

#include <memory>

#include "engine_draw_support.h"

namespace vok::testing {
namespace {

// Draws sprites whose pixels are letters onto a white target and reads the target back as letters,
// so flips, scales and clipping can be checked as text pictures. Letters builds the sprite, a
// drawing call runs on an EngineProbe, and AsLetters turns white into '.' and other colours into
// their letter or '?'. Blended colours have no letter, so the pixel mode test compares colours
// instead, and a random test compares the direct path with PlotPixel. The last test swaps the
// global imageLoaderInstance for a FakeLoader to check LoadSurface, and resets it at the end.
Rows Drawn(int32_t w, int32_t h, const std::function<void(Kestrum&)>& draw) {
    EngineProbe engine;
    Surface target(w, h);
    for (Rgba& p : target.pixels) p = Rgba(255, 255, 255);
    engine.UseTarget(target);
    draw(engine);
    return AsLetters(target);
}

// Six different letters in a shape that is not square, so a wrong flip or swapped width and height
// shows in the picture.
const Rows kSprite{"ABC", "DEF"};

TEST(DrawSurface, EachFlip) {
    const Surface sprite = Letters(kSprite);
    const std::pair<Flip, Rows> cases[] = {
        {Flip::None, {".....", ".ABC.", ".DEF.", "....."}},
        {Flip::Horizontal, {".....", ".CBA.", ".FED.", "....."}},
        {Flip::Vertical, {".....", ".DEF.", ".ABC.", "....."}},
        {Flip::Both, {".....", ".FED.", ".CBA.", "....."}},
    };
    for (const auto& c : cases) {
        const Flip flip = c.first;
        EXPECT_EQ(Drawn(5, 4, [&](Kestrum& k) { k.DrawSurface(1, 1, sprite, 1, flip); }), c.second) << int(flip);
    }
}

TEST(DrawSurface, ScalesOneToThreeWithEachFlip) {
    const Surface sprite = Letters(kSprite);
    EXPECT_EQ(Drawn(8, 6, [&](Kestrum& k) { k.DrawSurface(1, 1, sprite, 2, Flip::Horizontal); }),
              (Rows{"........", ".CCBBAA.", ".CCBBAA.", ".FFEEDD.", ".FFEEDD.", "........"}));
    EXPECT_EQ(Drawn(9, 6, [&](Kestrum& k) { k.DrawSurface(0, 0, sprite, 3, Flip::Vertical); }),
              (Rows{"DDDEEEFFF", "DDDEEEFFF", "DDDEEEFFF", "AAABBBCCC", "AAABBBCCC", "AAABBBCCC"}));
    // Every scale and flip: each drawn pixel is the scale-1 picture's pixel at (x / s, y / s).
    for (int32_t scale = 1; scale <= 3; ++scale) {
        for (Flip flip : {Flip::None, Flip::Horizontal, Flip::Vertical, Flip::Both}) {
            // The scale-1 picture already holds the flip, so the scaled one needs only a division.
            // At scale 2, pixel (5, 3) must equal one[1][2], which is 'F' without a flip. Scale 3
            // fills the 9 x 6 target exactly; smaller scales must leave the rest white.
            const Rows one = Drawn(3, 2, [&](Kestrum& k) { k.DrawSurface(0, 0, sprite, 1, flip); });
            const Rows scaled = Drawn(9, 6, [&](Kestrum& k) { k.DrawSurface(0, 0, sprite, scale, flip); });
            for (int32_t y = 0; y < 6; ++y)
                for (int32_t x = 0; x < 9; ++x) {
                    const bool covered = x < 3 * scale && y < 2 * scale;
                    EXPECT_EQ(scaled[y][x], covered ? one[y / scale][x / scale] : '.')
                        << "scale " << scale << " flip " << int(flip) << " at " << x << "," << y;
                }
        }
    }
}

TEST(DrawPartialSurface, RegionsAtTheTargetsAndTheSheetsEdges) {
    const Surface sheet = Letters({"ABCD", "EFGH", "IJKL", "MNOP"});
    struct Case {
        int32_t x, y, sx, sy, w, h, scale;
        Flip flip;
        Rows picture;
    } cases[] = {
        {1, 0, 1, 1, 2, 3, 1, Flip::None, {".FG.", ".JK.", ".NO."}},
        {-1, -1, 1, 1, 2, 3, 1, Flip::None, {"K...", "O...", "...."}},
        {3, 2, 1, 1, 2, 3, 1, Flip::None, {"....", "....", "...F"}},
        {2, 1, 0, 0, 4, 4, 1, Flip::Both, {"....", "..PO", "..LK"}},
        {-3, 1, 0, 2, 3, 1, 2, Flip::Horizontal, {"....", "JII.", "JII."}},
        // Partly off the sheet: the cells off it draw nothing, also when mirrored.
        {0, 0, -1, 2, 3, 3, 1, Flip::None, {".IJ", ".MN", "..."}},
        {0, 0, -1, 2, 3, 3, 1, Flip::Horizontal, {"JI.", "NM.", "..."}},
        {0, 0, 3, 3, 5, 5, 1, Flip::Both, {".....", ".....", ".....", ".....", "....P"}},
        {0, 0, 4, 0, 2, 2, 1, Flip::None, {"....", "....", "....", "...."}},
    };
    for (const Case& c : cases) {
        const int32_t w = int32_t(c.picture[0].size()), h = int32_t(c.picture.size());
        EXPECT_EQ(Drawn(w, h,
                        [&](Kestrum& k) { k.DrawPartialSurface(c.x, c.y, sheet, c.sx, c.sy, c.w, c.h, c.scale, c.flip); }),
                  c.picture)
            << c.x << "," << c.y << " from " << c.sx << "," << c.sy << " " << c.w << " x " << c.h;
    }
}

TEST(DrawSurface, BadArgumentsDrawWhatLiesOnTheTargetOrNothing) {
    const Surface sprite = Letters(kSprite);
    const Rows blank(3, "....");
    Surface empty, hollow(4, 4);
    hollow.pixels.resize(3);  // claims 16 pixels, holds 3
    // The extreme cases must not overflow: at scale INT32_MAX the sprite is 3 * 2147483647 =
    // 6442450941 pixels wide, more than int32_t holds. Nor may the work grow with the size asked
    // for instead of the part on the 4 x 3 target.
    const std::pair<std::function<void(Kestrum&)>, Rows> cases[] = {
        {[&](Kestrum& k) { k.DrawSurface(0, 0, sprite, 0); }, blank},
        {[&](Kestrum& k) { k.DrawSurface(0, 0, sprite, INT32_MIN); }, blank},
        {[&](Kestrum& k) { k.DrawSurface(0, 0, empty); }, blank},
        {[&](Kestrum& k) { k.DrawSurface(0, 0, hollow); }, blank},
        {[&](Kestrum& k) { k.DrawPartialSurface(0, 0, sprite, 0, 0, 0, 2); }, blank},
        {[&](Kestrum& k) { k.DrawPartialSurface(0, 0, sprite, 0, 0, 3, INT32_MIN); }, blank},
        {[&](Kestrum& k) { k.DrawSurface(INT32_MAX, INT32_MAX, sprite, INT32_MAX); }, blank},
        // Cell (1, 1) starts at -2^31 + 2^31 - 1 = -1 on both axes.
        {[&](Kestrum& k) { k.DrawSurface(INT32_MIN, INT32_MIN, sprite, INT32_MAX); }, Rows(3, "EEEE")},
        // One pixel of the sprite covers the whole target.
        {[&](Kestrum& k) { k.DrawSurface(-5, -5, sprite, INT32_MAX); }, Rows(3, "AAAA")},
        {[&](Kestrum& k) { k.DrawPartialSurface(INT32_MIN, 0, sprite, INT32_MIN, 0, INT32_MAX, 1, 1); }, blank},
        {[&](Kestrum& k) { k.DrawPartialSurface(0, 0, sprite, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX); }, blank},
        // Sheet column 0 is region cell 5, at x = 2; mirrored, the region's row 0 is sheet row 0.
        {[&](Kestrum& k) { k.DrawPartialSurface(-3, 1, sprite, -5, -1, INT32_MAX, 2, 1, Flip::Vertical); },
         {"....", "..AB", "...."}},
    };
    for (const auto& [draw, picture] : cases) EXPECT_EQ(Drawn(4, 3, draw), picture);
}

TEST(DrawSurface, PixelModesApplyToEachSpritePixel) {
    // A: opaque, b: alpha 128, '.': transparent black.
    const Surface sprite = Letters({"Ab."});
    struct Case {
        PixelMode mode;
        // What each mode leaves of the three sprite pixels. Overwrite stores even the transparent
        // black one, OpaqueOnly keeps the target under alpha 128 as well as under alpha 0, and
        // AlphaBlend mixes by alpha.
        Rgba left, middle, right;
    } cases[] = {
        {PixelMode::Overwrite, Rgba('A', 0, 0), Rgba('b', 0, 0, 128), Rgba(0u)},
        {PixelMode::OpaqueOnly, Rgba('A', 0, 0), Rgba(200, 100, 50), Rgba(200, 100, 50)},
        // 128 / 255 of 'b' (98) over (200, 100, 50): 148.8, 49.8, 24.9, truncated.
        {PixelMode::AlphaBlend, Rgba('A', 0, 0), Rgba(148, 49, 24), Rgba(200, 100, 50)},
    };
    for (const Case& c : cases) {
        // The blend factor stays at the engine's default, and the expected blend relies on that
        // default not weakening the sprite's alpha.
        EngineProbe engine;
        Surface target(3, 1);
        for (Rgba& p : target.pixels) p = Rgba(200, 100, 50);
        engine.UseTarget(target);
        engine.SetPixelMode(c.mode);
        engine.DrawSurface(0, 0, sprite);
        EXPECT_EQ(target.pixels, (std::vector<Rgba>{c.left, c.middle, c.right})) << int(c.mode);
    }
}

TEST(DrawSurface, ATargetDrawnOntoItselfIsReadAsItWas) {
    for (bool direct : {true, false}) {
        DirectEngine plain;
        ForwardingEngine forwarding;
        // The cast gives both branches a common type; the two engine structs do not convert to
        // each other.
        Kestrum& engine = direct ? static_cast<Kestrum&>(plain) : forwarding;
        Surface target = Letters({"ABCD", "EFGH"});
        const Surface before = target;
        plain.UseTarget(target);
        forwarding.UseTarget(target);
        // Reading in place, from left to right, would go wrong: x = 1 takes D from column 3 and x
        // = 2 takes C from column 2, but x = 3 needs the B of column 1, which is D by then. The
        // row would end as "ADCD" instead of "ADCB".
        engine.DrawPartialSurface(1, 0, target, 0, 0, 4, 2, 1, Flip::Horizontal);
        // The reference reads from one copy and draws on another, so its source cannot change
        // under it. It starts from the old pixels because column 0 is not drawn over.
        Surface expected = before;
        DirectEngine reference;
        reference.UseTarget(expected);
        reference.DrawPartialSurface(1, 0, before, 0, 0, 4, 2, 1, Flip::Horizontal);
        EXPECT_EQ(target.pixels, expected.pixels) << (direct ? "direct" : "through PlotPixel");
        EXPECT_EQ(AsLetters(target), (Rows{"ADCB", "EHGF"}));
    }
}

TEST(Sprites, SamePixelsOnTheDirectPath) {
    Surface sheet(13, 9);
    Lcg colours(99);
    // Colour gives alphas from 0 to 255, so the pixel modes treat the sheet's pixels differently.
    for (Rgba& p : sheet.pixels) p = colours.Colour();
    ExpectSamePixelsBothWays(200, [&](Kestrum& k, int n) {
        Lcg r(n);
        // Scale 0 is included and draws nothing.
        const int32_t x = r.Next(-40, 45), y = r.Next(-40, 35), scale = r.Next(0, 4);
        const Flip flip = Flip(r.Next(0, 3));
        // The regions may start off the 13 x 9 sheet on any side, reach past it, or have a size of
        // 0 or -1.
        if (n % 3 == 0) k.DrawSurface(x, y, sheet, scale, flip);
        else k.DrawPartialSurface(x, y, sheet, r.Next(-4, 14), r.Next(-4, 10), r.Next(-1, 15), r.Next(-1, 11), scale, flip);
    });
}

// Stands in for the build's image loader: answers with a 2 x 1 image or a failure.
class FakeLoader : public ImageLoader {
public:
    Status ReadImage(Surface& surface, const std::string& path, AssetArchive* archive) override {
        paths.push_back(path);
        archives += archive != nullptr;
        // Emptied before the path is looked at, so a failed load leaves no pixels of an earlier
        // image.
        surface = Surface();
        if (path != "sheet.png") return path == "damaged.png" ? Status::Failed : Status::NotFound;
        surface = Surface(2, 1);
        surface.pixels = {Rgba(1, 2, 3), Rgba(4, 5, 6, 7)};
        return Status::Succeeded;
    }
    Status ReadImageFromMemory(Surface&, const uint8_t*, std::size_t) override { return Status::Failed; }
    std::vector<std::string> paths;
    int archives = 0;
};

TEST(LoadSurface, ReadsTheFileWithTheBuildsImageLoader) {
    EngineProbe engine;
    imageLoaderInstance.reset();  // as before any engine exists
    Surface out(3, 3);
    // With no loader set there is no ReadImage to empty the surface, so LoadSurface has to do it.
    // The 3 x 3 start makes that visible.
    EXPECT_EQ(LoadSurface("sheet.png", out), Status::Failed);
    EXPECT_EQ(out.width, 0);
    EXPECT_EQ(out.height, 0);
    EXPECT_TRUE(out.pixels.empty());

    auto loader = std::make_unique<FakeLoader>();
    // Taken before the move: the object stays where it is when its unique_ptr changes hands, so
    // the reference holds until imageLoaderInstance is reset.
    FakeLoader& fake = *loader;
    imageLoaderInstance = std::move(loader);
    EXPECT_EQ(LoadSurface("sheet.png", out), Status::Succeeded);
    EXPECT_EQ(out.width, 2);
    EXPECT_EQ(out.pixels, (std::vector<Rgba>{Rgba(1, 2, 3), Rgba(4, 5, 6, 7)}));
    EXPECT_EQ(LoadSurface("damaged.png", out), Status::Failed);
    EXPECT_EQ(out.width, 0);
    EXPECT_EQ(LoadSurface("missing.png", out), Status::NotFound);
    // One "sheet.png" only, as the first load ran before this loader existed.
    EXPECT_EQ(fake.paths, (std::vector<std::string>{"sheet.png", "damaged.png", "missing.png"}));
    EXPECT_EQ(fake.archives, 0);
    // The loader is global, so it is removed to keep later tests from reading through the fake.
    imageLoaderInstance.reset();
}

}  // namespace
}  // namespace vok::testing
