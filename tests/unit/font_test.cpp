/*
 * Checks the font from its text source to the queued quads. ReadGlyphSource turns the glyph text
 * into rows by character code, and the sheet tests compare those rows with the built surface and
 * its uploaded texture. The key test types through new engines and reads the entry text back. The
 * QueueText tests fill one layer with QueueText and another with hand-placed regions, then compare
 * the two queues item by item. BuildFontSheet comes before any of this, and the last test leaves
 * it out and expects an empty queue.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>

#include "doubles.h"
#include "engine_probe.h"
#include "source_path.h"

namespace vok::testing {
namespace {

// Reads tools/font/glyphs.txt (tests run in the source folder): code -> eight rows.
std::map<int, std::vector<std::string>> ReadGlyphSource() {
    std::ifstream file(SourcePath("tools/font/glyphs.txt"));
    EXPECT_TRUE(file.good()) << "tools/font/glyphs.txt not found";
    std::map<int, std::vector<std::string>> glyphs;
    // Rows that stand before the first char line have no code to belong to, and the -1 drops them.
    int code = -1;
    for (std::string line; std::getline(file, line);) {
        if (line.empty() || line[0] == ';') continue;
        // With position 0, rfind matches only at the start of the line: "char 65" gives code 65.
        // stoi throws when no number follows.
        if (line.rfind("char ", 0) == 0) {
            code = std::stoi(line.substr(5));
            continue;
        }
        // A code listed twice gathers sixteen rows here, which the size check in the sheet test
        // then reports.
        if (code >= 0) glyphs[code].push_back(line);
    }
    return glyphs;
}

TEST(FontSheet, IsWhiteOnTransparentAndHoldsEveryGlyphOfTheSource) {
    EngineProbe engine;
    engine.BuildFontSheet();
    const Surface& sheet = *engine.FontSheet().surface;
    ASSERT_EQ(sheet.width, 128);
    ASSERT_EQ(sheet.height, 48);
    // ASSERT ends the test at the first wrong pixel, where EXPECT could report 6144 of them.
    for (const Rgba& p : sheet.pixels) ASSERT_TRUE(p.Word() == 0xFFFFFFFFu || p.Word() == 0u) << std::hex << p.Word();

    const auto glyphs = ReadGlyphSource();
    ASSERT_EQ(glyphs.size(), 96u);
    for (const auto& [code, rows] : glyphs) {
        ASSERT_EQ(rows.size(), 8u) << "code " << code;
        // Code 65 is 33 places after the space: 33 % 16 = 1 gives x 8, and 33 / 16 = 2 gives y 16.
        const int cellX = (code - 32) % 16 * 8, cellY = (code - 32) / 16 * 8;
        for (int y = 0; y < 8; ++y) {
            ASSERT_EQ(rows[y].size(), 8u) << "code " << code;
            for (int x = 0; x < 8; ++x) {
                EXPECT_EQ(sheet.GetPixel(cellX + x, cellY + y).Word(), rows[y][x] == '#' ? 0xFFFFFFFFu : 0u)
                    << "code " << code << " pixel (" << x << ", " << y << ")";
            }
        }
    }

    // Uploaded once empty with the new decal, once after unpacking, and holding the glyphs.
    const uint32_t texture = engine.FontSheet().decal->textureId;
    int uploads = 0;
    for (const auto& call : Renderer().CallsTo("Upload")) uploads += call.args.at(0) == texture;
    EXPECT_EQ(uploads, 2);
    ASSERT_NE(Renderer().TextureImage(texture), nullptr);
    EXPECT_EQ(Renderer().TextureImage(texture)->pixels, sheet.pixels);
}

TEST(FontSheet, GlyphSourceGivesEveryPrintableCodeItsOwnVisibleGlyph) {
    const auto glyphs = ReadGlyphSource();
    std::set<std::vector<std::string>> seen;
    for (const auto& [code, rows] : glyphs) {
        EXPECT_TRUE(seen.insert(rows).second) << "code " << code << " repeats another glyph";
        std::string all;
        for (const auto& row : rows) all += row;
        // Tests both directions at once: code 32 must have no hash, and the other codes at least
        // one.
        EXPECT_EQ(all.find('#') != std::string::npos, code != 32) << "code " << code << " blank or not";
    }
    EXPECT_EQ(glyphs.at(32), std::vector<std::string>(8, "........"));
}

// The table read through typing: every key of it pressed in one frame types its text in
// table order, with Shift its shifted text, and no other key types anything.
TEST(KeyTextTable, HasTheSixtyThreeKeysInTypingOrder) {
    // The runs give 36 + 19 + 1 + 7 = 63 keys. Order matters, since key i here must type character
    // i of both texts below; key 53 types the space, which comes 56th.
    std::vector<int> keys;
    for (int k = 1; k <= 36; ++k) keys.push_back(k);
    for (int k = 69; k <= 87; ++k) keys.push_back(k);
    keys.push_back(53);
    for (int k = 88; k <= 94; ++k) keys.push_back(k);
    ASSERT_EQ(keys.size(), 63u);
    const std::string letters = "abcdefghijklmnopqrstuvwxyz";
    const std::string capitals = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const std::string plain = letters + "0123456789" "0123456789" "*/+-." ".=,-" " " ";/'[\\]#";
    const std::string shifted = capitals + ")!\"#$%^&*(" "0123456789" "*/+-." ">+<_" " " ":?@{|}~";

    // Each call builds its own engine, so no held key or text carries over. The presses and the
    // Shift state are fed before the single StepInput and so belong to one frame; Shift comes last
    // and still has to apply to the keys before it.
    const auto type = [](const std::vector<int>& pressed, bool shift) {
        EngineProbe engine;
        engine.BuildFontSheet();
        engine.StartTextEntry("");
        for (int key : pressed) engine.FeedKey(KeyCode(key), true);
        engine.FeedKey(KeyCode::Shift, shift);
        engine.StepInput();
        return engine.EntryText();
    };
    // Pressed in reverse: the text comes out in the table's order all the same.
    const std::vector<int> reversed(keys.rbegin(), keys.rend());
    EXPECT_EQ(type(reversed, false), plain);
    EXPECT_EQ(type(reversed, true), shifted);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(type({keys[i]}, false), plain.substr(i, 1)) << "key " << keys[i];
        EXPECT_EQ(type({keys[i]}, true), shifted.substr(i, 1)) << "key " << keys[i];
    }

    // The keys that edit the line or end it are left out: they are no table entries.
    const KeyCode editing[] = {KeyCode::Left,   KeyCode::Right, KeyCode::Up,    KeyCode::Down,
                               KeyCode::Delete, KeyCode::Enter, KeyCode::Shift, KeyCode::Backspace};
    std::vector<int> others;
    for (int k = 0; k < 256; ++k) {
        const bool inTable = std::find(keys.begin(), keys.end(), k) != keys.end();
        const bool edits = std::find(std::begin(editing), std::end(editing), KeyCode(k)) != std::end(editing);
        if (!inTable && !edits) others.push_back(k);
    }
    EXPECT_EQ(type(others, false), "");
    EXPECT_EQ(type(others, true), "");
}

// QueueText must queue exactly what QueueDecalRegion queues for each glyph's place and cell.
struct Glyph {
    Float2 position;
    Float2 source;
};
struct TextCase {
    const char* name;
    std::string text;
    Float2 position;
    Float2 scale;
    std::vector<Glyph> glyphs;
};

class QueueTextCases : public ::testing::TestWithParam<TextCase> {};

TEST_P(QueueTextCases, QueuesOneRegionPerGlyphAtThePen) {
    const TextCase& c = GetParam();
    EngineProbe engine;
    engine.Configure(256, 240, 1, 1, false, false, false);
    engine.UseFrameView({256, 240});
    engine.BuildFontSheet();
    engine.AddLayer(256, 240);
    engine.AddLayer(256, 240);
    Decal* sheet = engine.FontSheet().decal.get();
    const Rgba tint(10, 20, 30, 40);
    // Both modes are set before either layer is filled, so QueueText has to pick up the current
    // ones.
    engine.SetDecalBlendMode(BlendMode::Add);
    engine.SetDecalPolygonKind(PolygonKind::Strip);

    engine.SetActiveLayer(0);
    engine.QueueText(c.position, c.text, tint, c.scale);
    engine.SetActiveLayer(1);
    for (const Glyph& g : c.glyphs) engine.QueueDecalRegion(g.position, sheet, g.source, {8, 8}, c.scale, tint);

    const auto& got = engine.GetLayer(0)->decalQueue;
    const auto& want = engine.GetLayer(1)->decalQueue;
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].decal, sheet);
        EXPECT_EQ(got[i].positions, want[i].positions) << "glyph " << i;
        EXPECT_EQ(got[i].texCoords, want[i].texCoords) << "glyph " << i;
        EXPECT_EQ(got[i].tints, want[i].tints);
        EXPECT_EQ(got[i].blendMode, BlendMode::Add);
        EXPECT_EQ(got[i].polygonKind, PolygonKind::Strip);
    }
}

// The pen moves 8 pixels times the scale: from {10, 20} at {1, 2} the next glyph is at x 18 and
// the next line at y 36. At scale 0.5 a tab adds 4 * 8 * 0.5 = 16, so b lands at 4 + 16 = 20.
// Carriage return is 13 - 32 = -19, and division truncates toward zero, so column -3 and row -1
// give {-24, -8}. In the last text the lone 0xC8 takes one place with the last cell, and the UTF-8
// pair 0xC3 0xA9 also takes just one.
INSTANTIATE_TEST_SUITE_P(
    Texts, QueueTextCases,
    ::testing::Values(
        TextCase{"Empty", "", {10, 20}, {1, 2}, {}},
        TextCase{"OnlyLineFeedsAndTabs", "\n\t\n\t", {10, 20}, {1, 2}, {}},
        TextCase{"LineFeedReturnsToTheStartOneLineDown",
                 "ab\ncd",
                 {10, 20},
                 {1, 2},
                 {{{10, 20}, {8, 32}}, {{18, 20}, {16, 32}}, {{10, 36}, {24, 32}}, {{18, 36}, {32, 32}}}},
        TextCase{"TabMovesFourGlyphsFromThePen", "a\tb", {0, 0}, {0.5f, 1}, {{{0, 0}, {8, 32}}, {{20, 0}, {16, 32}}}},
        TextCase{"FirstAndLastCells", "A \x7f", {1, 1}, {1, 1}, {{{1, 1}, {8, 16}}, {{9, 1}, {0, 0}}, {{17, 1}, {120, 40}}}},
        TextCase{"ControlCodesAndCharactersBeyondTheFontStillTakeAPlace",
                 "\r\xc8" "a\xC3\xA9",
                 {0, 0},
                 {2, 2},
                 {{{0, 0}, {-24, -8}}, {{16, 0}, {120, 40}}, {{32, 0}, {8, 32}}, {{48, 0}, {120, 40}}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QueueText, QueuesNothingWithoutAFontSheet) {
    EngineProbe engine;
    engine.AddLayer(16, 16);
    engine.QueueText({0, 0}, "abc", Rgba(), {1, 1});
    EXPECT_TRUE(engine.GetLayer(0)->decalQueue.empty());
}

}  // namespace
}  // namespace vok::testing
