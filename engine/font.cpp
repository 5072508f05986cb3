/*
 * Unpacks the font data into a sheet of 8 x 8 glyphs and draws text by queueing one region of that
 * sheet's decal per character. BuildFontSheet has to run before QueueText can draw, since
 * QueueText gives up while fontSheet holds no decal. The same build step also fills entry.keyTable
 * with the plain and shifted text of each listed key.
 */
#include "kestrum/kestrum.h"
#include "utf8_text.h"

namespace vok {

namespace {

// The 128 x 48 glyph sheet, packed 6 bits per character (code - 48), four characters
// per 24 pixels, column by column.
constexpr const char* kFontData[16] = {
#include "font_data.inc"
};

constexpr Rgba kGlyphSet{0xFFFFFFFFu};
constexpr Rgba kGlyphClear{0x00000000u};

std::vector<KeyText> MakeKeyTextTable() {
    std::vector<KeyText> table;
    // The key is found by adding i to KeyCode::A, so the letters' codes must stay consecutive; the
    // digit and pad loops rely on the same.
    for (int i = 0; i < 26; ++i) {
        table.push_back({KeyCode(int(KeyCode::A) + i), std::string(1, char('a' + i)), std::string(1, char('A' + i))});
    }
    // Indexed by the digit itself, so the string starts with the shifted 0: index 2 is the double
    // quote.
    const char* const shiftedDigits = ")!\"#$%^&*(";
    for (int i = 0; i < 10; ++i) {
        table.push_back({KeyCode(int(KeyCode::Digit0) + i), std::string(1, char('0' + i)),
                         std::string(1, shiftedDigits[i])});
    }
    for (int i = 0; i < 10; ++i) {
        const std::string digit(1, char('0' + i));
        table.push_back({KeyCode(int(KeyCode::Pad0) + i), digit, digit});
    }
    const KeyText rest[] = {
        {KeyCode::PadMultiply, "*", "*"}, {KeyCode::PadDivide, "/", "/"},  {KeyCode::PadAdd, "+", "+"},
        {KeyCode::PadSubtract, "-", "-"}, {KeyCode::PadDecimal, ".", "."}, {KeyCode::Period, ".", ">"},
        {KeyCode::Plus, "=", "+"},        {KeyCode::Comma, ",", "<"},      {KeyCode::Minus, "-", "_"},
        {KeyCode::Space, " ", " "},       {KeyCode::Oem1, ";", ":"},       {KeyCode::Oem2, "/", "?"},
        {KeyCode::Oem3, "'", "@"},        {KeyCode::Oem4, "[", "{"},       {KeyCode::Oem5, "\\", "|"},
        {KeyCode::Oem6, "]", "}"},        {KeyCode::Oem7, "#", "~"},
    };
    table.insert(table.end(), std::begin(rest), std::end(rest));
    return table;
}

}  // namespace

void Kestrum::BuildFontSheet() {
    std::string packed;
    for (const char* line : kFontData) packed += line;

    fontSheet.Create(128, 48);
    Surface& sheet = *fontSheet.surface;
    int32_t x = 0;
    int32_t y = 0;
    // The sheet's 6144 pixels take 256 groups of 24 bits, or 1024 characters; an incomplete last
    // group would be skipped.
    for (std::size_t group = 0; group + 4 <= packed.size(); group += 4) {
        uint32_t v = 0;
        for (std::size_t k = 0; k < 4; ++k) v = (v << 6) | uint32_t(uint8_t(packed[group + k]) - 48u);
        // The lowest bit comes first, and pixel n lands at column n / 48, row n % 48: bit 5 of
        // group 2 is pixel 53, at (1, 5).
        for (int bit = 0; bit < 24; ++bit) {
            sheet.SetPixel(x, y, (v >> bit) & 1u ? kGlyphSet : kGlyphClear);
            if (++y == 48) {
                y = 0;
                ++x;
            }
        }
    }
    fontSheet.decal->Refresh();

    entry.keyTable = MakeKeyTextTable();
}

void Kestrum::QueueText(Float2 position, const std::string& text, Rgba colour, Float2 scale) {
    // Without graphics preparation never built the sheet: there is nothing to draw glyphs from.
    Decal* sheet = fontSheet.decal.get();
    if (sheet == nullptr) return;
    float sx = 0.0f;
    float sy = 0.0f;
    for (std::size_t at = 0; at < text.size();) {
        uint32_t code = text::NextCodePoint(text, at);
        if (code == '\n') {
            sx = 0.0f;
            sy = sy + scale.y * 8.0f;
        } else if (code == '\t') {
            // A tab is a fixed advance of four cells, not a move to the next tab stop.
            sx = sx + scale.x * 32.0f;
        } else {
            // Control codes select cells before the sheet, and still take a place; characters
            // beyond the font show its replacement block.
            if (code > text::kReplacementCode) code = text::kReplacementCode;
            // Signed, so that control codes go negative instead of wrapping. 'A' (65) gives n = 33
            // and source (8, 16); code 31 gives n = -1 and source (-8, 0).
            const int32_t n = int32_t(code) - 32;
            const Float2 source{float(n % 16 * 8), float(n / 16 * 8)};
            QueueDecalRegion({position.x + sx, position.y + sy}, sheet, source, {8.0f, 8.0f}, scale, colour);
            sx = sx + scale.x * 8.0f;
        }
    }
}

const SurfaceAndDecal& Kestrum::FontSheet() const { return fontSheet; }

}  // namespace vok
