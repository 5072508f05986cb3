#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>

#include "crc32.h"
#include "kestrum/screenshot.h"

namespace vok {

namespace {

// Deflate's stored blocks hold at most this many bytes each.
constexpr std::size_t kStoredBlockMax = 65535;
// PNG readers join IDAT chunks; smaller chunks keep each length well inside 31 bits.
constexpr std::size_t kIdatChunkMax = std::size_t(1) << 20;

// Adler-32 of the zlib stream's uncompressed data. 5552 bytes is the longest run whose
// sums cannot overflow 32 bits before the modulo.
uint32_t Adler32(const std::vector<uint8_t>& data) {
    uint32_t a = 1, b = 0;
    for (std::size_t start = 0; start < data.size(); start += 5552) {
        const std::size_t end = std::min(data.size(), start + 5552);
        for (std::size_t i = start; i < end; ++i) {
            a += data[i];
            b += a;
        }
        a %= 65521;
        b %= 65521;
    }
    return b << 16 | a;
}

void PutBigEndian(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

void PutChunk(std::vector<uint8_t>& out, const char (&type)[5], const uint8_t* data, std::size_t size) {
    PutBigEndian(out, uint32_t(size));
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + size);
    PutBigEndian(out, Crc32(out.data() + typeAt, size + 4));
}

// Every row starts with filter type 0 (none), then the row's RGBA bytes.
std::vector<uint8_t> Scanlines(const Surface& surface) {
    const std::size_t rowBytes = 4 * std::size_t(surface.width);
    std::vector<uint8_t> raw;
    raw.reserve((rowBytes + 1) * std::size_t(surface.height));
    for (std::size_t y = 0; y < std::size_t(surface.height); ++y) {
        raw.push_back(0);
        const Rgba* row = surface.pixels.data() + y * std::size_t(surface.width);
        for (std::size_t x = 0; x < std::size_t(surface.width); ++x) {
            raw.insert(raw.end(), {row[x].r, row[x].g, row[x].b, row[x].a});
        }
    }
    return raw;
}

// Stored blocks: each one a header byte, LEN and NLEN, then the bytes as they are.
void PutStoredBlocks(std::vector<uint8_t>& z, const std::vector<uint8_t>& raw) {
    std::size_t at = 0;
    do {
        const std::size_t length = std::min(kStoredBlockMax, raw.size() - at);
        const bool last = at + length == raw.size();
        z.push_back(last ? 1 : 0);  // BFINAL, BTYPE 00 (stored)
        z.push_back(uint8_t(length));
        z.push_back(uint8_t(length >> 8));
        z.push_back(uint8_t(~length));
        z.push_back(uint8_t(~length >> 8));
        z.insert(z.end(), raw.begin() + std::ptrdiff_t(at), raw.begin() + std::ptrdiff_t(at + length));
        at += length;
    } while (at < raw.size());
}

// Deflate's bit order: values go in from the least significant bit up.
class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& target) : out(target) {}
    void Put(uint32_t bits, int count) {
        pending |= bits << used;
        used += count;
        for (; used >= 8; used -= 8, pending >>= 8) out.push_back(uint8_t(pending));
    }
    // Huffman codes go in from their most significant bit.
    void PutCode(uint32_t code, int length) {
        uint32_t reversed = 0;
        for (int i = 0; i < length; ++i) reversed = reversed << 1 | ((code >> i) & 1);
        Put(reversed, length);
    }
    void Flush() {
        if (used > 0) out.push_back(uint8_t(pending));
        pending = 0;
        used = 0;
    }

private:
    std::vector<uint8_t>& out;
    uint32_t pending = 0;
    int used = 0;
};

// The fixed Huffman code of a literal (0-255), the end of the block (256) or a length (257-285).
void PutSymbol(BitWriter& bits, uint32_t symbol) {
    if (symbol < 144) bits.PutCode(0x30 + symbol, 8);
    else if (symbol < 256) bits.PutCode(0x190 + symbol - 144, 9);
    else if (symbol < 280) bits.PutCode(symbol - 256, 7);
    else bits.PutCode(0xC0 + symbol - 280, 8);
}

// A value as the code whose base is the largest not above it, plus the extra bits.
template <std::size_t N>
void PutBaseAndExtra(BitWriter& bits, uint32_t value, const uint16_t (&base)[N], const uint8_t (&extra)[N],
                     uint32_t firstSymbol, bool isDistance) {
    std::size_t code = N - 1;
    while (base[code] > value) --code;
    if (isDistance) bits.PutCode(uint32_t(code), 5);
    else PutSymbol(bits, firstSymbol + uint32_t(code));
    bits.Put(value - base[code], extra[code]);
}

constexpr uint16_t kLengthBase[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                    31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                    2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistanceBase[] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                      33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                      1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistanceExtra[] = {0, 0, 0, 0, 1, 1, 2, 2, 3,  3,  4,  4,  5,  5,  6,
                                      6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// One block with the fixed Huffman codes, matches found greedily: the latest earlier
// place with the same three bytes, within deflate's 32 KiB window.
void PutFixedHuffmanBlock(std::vector<uint8_t>& z, const std::vector<uint8_t>& raw) {
    constexpr std::size_t kWindow = 32768, kMinMatch = 3, kMaxMatch = 258;
    constexpr std::size_t kNoPlace = SIZE_MAX;
    std::vector<std::size_t> latest(std::size_t(1) << 15, kNoPlace);
    const auto hash = [&](std::size_t i) {
        return (uint32_t(raw[i]) << 10 ^ uint32_t(raw[i + 1]) << 5 ^ uint32_t(raw[i + 2])) & 0x7FFF;
    };
    BitWriter bits(z);
    bits.Put(1, 1);  // BFINAL
    bits.Put(1, 2);  // BTYPE 01 (fixed Huffman codes)
    const std::size_t n = raw.size();
    std::size_t i = 0;
    while (i < n) {
        std::size_t length = 0, distance = 0;
        if (i + kMinMatch <= n) {
            const uint32_t h = hash(i);
            const std::size_t earlier = latest[h];
            latest[h] = i;
            if (earlier != kNoPlace && i - earlier <= kWindow) {
                const std::size_t most = std::min(kMaxMatch, n - i);
                while (length < most && raw[earlier + length] == raw[i + length]) ++length;
                distance = i - earlier;
            }
        }
        if (length < kMinMatch) {
            PutSymbol(bits, raw[i]);
            ++i;
            continue;
        }
        PutBaseAndExtra(bits, uint32_t(length), kLengthBase, kLengthExtra, 257, false);
        PutBaseAndExtra(bits, uint32_t(distance), kDistanceBase, kDistanceExtra, 0, true);
        for (std::size_t k = i + 1; k < i + length && k + kMinMatch <= n; ++k) latest[hash(k)] = k;
        i += length;
    }
    PutSymbol(bits, 256);
    bits.Flush();
}

// A zlib stream: header, deflate data, Adler-32 of the data. The data is one fixed
// Huffman block, or stored blocks when those come out smaller (noise, for instance).
std::vector<uint8_t> Zlib(const std::vector<uint8_t>& raw) {
    // CM 8 (deflate), 32K window; FCHECK makes 0x7801 a multiple of 31.
    std::vector<uint8_t> z = {0x78, 0x01};
    PutFixedHuffmanBlock(z, raw);
    const std::size_t storedSize = 2 + raw.size() + 5 * (raw.size() / kStoredBlockMax + 1);
    if (z.size() > storedSize) {
        z.resize(2);
        PutStoredBlocks(z, raw);
    }
    PutBigEndian(z, Adler32(raw));
    return z;
}

}  // namespace

std::vector<uint8_t> EncodePng(const Surface& surface) {
    if (surface.width <= 0 || surface.height <= 0) return {};
    if (surface.pixels.size() != std::size_t(surface.width) * std::size_t(surface.height)) return {};

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutBigEndian(header, uint32_t(surface.width));
    PutBigEndian(header, uint32_t(surface.height));
    // Bit depth 8, colour type 6 (RGBA), deflate, adaptive filtering, no interlace.
    header.insert(header.end(), {8, 6, 0, 0, 0});
    PutChunk(png, "IHDR", header.data(), header.size());

    const std::vector<uint8_t> zlib = Zlib(Scanlines(surface));
    for (std::size_t at = 0; at < zlib.size(); at += kIdatChunkMax) {
        PutChunk(png, "IDAT", zlib.data() + at, std::min(kIdatChunkMax, zlib.size() - at));
    }
    PutChunk(png, "IEND", nullptr, 0);
    return png;
}

Status SavePng(const Surface& surface, const std::string& path) {
    const std::vector<uint8_t> png = EncodePng(surface);
    if (png.empty()) return Status::Failed;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) return Status::Failed;
    file.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    file.close();
    return file ? Status::Succeeded : Status::Failed;
}

}  // namespace vok
