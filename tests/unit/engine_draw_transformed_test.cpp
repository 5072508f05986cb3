// DrawSurfaceTransformed and DrawPartialSurfaceTransformed: exact quarter turns and flips,
// agreement with DrawPartialSurface under every pixel mode, the tint's rounding, sampling
// at any angle, and arguments that draw nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <utility>

#include "engine_draw_support.h"

namespace vok::testing {
namespace {

constexpr float kPi = 3.14159265358979f;
const Rgba kWhite(255, 255, 255);

Surface White(int32_t w, int32_t h) {
    Surface s(w, h);
    for (Rgba& p : s.pixels) p = kWhite;
    return s;
}

// `draw` on a white w x h target of an engine with its own PlotPixel.
Surface DrawnOn(int32_t w, int32_t h, const std::function<void(Kestrum&)>& draw) {
    DirectEngine engine;
    Surface target = White(w, h);
    engine.UseTarget(target);
    draw(engine);
    return target;
}

// The expected picture built forwards: each sprite pixel becomes |sx| x |sy| cells about
// the origin, each cell is turned clockwise a quarter at a time about the origin, and lands
// at the position. Scale, origin and position are whole numbers.
Rows TurnedByIndex(const Surface& sprite, int quarters, Int2 scale, Int2 origin, Int2 position, int32_t w, int32_t h) {
    Surface picture = White(w, h);
    for (int32_t j = 0; j < sprite.height; ++j)
        for (int32_t i = 0; i < sprite.width; ++i)
            for (int32_t k = 0; k < std::abs(scale.x); ++k)
                for (int32_t l = 0; l < std::abs(scale.y); ++l) {
                    // The cell's top-left corner, relative to the origin, scaled (mirrored when negative).
                    int32_t x = std::min((i - origin.x) * scale.x, (i + 1 - origin.x) * scale.x) + k;
                    int32_t y = std::min((j - origin.y) * scale.y, (j + 1 - origin.y) * scale.y) + l;
                    // A quarter turn clockwise takes (X, Y) to (-Y, X), the cell [x, x+1) x [y, y+1)
                    // to the one whose corner is (-y - 1, x).
                    for (int q = 0; q < quarters; ++q) {
                        const int32_t turned = -y - 1;
                        y = x;
                        x = turned;
                    }
                    picture.SetPixel(position.x + x, position.y + y, sprite.GetPixel(i, j));
                }
    return AsLetters(picture);
}

TEST(DrawSurfaceTransformed, QuarterTurnsAtWholeScalesAreTheSpritesExactTurnsAndFlips) {
    const Surface sprite = Letters({"ABC", "DEF"});
    const std::pair<float, int> turns[] = {{0.0f, 0},        {kPi / 2, 1},  {kPi, 2},
                                           {3 * kPi / 2, 3}, {-kPi / 2, 3}, {2 * kPi, 0}};
    const Int2 scales[] = {{1, 1}, {2, 2}, {-1, 1}, {1, -1}, {-2, -1}, {3, 2}};
    const Int2 origin{1, 1}, position{7, 6};
    for (const auto& turn : turns)
        for (const Int2 scale : scales) {
            const float angle = turn.first;
            const int quarters = turn.second;
            const Rows drawn = AsLetters(DrawnOn(16, 14, [&](Kestrum& k) {
                k.DrawSurfaceTransformed(sprite, {7.0f, 6.0f}, angle, {float(scale.x), float(scale.y)}, {1.0f, 1.0f});
            }));
            EXPECT_EQ(drawn, TurnedByIndex(sprite, quarters, scale, origin, position, 16, 14))
                << "angle " << angle << ", scale " << scale.x << " x " << scale.y;
        }
    // Far from the position, a quarter turn still samples exactly: the cosine of float pi / 2
    // (-4.4e-8), times the 2e7 pixels to the position, would move every sample a column.
    const Surface nine = Letters({"ABC", "DEF", "GHI"});
    EXPECT_EQ(AsLetters(DrawnOn(8, 3, [&](Kestrum& k) {
                  k.DrawSurfaceTransformed(nine, {2e7f, 0.0f}, kPi / 2, {1.0f, 8e6f}, {0.0f, 0.0f});
              })),
              (Rows{"GGGGGGGG", "HHHHHHHH", "IIIIIIII"}));
    // Unturned at scale 1, the sprite lands where DrawSurface puts it: position - origin.
    const auto unturned = [&](Kestrum& k) { k.DrawSurfaceTransformed(sprite, {3, 2}, 0, {1, 1}, {1, 1}); };
    EXPECT_EQ(AsLetters(DrawnOn(6, 4, unturned)), (Rows{"......", "..ABC.", "..DEF.", "......"}));
}

TEST(DrawPartialSurfaceTransformed, MatchesDrawPartialSurfaceUnderEveryPixelMode) {
    Surface sheet(7, 5);
    Lcg colours(7);
    for (Rgba& p : sheet.pixels) p = colours.Colour();
    const PixelMode modes[] = {PixelMode::Overwrite, PixelMode::OpaqueOnly, PixelMode::AlphaBlend,
                               PixelMode::UserFunction};
    const auto blend = [](int32_t x, int32_t y, Rgba source, Rgba below) {
        return Rgba(uint8_t(source.r ^ below.g), uint8_t(x * 3 + y), uint8_t(source.b + below.b), source.a);
    };
    for (PixelMode mode : modes)
        for (int n = 0; n < 150; ++n) {
            Lcg r{uint32_t(n)};
            const int32_t x = r.Next(-12, 20), y = r.Next(-12, 16);
            const Int2 at{r.Next(-3, 8), r.Next(-3, 6)}, size{r.Next(-1, 9), r.Next(-1, 7)};
            const int32_t scale = r.Next(1, 3);
            const Flip flip = Flip(r.Next(0, 3));
            const bool flipX = (int32_t(flip) & 1) != 0, flipY = (int32_t(flip) & 2) != 0;
            // Mirrored about its origin, the region lies left of (above) the position.
            const Float2 position{float(x + (flipX ? size.x * scale : 0)), float(y + (flipY ? size.y * scale : 0))};
            const Float2 scales{float(flipX ? -scale : scale), float(flipY ? -scale : scale)};
            const auto set = [&](Kestrum& k) {
                k.SetPixelMode(mode);
                k.SetPixelBlendFactor(0.75f);
                k.SetPixelFunction(blend);
            };
            Surface below(19, 15);
            for (Rgba& p : below.pixels) p = colours.Colour();
            Surface expected = below, drawn = below;
            DirectEngine a, b;
            a.UseTarget(expected);
            b.UseTarget(drawn);
            set(a);
            set(b);
            a.DrawPartialSurface(x, y, sheet, at.x, at.y, size.x, size.y, scale, flip);
            b.DrawPartialSurfaceTransformed(sheet, at, size, position, 0.0f, scales, {0.0f, 0.0f});
            ASSERT_TRUE(drawn.pixels == expected.pixels) << "mode " << int(mode) << ", case " << n;
        }
}

TEST(DrawSurfaceTransformed, TintMultipliesEachChannelRoundedToNearestBeforeThePixelMode) {
    // c, t and c * t / 255 rounded to nearest; the second channel's tint is white.
    const uint8_t cases[][3] = {{255, 255, 255}, {0, 255, 0},   {200, 255, 200}, {255, 0, 0},   {128, 128, 64},
                                {1, 128, 1},     {1, 127, 0},   {100, 200, 78},  {254, 254, 253}, {3, 85, 1}};
    for (const auto& [c, t, out] : cases) {
        Surface one(1, 1);
        one.pixels[0] = Rgba(c, c, c, c);
        const Rgba tint(t, 255, 0, t);
        const auto draw = [&](Kestrum& k) { k.DrawSurfaceTransformed(one, {0, 0}, 0, {1, 1}, {0, 0}, tint); };
        const Surface drawn = DrawnOn(1, 1, draw);
        EXPECT_EQ(drawn.pixels[0], Rgba(out, c, 0, out)) << int(c) << " x " << int(t);
    }

    // White leaves every value of every channel as it is.
    Surface all(16, 16);
    for (std::size_t i = 0; i < all.pixels.size(); ++i)
        all.pixels[i] = Rgba(uint8_t(i), uint8_t(255 - i), uint8_t(i * 7), uint8_t(i * 13));
    for (const Rgba tint : {Rgba(255, 255, 255, 255), Rgba(0xFFFFFFFFu)}) {
        EXPECT_TRUE(DrawnOn(16, 16, [&](Kestrum& k) { k.DrawSurfaceTransformed(all, {0, 0}, 0, {1, 1}, {0, 0}, tint); })
                        .pixels == all.pixels);
    }

    // The tinted alpha is what the pixel mode sees: half-transparent over black, or skipped.
    Surface red(1, 1);
    red.pixels[0] = Rgba(200, 100, 0);
    const std::pair<PixelMode, Rgba> modes[] = {{PixelMode::AlphaBlend, Rgba(100, 50, 0)},
                                                {PixelMode::OpaqueOnly, Rgba(0, 0, 0)}};
    for (const auto& [mode, result] : modes) {
        DirectEngine engine;
        Surface target(1, 1);
        engine.UseTarget(target);
        engine.SetPixelMode(mode);
        engine.DrawSurfaceTransformed(red, {0, 0}, 0, {1, 1}, {0, 0}, Rgba(255, 255, 255, 128));
        EXPECT_EQ(target.pixels[0], result) << int(mode);
    }
}

// At any angle: every pixel whose centre maps strictly inside the sprite is drawn with the
// sprite pixel it falls in (no holes), and every pixel drawn lies inside the turned
// rectangle, so within its bounding box.
TEST(DrawSurfaceTransformed, AtAnyAngleDrawsThePixelsWhoseCentresFallInside) {
    const Surface sprite = Letters({"ABCDE", "FGHIJ", "KLMNO"});
    const float degree = kPi / 180.0f;
    struct Case {
        float angle;
        Float2 scale, origin, position;
    } cases[] = {
        {30 * degree, {2.5f, 1.5f}, {2.5f, 1.0f}, {20.3f, 17.7f}},
        {30 * degree, {3.0f, 3.0f}, {0.0f, 0.0f}, {12.0f, 10.0f}},
        {-75 * degree, {-1.75f, 3.0f}, {0.0f, 3.0f}, {18.0f, 16.5f}},
        {200 * degree, {3.0f, -2.25f}, {4.2f, 0.7f}, {21.6f, 19.1f}},
        {30 * degree, {12.0f, 12.0f}, {2.5f, 1.5f}, {5.0f, 30.0f}},  // past the target's edges
    };
    constexpr double eps = 1e-4;
    for (const Case& k : cases) {
        const Surface target = DrawnOn(40, 36, [&](Kestrum& e) {
            e.DrawSurfaceTransformed(sprite, k.position, k.angle, k.scale, k.origin);
        });
        const double c = std::cos(double(k.angle)), s = std::sin(double(k.angle));
        // The turned rectangle's bounding box, from its corners mapped forwards.
        double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
        for (const double u : {0.0, 5.0})
            for (const double v : {0.0, 3.0}) {
                const double sx = k.scale.x * (u - k.origin.x), sy = k.scale.y * (v - k.origin.y);
                const double x = k.position.x + c * sx - s * sy, y = k.position.y + s * sx + c * sy;
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        int written = 0;
        for (int32_t y = 0; y < 36; ++y)
            for (int32_t x = 0; x < 40; ++x) {
                const double dx = x + 0.5 - k.position.x, dy = y + 0.5 - k.position.y;
                const double u = k.origin.x + (c * dx + s * dy) / k.scale.x;
                const double v = k.origin.y + (c * dy - s * dx) / k.scale.y;
                const bool inside = u > eps && u < 5 - eps && v > eps && v < 3 - eps;
                const bool outside = u < -eps || u > 5 + eps || v < -eps || v > 3 + eps;
                const Rgba p = target.GetPixel(x, y);
                const bool drawn = p != kWhite;
                written += drawn;
                if (inside) {
                    EXPECT_TRUE(drawn) << "hole at " << x << "," << y << ", angle " << k.angle;
                    const bool nearEdge = std::fabs(u - std::round(u)) < eps || std::fabs(v - std::round(v)) < eps;
                    if (drawn && !nearEdge) {
                        EXPECT_EQ(p, sprite.GetPixel(int32_t(u), int32_t(v))) << x << "," << y;
                    }
                }
                if (drawn) {
                    EXPECT_FALSE(outside) << "drawn outside at " << x << "," << y << ", angle " << k.angle;
                    EXPECT_TRUE(x + 0.5 > left - eps && x + 0.5 < right + eps && y + 0.5 > top - eps &&
                                y + 0.5 < bottom + eps)
                        << "outside the bounding box at " << x << "," << y;
                }
            }
        EXPECT_GT(written, 0) << "angle " << k.angle;
    }
}

TEST(DrawSurfaceTransformed, ArgumentsThatAreNotFiniteOrAZeroScaleDrawNothing) {
    const Surface sprite = Letters({"ABC", "DEF"});
    Surface empty, hollow(3, 2);
    hollow.pixels.resize(2);  // claims 6 pixels, holds 2
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const Float2 at{2, 2}, one{1, 1}, zero{0, 0};
    const std::function<void(Kestrum&)> cases[] = {
        [&](Kestrum& k) { k.DrawSurfaceTransformed(sprite, at, 0, {0, 1}, zero); },
        [&](Kestrum& k) { k.DrawSurfaceTransformed(sprite, at, 0.5f, {1, -0.0f}, zero); },
        [&](Kestrum& k) { k.DrawSurfaceTransformed(sprite, at, 0, {nan, 1}, zero); },
        [&](Kestrum& k) { k.DrawSurfaceTransformed(sprite, at, 0, {1, inf}, zero); },
        [&](Kestrum& k) { k.DrawSurfaceTransformed(sprite, at, nan, one, zero); },
        [&](Kestrum& k) { k.DrawSurfaceTransformed(sprite, at, -inf, one, zero); },
        [&](Kestrum& k) { k.DrawSurfaceTransformed(sprite, {nan, 0}, 0, one, zero); },
        [&](Kestrum& k) { k.DrawSurfaceTransformed(sprite, {0, inf}, 0, one, zero); },
        [&](Kestrum& k) { k.DrawSurfaceTransformed(sprite, at, 0, one, {inf, 0}); },
        [&](Kestrum& k) { k.DrawSurfaceTransformed(sprite, {3e38f, -3e38f}, 1, one, zero); },
        [&](Kestrum& k) { k.DrawSurfaceTransformed(empty, at, 0, one, zero); },
        [&](Kestrum& k) { k.DrawSurfaceTransformed(hollow, at, 0, one, zero); },
        [&](Kestrum& k) { k.DrawPartialSurfaceTransformed(sprite, {0, 0}, {0, 2}, at, 0, one, zero); },
        [&](Kestrum& k) { k.DrawPartialSurfaceTransformed(sprite, {3, 0}, {2, 2}, at, 0, one, zero); },
        [&](Kestrum& k) { k.DrawPartialSurfaceTransformed(sprite, {INT32_MIN, 0}, {INT32_MAX, 2}, at, 0, one, zero); },
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_TRUE(PlotsOf(6, 5, cases[i]).empty()) << "case " << i;
}

TEST(DrawSurfaceTransformed, HugeScalesVisitOnlyTheTargetsPixels) {
    const Surface sprite = Letters({"ABC", "DEF"});
    // One sprite pixel covers the whole target; each target pixel is plotted once.
    const auto huge = [&](Kestrum& k) { k.DrawSurfaceTransformed(sprite, {3, 2}, 0.3f, {1e30f, 1e30f}, {1.5f, 0.5f}); };
    EXPECT_EQ(Picture(6, 5, huge), Rows(5, "######"));
    EXPECT_EQ(AsLetters(DrawnOn(6, 5, [&](Kestrum& k) {
                  k.DrawSurfaceTransformed(sprite, {3, 2}, 0.3f, {-3e38f, 3e38f}, {1.5f, 0.5f});
              })),
              Rows(5, "BBBBBB"));
    // Angles far past one turn, and a region far larger than its sheet.
    const auto spun = [&](Kestrum& k) { k.DrawSurfaceTransformed(sprite, {3, 2}, 1e30f, {5e6f, 1e-3f}, {1, 1}); };
    EXPECT_LE(PlotsOf(6, 5, spun).size(), 30u);
    EXPECT_EQ(Picture(6, 5, [&](Kestrum& k) {
                  k.DrawPartialSurfaceTransformed(sprite, {-1000, -1000}, {INT32_MAX, INT32_MAX}, {0, 0}, 0, {2, 2},
                                                  {1000, 1000});
              }),
              (Rows{"######", "######", "######", "######", "......"}));
}

TEST(DrawSurfaceTransformed, ATargetDrawnOntoItselfIsReadAsItWas) {
    for (bool direct : {true, false}) {
        DirectEngine plain;
        ForwardingEngine forwarding;
        Kestrum& engine = direct ? static_cast<Kestrum&>(plain) : forwarding;
        Surface target = Letters({"ABCD", "EFGH", "IJKL"});
        plain.UseTarget(target);
        forwarding.UseTarget(target);
        engine.DrawSurfaceTransformed(target, {4, 3}, kPi, {1, 1}, {0, 0});
        EXPECT_EQ(AsLetters(target), (Rows{"LKJI", "HGFE", "DCBA"})) << (direct ? "direct" : "through PlotPixel");
    }
}

TEST(DrawSurfaceTransformed, SamePixelsOnTheDirectPath) {
    Surface sheet(9, 7);
    Lcg colours(3);
    for (Rgba& p : sheet.pixels) p = colours.Colour();
    ExpectSamePixelsBothWays(150, [&](Kestrum& k, int n) {
        Lcg r{uint32_t(n)};
        const Float2 position{float(r.Next(-200, 600)) / 16.0f, float(r.Next(-200, 500)) / 16.0f};
        const float angle = float(r.Next(-700, 700)) / 100.0f;
        const Float2 scale{float(r.Next(-40, 40)) / 10.0f, float(r.Next(-40, 40)) / 10.0f};
        const Float2 origin{float(r.Next(-20, 100)) / 10.0f, float(r.Next(-20, 80)) / 10.0f};
        const Rgba tint = n % 2 ? Rgba(255, 255, 255, 255) : r.Colour();
        k.DrawPartialSurfaceTransformed(sheet, {r.Next(-2, 5), r.Next(-2, 4)}, {r.Next(0, 9), r.Next(0, 7)}, position,
                                        angle, scale, origin, tint);
    });
}

}  // namespace
}  // namespace vok::testing
