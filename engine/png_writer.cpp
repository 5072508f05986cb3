#include <algorithm>
#include <array>
#include <fstream>

#include "kestrum/screenshot.h"

namespace vok {

namespace {

// Deflate's stored blocks hold at most this many bytes each.
constexpr std::size_t kStoredBlockMax = 65535;
// PNG readers join IDAT chunks; smaller chunks keep each length well inside 31 bits.
constexpr std::size_t kIdatChunkMax = std::size_t(1) << 20;

// CRC-32 as PNG chunks use it: reflected polynomial 0xEDB88320, inverted in and out.
uint32_t Crc32(const uint8_t* data, std::size_t size, uint32_t crc) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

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
    PutBigEndian(out, Crc32(out.data() + typeAt, size + 4, 0));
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

// A zlib stream of stored deflate blocks: header, blocks, Adler-32 of the data.
std::vector<uint8_t> ZlibStored(const std::vector<uint8_t>& raw) {
    std::vector<uint8_t> z;
    z.reserve(raw.size() + raw.size() / kStoredBlockMax * 5 + 11);
    // CM 8 (deflate), 32K window; FCHECK makes 0x7801 a multiple of 31.
    z.push_back(0x78);
    z.push_back(0x01);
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

    const std::vector<uint8_t> zlib = ZlibStored(Scanlines(surface));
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
