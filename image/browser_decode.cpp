#include "browser_decode.h"

#include <emscripten/threading.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "crc32.h"
#include "image_header.h"

extern "C" {
// In library_browser_image.js: starts decoding a BrowserDecodeJob on the page's main
// thread and returns.
void kestrum_browser_decode(void* job);
}

namespace {

// One decode handed to the page: library_browser_image.js reads and writes it as 32-bit
// words in this order.
struct BrowserDecodeJob {
    const unsigned char* bytes;
    uint32_t size;
    uint32_t maxSide;
    uint32_t maxPixels;
    // 0 while the page decodes, 1 once the fields below are written; a futex word.
    alignas(4) std::atomic<uint32_t> state;
    int32_t ok;
    uint32_t width;
    uint32_t height;
    unsigned char* rgba;
};
static_assert(sizeof(BrowserDecodeJob) == 36, "library_browser_image.js reads nine words");

uint32_t BigEndian32(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

uint32_t BigEndian16(const unsigned char* p) { return uint32_t(p[0]) << 8 | uint32_t(p[1]); }

// The browser shows whatever part of a PNG arrived, and takes damaged chunks in its stride,
// where libpng fails. So the chunks are walked first, as libpng reads them: IHDR first,
// every chunk whole, critical chunks with a correct CRC, and IEND reached.
bool PngIsWhole(const unsigned char* bytes, std::size_t size, const KestrumDecodeLimits& limits, uint32_t& width,
                uint32_t& height) {
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size < 8 || std::memcmp(bytes, signature, 8) != 0) return false;
    std::size_t at = 8;
    bool first = true;
    while (size - at >= 12) {
        const uint32_t length = BigEndian32(bytes + at);
        const unsigned char* type = bytes + at + 4;
        if (length > 0x7FFFFFFFu || length > size - at - 12) return false;
        const bool critical = (type[0] & 0x20) == 0;
        if (critical && vok::Crc32(type, 4 + std::size_t(length)) != BigEndian32(type + 4 + length)) return false;
        if (first) {
            if (std::memcmp(type, "IHDR", 4) != 0 || length != 13) return false;
            width = BigEndian32(type + 4);
            height = BigEndian32(type + 8);
            if (!KestrumFitsLimits(width, height, &limits)) return false;
            first = false;
        }
        if (std::memcmp(type, "IEND", 4) == 0) return true;
        at += 12 + std::size_t(length);
    }
    return false;
}

// What the frame header says, for the check of the first scan.
struct JpegFrame {
    uint32_t width = 0;
    uint32_t height = 0;
    bool huffman = false;
    unsigned componentCount = 0;
    unsigned ids[4] = {};
    unsigned horizontal[4] = {};
    unsigned vertical[4] = {};
    unsigned largestHorizontal = 1;
    unsigned largestVertical = 1;
};

bool ReadFrame(const unsigned char* segment, uint32_t length, unsigned marker, JpegFrame& frame) {
    if (length < 8) return false;
    frame.height = BigEndian16(segment + 3);
    frame.width = BigEndian16(segment + 5);
    // Sequential and progressive Huffman coding; lossless and arithmetic coding have no
    // lower bound on their data.
    frame.huffman = marker == 0xC0 || marker == 0xC1 || marker == 0xC2;
    frame.componentCount = segment[7];
    if (frame.componentCount == 0 || frame.componentCount > 4 || length < 8 + 3 * frame.componentCount) return false;
    for (unsigned i = 0; i < frame.componentCount; ++i) {
        frame.ids[i] = segment[8 + 3 * i];
        frame.horizontal[i] = std::max(1u, unsigned(segment[9 + 3 * i] >> 4));
        frame.vertical[i] = std::max(1u, unsigned(segment[9 + 3 * i] & 15));
        frame.largestHorizontal = std::max(frame.largestHorizontal, frame.horizontal[i]);
        frame.largestVertical = std::max(frame.largestVertical, frame.vertical[i]);
    }
    return true;
}

uint64_t CeilDiv(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

// Blocks of 8 x 8 samples that a scan of `scanComponents` (the SOS segment's count) codes
// at least: those of its one component, or one per MCU for an interleaved scan.
uint64_t BlocksInScan(const JpegFrame& frame, const unsigned char* scan, uint32_t length) {
    const unsigned scanComponents = length >= 3 ? scan[2] : 0;
    if (scanComponents != 1) {
        return CeilDiv(frame.width, 8ull * frame.largestHorizontal) * CeilDiv(frame.height, 8ull * frame.largestVertical);
    }
    for (unsigned i = 0; i < frame.componentCount; ++i) {
        if (length < 4 || frame.ids[i] != scan[3]) continue;
        const uint64_t width = CeilDiv(uint64_t(frame.width) * frame.horizontal[i], frame.largestHorizontal);
        const uint64_t height = CeilDiv(uint64_t(frame.height) * frame.vertical[i], frame.largestVertical);
        return CeilDiv(width, 8) * CeilDiv(height, 8);
    }
    return 0;
}

// Skips a scan's entropy-coded data: to the next marker that is neither a stuffed 0xFF nor
// a restart marker. False when the data runs to the end.
bool SkipScanData(const unsigned char* bytes, std::size_t size, std::size_t& at) {
    for (; at + 1 < size; ++at) {
        if (bytes[at] != 0xFF) continue;
        const unsigned next = bytes[at + 1];
        if (next != 0x00 && next != 0xFF && !(next >= 0xD0 && next <= 0xD7)) return true;
    }
    return false;
}

// The browser fills in what a truncated JPEG lacks, where libjpeg (with every warning
// failing, as decode.h's decoder has it) fails. So the markers are walked first: segments
// whole, a frame header within the limits, at most the limits' scans, and an end of image
// after them. Huffman codes take a bit at least per block, so a first scan with fewer bits
// than blocks stands for a picture that its data cannot hold (a few bytes claiming a huge
// image): libjpeg runs out of data there. Other damage inside coded data is not seen here.
bool JpegIsWhole(const unsigned char* bytes, std::size_t size, const KestrumDecodeLimits& limits, uint32_t& width,
                 uint32_t& height) {
    if (size < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return false;
    std::size_t at = 2;
    JpegFrame frame;
    bool framed = false;
    int scans = 0;
    while (at < size) {
        if (bytes[at] != 0xFF) return false;
        while (at < size && bytes[at] == 0xFF) ++at;
        if (at >= size) return false;
        const unsigned marker = bytes[at++];
        if (marker == 0xD9) return framed && scans > 0;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        if (size - at < 2) return false;
        const uint32_t length = BigEndian16(bytes + at);
        if (length < 2 || length > size - at) return false;
        const unsigned char* segment = bytes + at;
        if (vok::IsJpegFrameMarker(int(marker))) {
            if (framed || !ReadFrame(segment, length, marker, frame)) return false;
            width = frame.width;
            height = frame.height;
            if (!KestrumFitsLimits(width, height, &limits)) return false;
            framed = true;
        }
        at += length;
        if (marker == 0xDA) {
            if (!framed || ++scans > limits.jpegScans) return false;
            const std::size_t dataStart = at;
            if (!SkipScanData(bytes, size, at)) return false;
            if (scans == 1 && frame.huffman && uint64_t(at - dataStart) * 8 < BlocksInScan(frame, segment, length))
                return false;
        }
    }
    return false;
}

// The browser's decode of `size` bytes, which must give width x height pixels.
bool DecodeInBrowser(const unsigned char* bytes, std::size_t size, uint32_t width, uint32_t height,
                     const KestrumDecodeLimits& limits, const KestrumImageSink& sink) {
    // The page's main thread cannot wait for its own decoders.
    if (emscripten_is_main_browser_thread() || size > 0xFFFFFFFFu) return false;
    BrowserDecodeJob job{};
    job.bytes = bytes;
    job.size = uint32_t(size);
    job.maxSide = limits.maxSide;
    job.maxPixels = limits.maxPixels > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(limits.maxPixels);
    job.state.store(0);
    kestrum_browser_decode(&job);
    while (job.state.load() == 0) emscripten_futex_wait(&job.state, 0, 1000.0);
    const std::unique_ptr<unsigned char, decltype(&std::free)> rgba(job.rgba, &std::free);
    // A decoder that turned the image (by an orientation tag, say) gives other sides than
    // the header: libpng and libjpeg never do.
    if (!job.ok || job.width != width || job.height != height) return false;
    if (!sink.start(sink.context, width, height)) return false;
    const std::size_t stride = std::size_t(width) * 4;
    for (uint32_t y = 0; y < height; ++y) {
        unsigned char* row = sink.row(sink.context, y);
        if (row == nullptr) return false;
        std::memcpy(row, rgba.get() + stride * y, stride);
    }
    return true;
}

// The bytes of `source` in memory: its own, or all that its stream holds.
bool Gather(const KestrumByteSource& source, std::vector<unsigned char>& read, const unsigned char*& bytes,
            std::size_t& size) {
    if (source.read == nullptr) {
        bytes = source.bytes;
        size = source.bytes != nullptr ? source.size : 0;
        return bytes != nullptr;
    }
    try {
        for (;;) {
            const std::size_t had = read.size();
            read.resize(had + (std::size_t(1) << 16));
            const std::size_t got = source.read(source.context, read.data() + had, read.size() - had);
            read.resize(had + got);
            if (got == 0) break;
        }
    } catch (const std::exception&) {
        return false;
    }
    bytes = read.data();
    size = read.size();
    return true;
}

using WholeCheck = bool (*)(const unsigned char*, std::size_t, const KestrumDecodeLimits&, uint32_t&, uint32_t&);

int DecodeChecked(WholeCheck isWhole, const KestrumByteSource* source, const KestrumDecodeLimits* limits,
                  const KestrumImageSink* sink) {
    std::vector<unsigned char> read;
    const unsigned char* bytes = nullptr;
    std::size_t size = 0;
    uint32_t width = 0, height = 0;
    if (!Gather(*source, read, bytes, size) || !isWhole(bytes, size, *limits, width, height)) return 0;
    return DecodeInBrowser(bytes, size, width, height, *limits, *sink) ? 1 : 0;
}

}  // namespace

extern "C" {

int KestrumBrowserDecodePng(const KestrumByteSource* source, const KestrumDecodeLimits* limits,
                            const KestrumImageSink* sink) {
    return DecodeChecked(&PngIsWhole, source, limits, sink);
}

int KestrumBrowserDecodeJpeg(const KestrumByteSource* source, const KestrumDecodeLimits* limits,
                             const KestrumImageSink* sink) {
    return DecodeChecked(&JpegIsWhole, source, limits, sink);
}
}
