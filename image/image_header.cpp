#include "image_header.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

namespace vok {

namespace {

// Random access to the image's bytes through two cached blocks: a directory and the
// data it points to can be read by turns without reading either again.
class HeaderBytes {
public:
    explicit HeaderBytes(const ImageByteReader& read) : read(read) {}

    // The byte at `at`, or -1 past the end.
    int At(uint64_t at) {
        for (Block& block : blocks) {
            if (at >= block.start && at - block.start < block.filled) {
                recent = &block;
                return block.bytes[at - block.start];
            }
        }
        Block& block = recent == &blocks[0] ? blocks[1] : blocks[0];
        block.start = at - at % sizeof block.bytes;
        block.filled = std::min(read(block.start, block.bytes, sizeof block.bytes), sizeof block.bytes);
        recent = &block;
        if (at - block.start >= block.filled) return -1;
        return block.bytes[at - block.start];
    }

    // `count` (1 to 4) bytes at `at` as one number; false when the image ends first.
    bool Number(uint64_t at, int count, bool bigEndian, uint32_t& value) {
        value = 0;
        for (int i = 0; i < count; ++i) {
            const int byte = At(at + uint64_t(i));
            if (byte < 0) return false;
            value |= uint32_t(byte) << (bigEndian ? 8 * (count - 1 - i) : 8 * i);
        }
        return true;
    }
    bool Big(uint64_t at, int count, uint32_t& value) { return Number(at, count, true, value); }
    bool Little(uint64_t at, int count, uint32_t& value) { return Number(at, count, false, value); }

    // Where the next byte `value` lies from `at` on, or the image's end.
    uint64_t Find(uint64_t at, uint8_t value) {
        for (;;) {
            if (At(at) < 0) return at;
            const Block& block = *recent;
            const uint8_t* from = block.bytes + (at - block.start);
            const uint8_t* found = static_cast<const uint8_t*>(std::memchr(from, value, block.filled - (at - block.start)));
            if (found != nullptr) return block.start + uint64_t(found - block.bytes);
            at = block.start + block.filled;
        }
    }

    // The image's length in bytes: found by doubling, then halving, the probe.
    uint64_t End() {
        if (end) return *end;
        uint64_t present = 0;  // At(present - 1) is a byte, or present is 0
        uint64_t absent = sizeof blocks[0].bytes;
        while (At(absent - 1) >= 0 && absent < (uint64_t(1) << 62)) {
            present = absent;
            absent *= 2;
        }
        while (absent - present > 1) {
            const uint64_t middle = present + (absent - present) / 2;
            (At(middle - 1) >= 0 ? present : absent) = middle;
        }
        end = present;
        return present;
    }

    bool Matches(uint64_t at, const char* text, std::size_t length) {
        for (std::size_t i = 0; i < length; ++i) {
            if (At(at + i) != uint8_t(text[i])) return false;
        }
        return true;
    }

private:
    struct Block {
        uint8_t bytes[4096];
        uint64_t start = 0;
        std::size_t filled = 0;
    };
    const ImageByteReader& read;
    Block blocks[2];
    const Block* recent = nullptr;
    std::optional<uint64_t> end;
};

const char kPngSignature[] = "\x89PNG\r\n\x1A\n";

ImageFormat FormatOf(HeaderBytes& bytes) {
    if (bytes.Matches(0, kPngSignature, 8)) return ImageFormat::Png;
    if (bytes.Matches(0, "\xFF\xD8\xFF", 3)) return ImageFormat::Jpeg;
    if (bytes.Matches(0, "GIF87a", 6) || bytes.Matches(0, "GIF89a", 6)) return ImageFormat::Gif;
    if (bytes.Matches(0, "BM", 2)) return ImageFormat::Bmp;
    if (bytes.Matches(0, "II*\0", 4) || bytes.Matches(0, "MM\0*", 4)) return ImageFormat::Tiff;
    if (bytes.Matches(0, "\0\0\1\0", 4)) return ImageFormat::Ico;
    return ImageFormat::Unknown;
}

struct Size {
    uint32_t width = 0;
    uint32_t height = 0;
    // As ImageHeader's.
    uint64_t dataBytes = 0;
    uint64_t leastDataBytes = 0;
    bool cutShort = false;

    void Include(const Size& other) {
        width = std::max(width, other.width);
        height = std::max(height, other.height);
    }
};

// A PNG at `at`: IHDR must be its first chunk.
bool PngSize(HeaderBytes& bytes, uint64_t at, Size& size) {
    return bytes.Matches(at + 12, "IHDR", 4) && bytes.Big(at + 16, 4, size.width) && bytes.Big(at + 20, 4, size.height);
}

uint64_t SaturatingProduct(uint64_t a, uint64_t b) {
    if (a != 0 && b > std::numeric_limits<uint64_t>::max() / a) return std::numeric_limits<uint64_t>::max();
    return a * b;
}

uint64_t CeilingOfQuotient(uint64_t a, uint64_t b) { return a / b + (a % b != 0); }

// Deflate expands its input at most 1032 times: two bits (the shortest codes for a length
// and a distance) stand for at most 258 bytes.
constexpr uint64_t kDeflateMostExpansion = 1032;

// The bytes a PNG's pixel data inflates to: every row of every pass has a filter byte and
// its packed samples. 0 for a colour type or bit depth that PNG does not have.
uint64_t PngInflatedBytes(uint32_t width, uint32_t height, uint32_t depth, uint32_t colourType, bool interlaced) {
    const uint32_t channels[7] = {1, 0, 3, 1, 2, 0, 4};
    if (colourType > 6 || channels[colourType] == 0 || depth == 0 || depth > 16 || (depth & (depth - 1)) != 0) return 0;
    const uint64_t bits = uint64_t(channels[colourType]) * depth;
    const auto rows = [bits](uint64_t columns, uint64_t count) -> uint64_t {
        if (columns == 0 || count == 0) return 0;
        return SaturatingProduct(count, 1 + CeilingOfQuotient(columns * bits, 8));
    };
    if (!interlaced) return rows(width, height);
    // Adam7: each pass's first column and row, and its steps.
    const uint32_t passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                   {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    uint64_t total = 0;
    for (const auto& pass : passes) {
        const uint64_t columns = width > pass[0] ? CeilingOfQuotient(width - pass[0], pass[2]) : 0;
        const uint64_t count = height > pass[1] ? CeilingOfQuotient(height - pass[1], pass[3]) : 0;
        // Seven passes of at most an eighth of the range each cannot overflow.
        total += std::min(rows(columns, count), std::numeric_limits<uint64_t>::max() / 8);
    }
    return total;
}

// The IDAT bytes the file holds (those of a chunk cut short by the end included) and the
// fewest that could inflate to the pixels IHDR claims. Walks the chunks to IEND.
void PngData(HeaderBytes& bytes, Size& size) {
    uint32_t depth = 0;
    uint32_t colourType = 0;
    uint32_t interlace = 0;
    if (!bytes.Big(24, 1, depth) || !bytes.Big(25, 1, colourType) || !bytes.Big(28, 1, interlace)) return;
    const uint64_t inflated = PngInflatedBytes(size.width, size.height, depth, colourType, interlace != 0);
    size.leastDataBytes = CeilingOfQuotient(inflated, kDeflateMostExpansion);
    const uint64_t end = bytes.End();
    uint64_t at = 8;
    for (; at + 8 <= end && !bytes.Matches(at + 4, "IEND", 4);) {
        uint32_t length = 0;
        if (!bytes.Big(at, 4, length)) break;
        const uint64_t data = at + 8;
        if (bytes.Matches(at + 4, "IDAT", 4)) size.dataBytes += std::min<uint64_t>(length, end - data);
        at = data + uint64_t(length) + 4;
    }
    size.cutShort = at + 12 > end;
}

bool HasNoSegment(int marker) { return marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8); }

bool IsArithmeticFrame(int marker) { return marker >= 0xC9; }

// Whether the scans from `at` on reach the EOI marker: entropy-coded data holds 0xFF only
// as 0xFF 0x00 or a restart marker; any other marker starts a segment (tables, the next
// scan) whose length is skipped.
bool ReachesEndOfImage(HeaderBytes& bytes, uint64_t at) {
    for (;;) {
        at = bytes.Find(at, 0xFF);
        int marker = bytes.At(++at);
        while (marker == 0xFF) marker = bytes.At(++at);
        if (marker < 0) return false;
        ++at;
        if (marker == 0xD9) return true;
        if (marker == 0x00 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        uint32_t length = 0;
        if (!bytes.Big(at, 2, length) || length < 2) return false;
        at += length;
    }
}

// The fewest bytes of Huffman-coded data that can hold the frame at `at` (its segment's
// length field): a scan codes every 8 x 8 block of its components with at least one bit,
// and the first scan has at least one component. 0 for arithmetic coding, which can code
// a block in less than a bit.
uint64_t JpegLeastDataBytes(HeaderBytes& bytes, uint64_t at, int marker, const Size& size) {
    uint32_t count = 0;
    if (IsArithmeticFrame(marker) || !bytes.Big(at + 7, 1, count) || count == 0) return 0;
    uint32_t most[2] = {1, 1};
    uint32_t factors[256][2] = {};
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t sampling = 0;
        if (!bytes.Big(at + 9 + 3 * uint64_t(i), 1, sampling)) return 0;
        factors[i][0] = sampling >> 4;
        factors[i][1] = sampling & 15;
        if (factors[i][0] == 0 || factors[i][1] == 0) return 0;
        most[0] = std::max(most[0], factors[i][0]);
        most[1] = std::max(most[1], factors[i][1]);
    }
    uint64_t fewestBlocks = std::numeric_limits<uint64_t>::max();
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t width = CeilingOfQuotient(uint64_t(size.width) * factors[i][0], most[0]);
        const uint64_t height = CeilingOfQuotient(uint64_t(size.height) * factors[i][1], most[1]);
        fewestBlocks = std::min(fewestBlocks, CeilingOfQuotient(width, 8) * CeilingOfQuotient(height, 8));
    }
    return CeilingOfQuotient(fewestBlocks, 8);
}

// Walks the segments after SOI to the frame header, and on to the first scan for the data
// bound; `scanned` tells whether it got there. Bytes between segments that are no marker
// are skipped, as decoders do.
bool JpegSegments(HeaderBytes& bytes, Size& size, bool& scanned) {
    uint64_t at = 2;
    bool framed = false;
    for (;;) {
        int byte = bytes.At(at);
        while (byte >= 0 && byte != 0xFF) byte = bytes.At(++at);
        while (byte == 0xFF) byte = bytes.At(++at);
        if (byte < 0) return framed;
        const int marker = byte;
        ++at;
        if (HasNoSegment(marker)) continue;
        // The image ends, or its data starts, before any frame header.
        if (marker == 0xD9 || (marker == 0xDA && !framed)) return framed;
        uint32_t length = 0;
        if (!bytes.Big(at, 2, length) || length < 2) return framed;
        if (marker == 0xDA) {
            size.dataBytes = bytes.End() > at + length ? bytes.End() - (at + length) : 0;
            size.cutShort = !ReachesEndOfImage(bytes, at + length);
            scanned = true;
            return true;
        }
        if (IsJpegFrameMarker(marker) && !framed) {
            if (!bytes.Big(at + 3, 2, size.height) || !bytes.Big(at + 5, 2, size.width)) return false;
            framed = true;
            size.leastDataBytes = JpegLeastDataBytes(bytes, at, marker, size);
        }
        at += length;
    }
}

// The frame's size and data bound. A frame whose file ends before its first scan is cut
// short.
bool JpegSize(HeaderBytes& bytes, Size& size) {
    bool scanned = false;
    const bool framed = JpegSegments(bytes, size, scanned);
    if (framed && !scanned) size.cutShort = true;
    return framed;
}

uint64_t ColourTableBytes(uint32_t flags) { return (flags & 0x80) ? 3 * (uint64_t(2) << (flags & 7)) : 0; }

// Past a chain of data sub-blocks; false when the image ends first.
bool SkipSubBlocks(HeaderBytes& bytes, uint64_t& at) {
    for (;;) {
        const int length = bytes.At(at);
        if (length < 0) return false;
        at += uint64_t(length) + 1;
        if (length == 0) return true;
    }
}

// The canvas and every frame, up to the trailer or to where the data stops making sense.
bool GifSize(HeaderBytes& bytes, Size& size) {
    uint32_t flags = 0;
    if (!bytes.Little(6, 2, size.width) || !bytes.Little(8, 2, size.height) || !bytes.Little(10, 1, flags)) {
        return false;
    }
    uint64_t at = 13 + ColourTableBytes(flags);
    for (;;) {
        const int block = bytes.At(at);
        if (block == 0x21) {
            at += 2;
            if (!SkipSubBlocks(bytes, at)) return true;
        } else if (block == 0x2C) {
            Size frame;
            if (!bytes.Little(at + 5, 2, frame.width) || !bytes.Little(at + 7, 2, frame.height) ||
                !bytes.Little(at + 9, 1, flags)) {
                return true;
            }
            size.Include(frame);
            // The descriptor, a local colour table, the LZW code size, then the data.
            at += 10 + ColourTableBytes(flags) + 1;
            if (!SkipSubBlocks(bytes, at)) return true;
        } else {
            return true;
        }
    }
}

// A bitmap's own header at `at` (after a BMP file header, or in an icon). Rows may run
// upwards or downwards: the height's sign says which.
bool DibSize(HeaderBytes& bytes, uint64_t at, Size& size) {
    uint32_t headerSize = 0;
    if (!bytes.Little(at, 4, headerSize)) return false;
    if (headerSize == 12) return bytes.Little(at + 4, 2, size.width) && bytes.Little(at + 6, 2, size.height);
    uint32_t width = 0;
    uint32_t height = 0;
    if (headerSize < 16 || !bytes.Little(at + 4, 4, width) || !bytes.Little(at + 8, 4, height)) return false;
    if (width >= 0x80000000u) return false;
    size.width = width;
    size.height = height >= 0x80000000u ? 0u - height : height;
    return true;
}

// The first directory: ImageWidth (256) and ImageLength (257), each a SHORT or a LONG.
bool TiffSize(HeaderBytes& bytes, Size& size) {
    const bool big = bytes.At(0) == 'M';
    uint32_t directory = 0;
    uint32_t count = 0;
    if (!bytes.Number(4, 4, big, directory) || !bytes.Number(directory, 2, big, count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t entry = uint64_t(directory) + 2 + 12 * uint64_t(i);
        uint32_t tag = 0;
        uint32_t type = 0;
        if (!bytes.Number(entry, 2, big, tag) || !bytes.Number(entry + 2, 2, big, type)) return false;
        if (tag != 256 && tag != 257) continue;
        // A SHORT sits in the first two bytes of the value field; a LONG fills it.
        if (type != 3 && type != 4) return false;
        if (!bytes.Number(entry + 8, type == 3 ? 2 : 4, big, tag == 256 ? size.width : size.height)) return false;
    }
    return true;
}

// Every entry's own image: a PNG, or a bitmap whose height counts its mask as well.
bool IcoSize(HeaderBytes& bytes, Size& size) {
    uint32_t count = 0;
    if (!bytes.Little(4, 2, count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset = 0;
        if (!bytes.Little(6 + 16 * uint64_t(i) + 12, 4, offset)) return false;
        Size entry;
        if (bytes.Matches(offset, kPngSignature, 8)) {
            if (!PngSize(bytes, offset, entry)) return false;
        } else {
            if (!DibSize(bytes, offset, entry)) return false;
            entry.height /= 2;
        }
        size.Include(entry);
    }
    return true;
}

bool SizeOf(HeaderBytes& bytes, ImageFormat format, Size& size) {
    switch (format) {
    case ImageFormat::Png:
        if (!PngSize(bytes, 0, size)) return false;
        PngData(bytes, size);
        return true;
    case ImageFormat::Jpeg: return JpegSize(bytes, size);
    case ImageFormat::Gif: return GifSize(bytes, size);
    case ImageFormat::Bmp: return DibSize(bytes, 14, size);
    case ImageFormat::Tiff: return TiffSize(bytes, size);
    case ImageFormat::Ico: return IcoSize(bytes, size);
    case ImageFormat::Unknown: break;
    }
    return false;
}

}  // namespace

bool IsJpegFrameMarker(int marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

ImageHeader ReadImageHeader(const ImageByteReader& read) {
    HeaderBytes bytes(read);
    ImageHeader header;
    header.format = FormatOf(bytes);
    Size size;
    if (SizeOf(bytes, header.format, size)) {
        header.width = size.width;
        header.height = size.height;
        header.dataBytes = size.dataBytes;
        header.leastDataBytes = size.leastDataBytes;
        header.cutShort = size.cutShort;
    }
    return header;
}

ImageHeader ReadImageHeader(const uint8_t* bytes, std::size_t size) {
    return ReadImageHeader([bytes, size](uint64_t offset, uint8_t* out, std::size_t count) -> std::size_t {
        if (bytes == nullptr || offset >= size) return 0;
        const std::size_t copied = std::min<uint64_t>(count, size - offset);
        std::memcpy(out, bytes + offset, copied);
        return copied;
    });
}

}  // namespace vok
