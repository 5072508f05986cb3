#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vok {

// CRC-32 as PNG chunks and zlib use it: reflected polynomial 0xEDB88320, inverted in and
// out. `previous` is the CRC of the bytes before these, so a chunk can be checked in
// pieces: Crc32(b, n, Crc32(a, m)) is the CRC of a followed by b; 0 starts anew.
inline uint32_t Crc32(const uint8_t* bytes, std::size_t count, uint32_t previous = 0) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> entries{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entries[n] = c;
        }
        return entries;
    }();
    uint32_t crc = ~previous;
    for (std::size_t i = 0; i < count; ++i) crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

}  // namespace vok
