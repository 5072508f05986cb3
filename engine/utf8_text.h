#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vok::text {

// The font's cell for characters it has no glyph for: code 127, a solid block.
constexpr uint32_t kReplacementCode = 127;

// The code point that starts at text[at], moving `at` past it. A byte that starts no
// well-formed UTF-8 sequence reads as one character of its own, U+FFFD.
inline uint32_t NextCodePoint(const std::string& text, std::size_t& at) {
    const uint8_t lead = uint8_t(text[at++]);
    if (lead < 0x80) return lead;
    int extra = -1;
    if (lead >= 0xC2 && lead <= 0xDF) extra = 1;
    if (lead >= 0xE0 && lead <= 0xEF) extra = 2;
    if (lead >= 0xF0 && lead <= 0xF4) extra = 3;
    if (extra < 0) return 0xFFFD;
    uint32_t code = lead & (0x3Fu >> extra);
    for (int k = 0; k < extra; ++k) {
        if (at + std::size_t(k) >= text.size() || (uint8_t(text[at + std::size_t(k)]) & 0xC0) != 0x80) return 0xFFFD;
        code = (code << 6) | (uint8_t(text[at + std::size_t(k)]) & 0x3Fu);
    }
    at += std::size_t(extra);
    // Overlong forms, surrogates and values past Unicode are no characters.
    const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (code < least[extra] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0xFFFD;
    return code;
}

}  // namespace vok::text
