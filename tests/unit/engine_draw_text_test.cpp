// DrawString and TextSize: the built-in font drawn into the target.
#include <gtest/gtest.h>

#include "engine_draw_support.h"

namespace vok::testing {
namespace {

using Rows = std::vector<std::string>;

// Draws white text with its top-left corner at (x, y) and returns one string per target row, with
// '#' for a drawn pixel and '.' for the rest. Text beyond the w x h target is cut off.
Rows StringPicture(int32_t w, int32_t h, int32_t x, int32_t y, const std::string& text, int32_t scale) {
    return Picture(w, h, [&](Kestrum& k) { k.DrawString(x, y, text, Rgba(255, 255, 255), scale); });
}

TEST(DrawString, LinesAndScalesWithALineBreak) {
    // Cells are 8 x 8, so two cells from x = 1 fit in 17 columns. H's strokes begin at column 1 of
    // its cell and so land in column 2. The break returns to x = 1 and goes down 8 rows, which
    // puts the dash, row 3 of its cell, on row 11.
    EXPECT_EQ(StringPicture(17, 16, 1, 0, "Hi\n-.", 1), (Rows{
                                                            "..#...#.....#....",
                                                            "..#...#..........",
                                                            "..#...#....##....",
                                                            "..#####.....#....",
                                                            "..#...#.....#....",
                                                            "..#...#.....#....",
                                                            "..#...#....###...",
                                                            ".................",
                                                            ".................",
                                                            ".................",
                                                            ".................",
                                                            "..#####..........",
                                                            ".................",
                                                            "............##...",
                                                            "............##...",
                                                            ".................",
                                                        }));
    // Scale 2, cut at the top and left: the second line starts 16 rows lower.
    EXPECT_EQ(StringPicture(12, 16, -2, -5, "i\n:", 2), (Rows{
                                                            "..####......",
                                                            "....##......",
                                                            "....##......",
                                                            "....##......",
                                                            "....##......",
                                                            "....##......",
                                                            "....##......",
                                                            "..######....",
                                                            "..######....",
                                                            "............",
                                                            "............",
                                                            "............",
                                                            "............",
                                                            "....####....",
                                                            "....####....",
                                                            "....####....",
                                                        }));
}

TEST(DrawString, DrawsTheGlyphsOfTheFontSheet) {
    EngineProbe engine;
    // The sheet has to be built before its surface is read below.
    engine.BuildFontSheet();
    const Surface& sheet = *engine.FontSheet().surface;
    // These 96 codes are the glyphs of the sheet, laid out 16 to a row.
    for (int code = 32; code <= 127; ++code) {
        const Rows drawn = StringPicture(8, 8, 0, 0, std::string(1, char(code)), 1);
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x) {
                // Code 65 is glyph 33, so its cell starts at x = 33 % 16 * 8 = 8 and y = 33 / 16 *
                // 8 = 16.
                const Rgba p = sheet.GetPixel((code - 32) % 16 * 8 + x, (code - 32) / 16 * 8 + y);
                // Compared both ways: a stroke missing from the text fails, and so does a pixel
                // that the sheet leaves clear.
                ASSERT_EQ(drawn[y][x] == '#', p == Rgba(0xFFFFFFFFu)) << "code " << code << " at " << x << "," << y;
            }
    }
}

TEST(DrawString, ControlCodesDrawTheBlankCellAndAdvance) {
    const Rows expected = StringPicture(24, 8, 0, 0, "H H", 1);
    // A hex escape runs on for as long as hex digits follow; H is not one, so "\x01H" is code 1
    // and then H. The line break is not in this list because it starts a new line instead of
    // filling a cell.
    for (const char* text : {"H\tH", "H\x01H", "H\rH"}) {
        EXPECT_EQ(StringPicture(24, 8, 0, 0, text, 1), expected) << int(uint8_t(text[1]));
    }
}

// Text is UTF-8: each character beyond the font, and each byte that starts no UTF-8
// character, draws the replacement block (the glyph of code 127) in one cell.
TEST(DrawString, CharactersBeyondTheFontDrawTheReplacementBoxOncePerCharacter) {
    // The block must look different from a blank cell, or the comparisons below could not tell the
    // two apart.
    EXPECT_NE(StringPicture(32, 8, 0, 0, "H\x7f", 1), StringPicture(32, 8, 0, 0, "H ", 1));
    // The longest row draws four cells, which fill the 32 columns exactly. A sequence cut short
    // must not swallow the byte that broke it: after the lone 0xC3 the H is still drawn.
    const struct {
        const char* text;
        const char* drawnAs;
    } rows[] = {
        {"H\xC3\xA9H", "H\x7fH"},              // é
        {"H\xC3\x9F\xE2\x82\xACH", "H\x7f\x7fH"},  // ß €
        {"H\xF0\x9F\x98\x80H", "H\x7fH"},      // beyond the basic plane
        {"H\x80H", "H\x7fH"},                  // a lone continuation byte
        {"H\xffH", "H\x7fH"},
        {"H\xC0\xAFH", "H\x7f\x7fH"},            // an overlong form: two bad bytes
        {"H\xC3H", "H\x7fH"},                  // a sequence cut short
        {"H\xED\xA0\x80H", "H\x7fH"},          // a surrogate
    };
    for (const auto& row : rows) {
        EXPECT_EQ(StringPicture(32, 8, 0, 0, row.text, 1), StringPicture(32, 8, 0, 0, row.drawnAs, 1)) << row.drawnAs;
        // TextSize has to count characters as DrawString does: the first row is four bytes but
        // three cells wide.
        EXPECT_EQ(Kestrum::TextSize(row.text), Kestrum::TextSize(row.drawnAs)) << row.drawnAs;
    }
}

TEST(DrawString, LeavesThePixelsBetweenGlyphStrokes) {
    EngineProbe engine;
    Surface target(8, 8);
    // A background unlike the text colour shows whether the cell's clear pixels were overwritten.
    for (Rgba& p : target.pixels) p = Rgba(1, 2, 3);
    engine.UseTarget(target);
    engine.DrawString(0, 0, "|", Rgba(9, 9, 9));
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(target.GetPixel(x, y), x == 3 ? Rgba(9, 9, 9) : Rgba(1, 2, 3));
}

TEST(DrawString, BadArgumentsDrawWhatLiesOnTheTargetOrNothing) {
    const Rows blank(4, "....");
    EXPECT_EQ(StringPicture(4, 4, 0, 0, "", 1), blank);
    EXPECT_EQ(StringPicture(4, 4, 0, 0, "H", 0), blank);
    EXPECT_EQ(StringPicture(4, 4, 0, 0, "H", -3), blank);
    // Position plus cell offset times scale goes far beyond int32_t here, and a wrapped sum could
    // bring glyphs back onto the target.
    EXPECT_EQ(StringPicture(4, 4, INT32_MAX, INT32_MAX, "HHHH\nHHHH", INT32_MAX), blank);
    EXPECT_EQ(StringPicture(4, 4, INT32_MIN, INT32_MIN, "HHHH\nHHHH", 1), blank);
    // The H would start 100000 * 8 = 800000 rows down, far below the 4 rows of the target.
    EXPECT_EQ(StringPicture(4, 4, 0, 0, std::string(100000, '\n') + "H", 1), blank);
    // 'H''s column 1 at scale 2^31 - 1 starts at -2^31 + 2^31 - 1 = -1: all of the target.
    EXPECT_EQ(StringPicture(4, 4, INT32_MIN, INT32_MIN, "H", INT32_MAX), Rows(4, "####"));
    // A long line above the target and off its right side, then one on it.
    EXPECT_EQ(StringPicture(4, 4, -3, -7, std::string(1000, 'H') + "\n|", 1), (Rows{"....", "#...", "#...", "#..."}));
}

TEST(TextSize, TheBoxThatDrawStringCovers) {
    // Width is the longest line's cells * 8 * scale, height is (line breaks + 1) * 8 * scale.
    // "ab\ncde\nf" gives 3 * 8 = 24 both ways. A trailing break adds a line, so "\n" is 0 x 16,
    // while empty text is 0 x 0. Results too large are held at INT32_MAX: 300 * 8 * 1000000 is
    // 2.4e9, but that case's height of 8000000 fits and stays exact.
    struct Case {
        std::string text;
        int32_t scale;
        Int2 size;
    } cases[] = {
        {"", 1, {0, 0}},
        {"a", 1, {8, 8}},
        {"abc", 2, {48, 16}},
        {"ab\ncde\nf", 1, {24, 24}},
        {"ab\n", 3, {48, 48}},
        {"\n", 1, {0, 16}},
        {"a\tb\x01", 1, {32, 8}},
        {"abc", 0, {0, 0}},
        {"abc", -1, {0, 0}},
        {"ab\ncd", INT32_MAX, {INT32_MAX, INT32_MAX}},
        {std::string(300, 'x'), 1000000, {INT32_MAX, 8000000}},
    };
    for (const Case& c : cases) {
        // The message keeps ten bytes of the text, since one case is 300 characters long.
        EXPECT_EQ(Kestrum::TextSize(c.text, c.scale), c.size) << c.text.substr(0, 10) << " at scale " << c.scale;
    }
}

TEST(DrawString, SamePixelsOnTheDirectPath) {
    ExpectSamePixelsBothWays(120, [](Kestrum& k, int n) {
        // Seeding from n inside the callback makes both ways draw the same text. A generator
        // shared between calls would give each way a different case.
        Lcg r(n);
        std::string text;
        // The length is drawn once, in the loop's initialiser. Bytes from the whole range mix
        // control codes and broken UTF-8 into the text.
        for (int i = r.Next(0, 12); i > 0; --i) text += char(r.Next(0, 9) == 0 ? '\n' : r.Next(1, 255));
        // C++ leaves the order in which these arguments draw from r to the compiler, so case n may
        // be a different picture under another one. Scale 0, which draws nothing, is among the
        // choices.
        k.DrawString(r.Next(-30, 40), r.Next(-30, 30), text, r.Colour(), r.Next(0, 3));
    });
}

}  // namespace
}  // namespace vok::testing
