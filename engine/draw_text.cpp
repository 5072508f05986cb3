#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "kestrum/kestrum.h"
#include "utf8_text.h"
#include "pixel_sink.h"

namespace vok {

namespace {

// The packed font that the font sheet is built from (6 bits per character, code - 48,
// four characters per 24 pixels of the 128 x 48 sheet, column by column).
constexpr const char* kFontData[16] = {
#include "font_data.inc"
};

// Each glyph of codes 32 to 127 as 64 bits: bit 8 * row + column is set where the glyph is.
using GlyphTable = std::array<uint64_t, 96>;

constexpr GlyphTable UnpackGlyphs() {
    GlyphTable glyphs{};
    for (int group = 0; group < 256; ++group) {
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            const int at = group * 4 + k;
            v = (v << 6) | uint32_t(uint8_t(kFontData[at / 64][at % 64]) - 48u);
        }
        for (int bit = 0; bit < 24; ++bit) {
            if (((v >> bit) & 1u) == 0) continue;
            const int pixel = group * 24 + bit;
            const int x = pixel / 48;
            const int y = pixel % 48;
            glyphs[std::size_t(y / 8 * 16 + x / 8)] |= uint64_t(1) << (y % 8 * 8 + x % 8);
        }
    }
    return glyphs;
}

constexpr GlyphTable kGlyphs = UnpackGlyphs();

// Control codes draw the font's first cell, the blank of the space; characters beyond
// the font, and bytes that are no UTF-8, its replacement block (code 127).
uint64_t GlyphOf(uint32_t code) {
    if (code < 32) return kGlyphs[0];
    return kGlyphs[std::size_t(std::min(code, text::kReplacementCode) - 32)];
}

}  // namespace

void Kestrum::DrawString(int32_t x, int32_t y, const std::string& text, Rgba colour, int32_t scale) {
    const drawing::PixelSink sink = Sink();
    if (!sink.HasTarget() || scale < 1) return;
    const int64_t cell = int64_t(scale) * 8;
    const int64_t width = sink.Width();
    const int64_t height = sink.Height();
    sink.WithPlot([&](auto plot) {
        int64_t penX = x;
        int64_t penY = y;
        for (std::size_t i = 0; i < text.size();) {
            const std::size_t start = i;
            const uint32_t code = text::NextCodePoint(text, i);
            if (code == '\n') {
                penX = x;
                penY += cell;
                // Lines only go down: nothing more can reach the target.
                if (penY >= height) return;
                continue;
            }
            if (penX >= width) {
                // The rest of the line lies to the right of the target.
                const std::size_t lineEnd = text.find('\n', start);
                if (lineEnd == std::string::npos) return;
                i = lineEnd;
                continue;
            }
            const uint64_t glyph = GlyphOf(code);
            const int64_t left = penX;
            penX += cell;
            if (glyph == 0 || left + cell <= 0 || penY + cell <= 0 || penY >= height) continue;
            const int64_t endRow = std::min<int64_t>(penY + cell, height);
            for (int64_t row = std::max<int64_t>(penY, 0); row < endRow; ++row) {
                const uint64_t bits = glyph >> ((row - penY) / scale * 8) & 0xFF;
                for (int64_t column = 0; column < 8; ++column) {
                    if (((bits >> column) & 1) == 0) continue;
                    const int64_t from = std::max<int64_t>(left + column * scale, 0);
                    const int64_t to = std::min<int64_t>(left + (column + 1) * scale, width);
                    for (int64_t px = from; px < to; ++px) plot(px, row, colour);
                }
            }
        }
    });
}

Int2 Kestrum::TextSize(const std::string& text, int32_t scale) {
    if (text.empty() || scale < 1) return {0, 0};
    int64_t lines = 1;
    int64_t longest = 0;
    int64_t current = 0;
    for (std::size_t at = 0; at < text.size();) {
        if (text::NextCodePoint(text, at) == '\n') {
            ++lines;
            current = 0;
        } else {
            longest = std::max(longest, ++current);
        }
    }
    const auto pixels = [scale](int64_t cells) {
        // Saturates: a string's length times 8 times the scale may pass 2^31.
        const int64_t limit = INT32_MAX / 8 / int64_t(scale);
        return cells > limit ? INT32_MAX : int32_t(cells * 8 * scale);
    };
    return {pixels(longest), pixels(lines)};
}

}  // namespace vok
