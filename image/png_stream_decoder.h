#pragma once

// A PNG decoder in standard C++ that streams: it reads the file once, front to back, and
// writes each row straight into the caller's pixels, so that decoding an image costs its
// pixels and some 100 KiB beside them. The Windows loader decodes PNG with it, where GDI+
// would hold two more copies of the image (its decoder's and its bitmap's).
//
// It gives what the libpng loader gives (decode.h): every colour type
// and bit depth as 8-bit straight-alpha RGBA, low bit depths scaled up, 16-bit samples
// scaled down as libpng's png_set_scale_16 does, a tRNS chunk made alpha, Adam7
// interlacing undone. The critical chunks' CRCs and the zlib stream's checksum are
// checked; ancillary chunks other than tRNS are skipped unread. Header only: the loaders
// of every build include it, and the tests compare it with libpng.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "crc32.h"
#include "image_limits.h"
#include "kestrum/types.h"

namespace vok {

// Copies up to `count` bytes of the file, from where the last call stopped, into `out`;
// returns how many, 0 at the end.
using PngByteReader = std::function<std::size_t(uint8_t* out, std::size_t count)>;

namespace png_stream {

inline uint32_t Big32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// The file as chunks; the data of consecutive IDAT chunks as one stream.
class Chunks {
public:
    explicit Chunks(const PngByteReader& read) : read(read) {}

    bool ReadExactly(uint8_t* out, std::size_t count) {
        while (count > 0) {
            const std::size_t got = read(out, count);
            if (got == 0 || got > count) return false;
            out += got;
            count -= got;
        }
        return true;
    }

    // The next chunk's header; its data is then read with ReadData and closed with EndChunk.
    bool Next(uint32_t& length, char type[4]) {
        uint8_t header[8];
        if (!ReadExactly(header, 8)) return false;
        length = Big32(header);
        if (length > 0x7FFFFFFFu) return false;
        std::memcpy(type, header + 4, 4);
        std::memcpy(chunkType, header + 4, 4);
        left = length;
        crc = Crc32(header + 4, 4);
        return true;
    }

    bool ReadData(uint8_t* out, std::size_t count) {
        if (count > left || !ReadExactly(out, count)) return false;
        crc = Crc32(out, count, crc);
        left -= uint32_t(count);
        return true;
    }

    // Reads the rest of the chunk and its CRC; false when the CRC is wrong and `checked`.
    bool EndChunk(bool checked) {
        uint8_t buffer[4096];
        while (left > 0) {
            const std::size_t count = std::min<std::size_t>(left, sizeof buffer);
            if (!ReadData(buffer, count)) return false;
        }
        uint8_t stored[4];
        if (!ReadExactly(stored, 4)) return false;
        return !checked || Big32(stored) == crc;
    }

    // The next byte of the image data, across IDAT chunks; -1 when it ends or is damaged.
    int DataByte() {
        if (dataAt == dataEnd && !FillData()) return -1;
        return dataBuffer[dataAt++];
    }

    // After the image data: past the rest of the IDAT chunks to IEND.
    bool FinishFile() {
        uint8_t buffer[4096];
        while (inData) {
            while (left > 0) {
                if (!ReadData(buffer, std::min<std::size_t>(left, sizeof buffer))) return false;
            }
            if (!NextDataChunk()) return false;
        }
        return sawEnd;
    }

    bool inData = false;  // set by the caller at the first IDAT, whose header it read
    bool sawEnd = false;
    const uint8_t* palette = nullptr;

private:
    bool FillData() {
        while (inData && left == 0) {
            if (!NextDataChunk()) return false;
        }
        if (!inData) return false;
        const std::size_t count = std::min<std::size_t>(left, sizeof dataBuffer);
        if (!ReadData(dataBuffer, count)) return false;
        dataAt = 0;
        dataEnd = count;
        return true;
    }

    // Closes an IDAT chunk and opens the next chunk: another IDAT, or the end of the data.
    bool NextDataChunk() {
        if (!EndChunk(true)) return false;
        uint32_t length = 0;
        char type[4];
        if (!Next(length, type)) return false;
        if (std::memcmp(type, "IDAT", 4) == 0) return true;
        inData = false;
        // After the data only ancillary chunks and IEND may follow.
        for (;;) {
            if (std::memcmp(type, "IEND", 4) == 0) {
                sawEnd = EndChunk(true);
                return sawEnd;
            }
            if ((type[0] & 0x20) == 0 || !EndChunk(false) || !Next(length, type)) return false;
        }
    }

    const PngByteReader& read;
    uint32_t left = 0;
    uint32_t crc = 0;
    char chunkType[4] = {};
    uint8_t dataBuffer[65536];
    std::size_t dataAt = 0;
    std::size_t dataEnd = 0;
};

// Inflates a zlib stream (RFC 1950, 1951) byte by byte from the image data.
class Inflater {
public:
    explicit Inflater(Chunks& chunks) : chunks(chunks) {}

    bool Start() {
        const int cmf = chunks.DataByte();
        const int flags = chunks.DataByte();
        if (cmf < 0 || flags < 0 || (cmf & 15) != 8 || (cmf >> 4) > 7 || ((cmf << 8) | flags) % 31 != 0 ||
            (flags & 0x20) != 0) {
            return false;
        }
        return true;
    }

    // Fills `out` with the next `count` inflated bytes; false when the stream ends first
    // or is damaged.
    bool Read(uint8_t* out, std::size_t count) {
        while (count > 0) {
            if (copyLeft > 0) {
                const uint8_t byte = window[(windowAt - copyDistance) & kWindowMask];
                Put(byte);
                *out++ = byte;
                --count;
                --copyLeft;
                continue;
            }
            if (storedLeft > 0) {
                const int byte = chunks.DataByte();
                if (byte < 0) return false;
                Put(uint8_t(byte));
                *out++ = uint8_t(byte);
                --count;
                --storedLeft;
                continue;
            }
            if (!NextSymbol(out, count)) return false;
        }
        return true;
    }

    // The stream ends here: what follows is only the ends of blocks, and the checksum,
    // which matches.
    bool Finish() {
        while (copyLeft == 0 && storedLeft == 0 && !(lastBlock && !inBlock)) {
            if (!inBlock) {
                if (!StartBlock()) return false;
                continue;
            }
            int symbol = 0;
            if (!Decode(literals, symbol) || symbol != 256) return false;
            inBlock = false;
        }
        if (copyLeft > 0 || storedLeft > 0) return false;
        // The checksum starts at the next byte boundary.
        bitBuffer = 0;
        bitCount = 0;
        uint32_t stored = 0;
        for (int i = 0; i < 4; ++i) {
            const int byte = chunks.DataByte();
            if (byte < 0) return false;
            stored = stored << 8 | uint32_t(byte);
        }
        return stored == (adlerB << 16 | adlerA);
    }

private:
    static constexpr std::size_t kWindowMask = 32767;
    struct Huffman {
        uint16_t counts[16] = {};
        uint16_t symbols[320] = {};
    };

    void Put(uint8_t byte) {
        window[windowAt++ & kWindowMask] = byte;
        adlerA += byte;
        if (adlerA >= 65521) adlerA -= 65521;
        adlerB += adlerA;
        if (adlerB >= 65521) adlerB -= 65521;
    }

    bool Bits(int need, uint32_t& value) {
        while (bitCount < need) {
            const int byte = chunks.DataByte();
            if (byte < 0) return false;
            bitBuffer |= uint32_t(byte) << bitCount;
            bitCount += 8;
        }
        value = bitBuffer & ((1u << need) - 1);
        bitBuffer >>= need;
        bitCount -= need;
        return true;
    }

    bool Decode(const Huffman& h, int& symbol) {
        int code = 0, first = 0, index = 0;
        for (int length = 1; length < 16; ++length) {
            uint32_t bit = 0;
            if (!Bits(1, bit)) return false;
            code |= int(bit);
            const int count = h.counts[length];
            if (code - count < first) {
                symbol = h.symbols[index + (code - first)];
                return true;
            }
            index += count;
            first += count;
            first <<= 1;
            code <<= 1;
        }
        return false;
    }

    // A canonical code from its lengths; false for an over-subscribed set, or an
    // incomplete one unless it has a single code (as zlib allows for distances).
    static bool Build(Huffman& h, const uint8_t* lengths, int n) {
        std::fill(std::begin(h.counts), std::end(h.counts), uint16_t(0));
        for (int s = 0; s < n; ++s) h.counts[lengths[s]]++;
        if (h.counts[0] == n) return true;
        int left = 1;
        for (int length = 1; length < 16; ++length) {
            left <<= 1;
            left -= h.counts[length];
            if (left < 0) return false;
        }
        uint16_t offsets[16] = {};
        for (int length = 1; length < 15; ++length) offsets[length + 1] = uint16_t(offsets[length] + h.counts[length]);
        for (int s = 0; s < n; ++s)
            if (lengths[s] != 0) h.symbols[offsets[lengths[s]]++] = uint16_t(s);
        return left == 0 || n - h.counts[0] == 1;
    }

    bool StartBlock() {
        if (lastBlock) return false;
        uint32_t header = 0;
        if (!Bits(3, header)) return false;
        lastBlock = (header & 1) != 0;
        const uint32_t type = header >> 1;
        if (type == 0) {
            bitBuffer = 0;
            bitCount = 0;
            uint8_t sizes[4];
            for (uint8_t& b : sizes) {
                const int byte = chunks.DataByte();
                if (byte < 0) return false;
                b = uint8_t(byte);
            }
            const uint32_t length = sizes[0] | uint32_t(sizes[1]) << 8;
            if ((length ^ 0xFFFFu) != (sizes[2] | uint32_t(sizes[3]) << 8)) return false;
            storedLeft = length;
            inBlock = false;
            return true;
        }
        if (type == 1) return FixedCodes();
        if (type == 2) return DynamicCodes();
        return false;
    }

    bool FixedCodes() {
        uint8_t lengths[320];
        for (int s = 0; s < 144; ++s) lengths[s] = 8;
        for (int s = 144; s < 256; ++s) lengths[s] = 9;
        for (int s = 256; s < 280; ++s) lengths[s] = 7;
        for (int s = 280; s < 288; ++s) lengths[s] = 8;
        for (int s = 0; s < 30; ++s) lengths[288 + s] = 5;
        Build(literals, lengths, 288);
        Build(distances, lengths + 288, 30);
        inBlock = true;
        return true;
    }

    bool DynamicCodes() {
        uint32_t nLiterals = 0, nDistances = 0, nCodes = 0;
        if (!Bits(5, nLiterals) || !Bits(5, nDistances) || !Bits(4, nCodes)) return false;
        nLiterals += 257;
        nDistances += 1;
        nCodes += 4;
        if (nLiterals > 286 || nDistances > 30) return false;
        static const uint8_t order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        uint8_t lengths[320] = {};
        for (uint32_t i = 0; i < nCodes; ++i) {
            uint32_t length = 0;
            if (!Bits(3, length)) return false;
            lengths[order[i]] = uint8_t(length);
        }
        Huffman lengthCode;
        if (!Build(lengthCode, lengths, 19)) return false;
        std::fill(std::begin(lengths), std::end(lengths), uint8_t(0));
        for (uint32_t at = 0; at < nLiterals + nDistances;) {
            int symbol = 0;
            if (!Decode(lengthCode, symbol)) return false;
            if (symbol < 16) {
                lengths[at++] = uint8_t(symbol);
                continue;
            }
            uint32_t repeat = 0;
            uint8_t value = 0;
            if (symbol == 16) {
                if (at == 0 || !Bits(2, repeat)) return false;
                value = lengths[at - 1];
                repeat += 3;
            } else if (symbol == 17) {
                if (!Bits(3, repeat)) return false;
                repeat += 3;
            } else {
                if (!Bits(7, repeat)) return false;
                repeat += 11;
            }
            if (at + repeat > nLiterals + nDistances) return false;
            while (repeat-- > 0) lengths[at++] = value;
        }
        if (lengths[256] == 0) return false;
        uint8_t distanceLengths[30] = {};
        std::copy(lengths + nLiterals, lengths + nLiterals + nDistances, distanceLengths);
        if (!Build(literals, lengths, int(nLiterals)) || !Build(distances, distanceLengths, int(nDistances))) return false;
        inBlock = true;
        return true;
    }

    // One literal (written to `out`), the start of a copy, or the end of a block.
    bool NextSymbol(uint8_t*& out, std::size_t& count) {
        if (!inBlock) return StartBlock();
        int symbol = 0;
        if (!Decode(literals, symbol)) return false;
        if (symbol < 256) {
            Put(uint8_t(symbol));
            *out++ = uint8_t(symbol);
            --count;
            return true;
        }
        if (symbol == 256) {
            inBlock = false;
            return !lastBlock;
        }
        static const uint16_t lengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
        static const uint8_t lengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        static const uint16_t distanceBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                                                  33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                                                  1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
        static const uint8_t distanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                                  6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
        symbol -= 257;
        if (symbol >= 29) return false;
        uint32_t extra = 0;
        if (!Bits(lengthExtra[symbol], extra)) return false;
        const uint32_t length = lengthBase[symbol] + extra;
        int distanceSymbol = 0;
        if (!Decode(distances, distanceSymbol) || distanceSymbol >= 30) return false;
        if (!Bits(distanceExtra[distanceSymbol], extra)) return false;
        const uint32_t distance = distanceBase[distanceSymbol] + extra;
        if (distance > windowAt || distance > kWindowMask + 1) return false;
        copyLeft = length;
        copyDistance = distance;
        return true;
    }

    Chunks& chunks;
    uint32_t bitBuffer = 0;
    int bitCount = 0;
    bool lastBlock = false;
    bool inBlock = false;
    Huffman literals;
    Huffman distances;
    uint32_t storedLeft = 0;
    uint32_t copyLeft = 0;
    uint32_t copyDistance = 0;
    uint8_t window[kWindowMask + 1] = {};
    std::size_t windowAt = 0;
    uint32_t adlerA = 1;
    uint32_t adlerB = 0;
};

struct Header {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0;
    uint32_t colourType = 0;
    bool interlaced = false;
    uint32_t channels = 0;

    std::size_t RowBytes(uint32_t columns) const { return (std::size_t(columns) * channels * depth + 7) / 8; }
    std::size_t PixelBytes() const { return std::max<std::size_t>(1, channels * depth / 8); }
};

inline bool ReadHeader(Chunks& chunks, const KestrumDecodeLimits& limits, Header& header) {
    uint8_t signature[8];
    if (!chunks.ReadExactly(signature, 8) || std::memcmp(signature, "\x89PNG\r\n\x1A\n", 8) != 0) return false;
    uint32_t length = 0;
    char type[4];
    uint8_t data[13];
    if (!chunks.Next(length, type) || std::memcmp(type, "IHDR", 4) != 0 || length != 13 || !chunks.ReadData(data, 13) ||
        !chunks.EndChunk(true)) {
        return false;
    }
    header.width = Big32(data);
    header.height = Big32(data + 4);
    header.depth = data[8];
    header.colourType = data[9];
    header.interlaced = data[12] == 1;
    const uint32_t channels[7] = {1, 0, 3, 1, 2, 0, 4};
    if (header.colourType > 6 || channels[header.colourType] == 0 || data[10] != 0 || data[11] != 0 || data[12] > 1)
        return false;
    header.channels = channels[header.colourType];
    const uint32_t depth = header.depth;
    const bool depthFits = header.colourType == 0   ? (depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16)
                           : header.colourType == 3 ? (depth == 1 || depth == 2 || depth == 4 || depth == 8)
                                                    : (depth == 8 || depth == 16);
    return depthFits && KestrumFitsLimits(header.width, header.height, &limits);
}

// Turns rows of samples into RGBA, with what PLTE and tRNS say.
class Converter {
public:
    explicit Converter(const Header& header) : header(header) { alpha.fill(255); }

    bool TakeChunk(const char type[4], uint32_t length, Chunks& chunks) {
        uint8_t data[768];
        if (std::memcmp(type, "PLTE", 4) == 0) {
            if (length % 3 != 0 || length > 768 || length == 0 || !chunks.ReadData(data, length) || !chunks.EndChunk(true))
                return false;
            for (uint32_t i = 0; i < length / 3; ++i) colours[i] = Rgba(data[3 * i], data[3 * i + 1], data[3 * i + 2]);
            sawPalette = true;
            paletteEntries = length / 3;
            return true;
        }
        if (std::memcmp(type, "tRNS", 4) == 0 && length <= 256) {
            if (!chunks.ReadData(data, length)) return false;
            // A damaged, repeated or misplaced tRNS is dropped, as libpng drops it.
            if (!chunks.EndChunk(true) || sawTransparency) return true;
            sawTransparency = true;
            if (header.colourType == 3 && sawPalette && length <= paletteEntries) {
                for (uint32_t i = 0; i < length; ++i) alpha[i] = data[i];
            } else if (header.colourType == 0 && length == 2) {
                key[0] = key[1] = key[2] = uint16_t(data[0] << 8 | data[1]);
                keyed = true;
            } else if (header.colourType == 2 && length == 6) {
                for (int c = 0; c < 3; ++c) key[c] = uint16_t(data[2 * c] << 8 | data[2 * c + 1]);
                keyed = true;
            }
            return true;
        }
        // Another critical chunk than these cannot be read.
        if ((type[0] & 0x20) == 0) return false;
        return chunks.EndChunk(false);
    }

    // A palette image needs its PLTE before the data.
    bool Ready() const { return header.colourType != 3 || sawPalette; }

    // Pixel `x` of a row of `samples`.
    Rgba Pixel(const uint8_t* samples, uint32_t x) const {
        const uint32_t depth = header.depth;
        if (depth < 8) {
            const std::size_t bit = std::size_t(x) * depth;
            const uint32_t value = (samples[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
            if (header.colourType == 3) return WithAlpha(colours[value], alpha[value]);
            const uint8_t grey = uint8_t(value * (255 / ((1u << depth) - 1)));
            return Rgba(grey, grey, grey, keyed && value == key[0] ? 0 : 255);
        }
        const uint32_t bytes = depth / 8;
        const uint8_t* p = samples + std::size_t(x) * header.channels * bytes;
        const auto sample = [p, bytes](uint32_t c) -> uint16_t {
            return bytes == 1 ? p[c] : uint16_t(p[2 * c] << 8 | p[2 * c + 1]);
        };
        const auto eight = [bytes](uint16_t v) -> uint8_t {
            if (bytes == 1) return uint8_t(v);
            // libpng's png_set_scale_16: the high byte, corrected by the low one.
            const int high = v >> 8;
            return uint8_t(high + (((int(v & 255) - high + 128) * 65535) >> 24));
        };
        switch (header.colourType) {
        case 0: {
            const uint8_t grey = eight(sample(0));
            return Rgba(grey, grey, grey, keyed && sample(0) == key[0] ? 0 : 255);
        }
        case 2: {
            const bool clear = keyed && sample(0) == key[0] && sample(1) == key[1] && sample(2) == key[2];
            return Rgba(eight(sample(0)), eight(sample(1)), eight(sample(2)), clear ? 0 : 255);
        }
        case 3: return WithAlpha(colours[p[0]], alpha[p[0]]);
        case 4: {
            const uint8_t grey = eight(sample(0));
            return Rgba(grey, grey, grey, eight(sample(1)));
        }
        default: return Rgba(eight(sample(0)), eight(sample(1)), eight(sample(2)), eight(sample(3)));
        }
    }

private:
    static Rgba WithAlpha(Rgba colour, uint8_t a) {
        colour.a = a;
        return colour;
    }

    const Header& header;
    std::array<Rgba, 256> colours{};  // opaque black past the palette's end, as libpng
    std::array<uint8_t, 256> alpha{};
    uint16_t key[3] = {};
    bool keyed = false;
    bool sawPalette = false;
    bool sawTransparency = false;
    uint32_t paletteEntries = 0;
};

inline uint8_t Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Undoes a row's filter in place, against the row above (zeros for the first).
inline bool Unfilter(int filter, uint8_t* row, const uint8_t* above, std::size_t size, std::size_t step) {
    switch (filter) {
    case 0: return true;
    case 1:
        for (std::size_t i = step; i < size; ++i) row[i] = uint8_t(row[i] + row[i - step]);
        return true;
    case 2:
        for (std::size_t i = 0; i < size; ++i) row[i] = uint8_t(row[i] + above[i]);
        return true;
    case 3:
        for (std::size_t i = 0; i < size; ++i)
            row[i] = uint8_t(row[i] + ((i >= step ? row[i - step] : 0) + above[i]) / 2);
        return true;
    case 4:
        for (std::size_t i = 0; i < size; ++i)
            row[i] = uint8_t(row[i] + Paeth(i >= step ? row[i - step] : 0, above[i], i >= step ? above[i - step] : 0));
        return true;
    default: return false;
    }
}

}  // namespace png_stream

// Decodes the PNG that `read` yields into `pixels` (empty on entry): width x height RGBA
// pixels, rows grown one by one into room reserved once (an interlaced image takes all
// of it at the start). False on any damage, truncation, or a size past `limits`.
inline bool DecodePngStream(const PngByteReader& read, const KestrumDecodeLimits& limits, std::vector<Rgba>& pixels,
                            uint32_t& width, uint32_t& height) {
    using namespace png_stream;
    // Some 100 KiB of buffers: on the heap, not on a thread's stack.
    const auto chunksHeld = std::make_unique<Chunks>(read);
    Chunks& chunks = *chunksHeld;
    Header header;
    if (!ReadHeader(chunks, limits, header)) return false;
    Converter converter(header);
    uint32_t length = 0;
    char type[4];
    for (;;) {
        if (!chunks.Next(length, type)) return false;
        if (std::memcmp(type, "IDAT", 4) == 0) break;
        if (std::memcmp(type, "IEND", 4) == 0 || !converter.TakeChunk(type, length, chunks)) return false;
    }
    if (!converter.Ready()) return false;
    chunks.inData = true;
    const auto inflaterHeld = std::make_unique<Inflater>(chunks);
    Inflater& inflater = *inflaterHeld;
    if (!inflater.Start()) return false;
    width = header.width;
    height = header.height;
    try {
        pixels.reserve(std::size_t(width) * height);
        if (header.interlaced) pixels.resize(std::size_t(width) * height);
    } catch (const std::exception&) {
        return false;
    }
    const std::size_t step = header.PixelBytes();
    std::vector<uint8_t> previous(header.RowBytes(width) + 1), current(header.RowBytes(width) + 1);
    // Adam7's passes: first column and row, and their steps; one pass without interlacing.
    static const uint32_t adam7[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                         {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    static const uint32_t whole[1][4] = {{0, 0, 1, 1}};
    const uint32_t(*passes)[4] = header.interlaced ? adam7 : whole;
    const int passCount = header.interlaced ? 7 : 1;
    for (int p = 0; p < passCount; ++p) {
        const uint32_t* pass = passes[p];
        const uint32_t columns = width > pass[0] ? (width - pass[0] + pass[2] - 1) / pass[2] : 0;
        const uint32_t rows = height > pass[1] ? (height - pass[1] + pass[3] - 1) / pass[3] : 0;
        if (columns == 0 || rows == 0) continue;
        const std::size_t size = header.RowBytes(columns);
        std::fill(previous.begin(), previous.end(), uint8_t(0));
        for (uint32_t r = 0; r < rows; ++r) {
            if (!inflater.Read(current.data(), size + 1) ||
                !Unfilter(current[0], current.data() + 1, previous.data() + 1, size, step)) {
                return false;
            }
            const uint32_t y = pass[1] + r * pass[3];
            if (!header.interlaced) pixels.resize(std::size_t(y + 1) * width);
            Rgba* out = pixels.data() + std::size_t(y) * width;
            for (uint32_t c = 0; c < columns; ++c) out[pass[0] + c * pass[2]] = converter.Pixel(current.data() + 1, c);
            std::swap(previous, current);
        }
    }
    return inflater.Finish() && chunks.FinishFile();
}

}  // namespace vok
