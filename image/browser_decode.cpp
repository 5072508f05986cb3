#include "browser_decode.h"

#include <emscripten/threading.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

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

uint32_t Crc32(const unsigned char* bytes, std::size_t size) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> entries{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entries[n] = c;
        }
        return entries;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

bool WithinLimits(uint32_t width, uint32_t height, const KestrumDecodeLimits& limits) {
    return width > 0 && height > 0 && width <= limits.maxSide && height <= limits.maxSide &&
           uint64_t(width) * height <= limits.maxPixels;
}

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
        if (critical && Crc32(type, 4 + std::size_t(length)) != BigEndian32(type + 4 + length)) return false;
        if (first) {
            if (std::memcmp(type, "IHDR", 4) != 0 || length != 13) return false;
            width = BigEndian32(type + 4);
            height = BigEndian32(type + 8);
            if (!WithinLimits(width, height, limits)) return false;
            first = false;
        }
        if (std::memcmp(type, "IEND", 4) == 0) return true;
        at += 12 + std::size_t(length);
    }
    return false;
}

bool IsStartOfFrame(unsigned marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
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
// after them. Damage inside a scan's coded data is not seen here.
bool JpegIsWhole(const unsigned char* bytes, std::size_t size, const KestrumDecodeLimits& limits, uint32_t& width,
                 uint32_t& height) {
    if (size < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return false;
    std::size_t at = 2;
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
        if (IsStartOfFrame(marker)) {
            if (framed || length < 8) return false;
            height = BigEndian16(bytes + at + 3);
            width = BigEndian16(bytes + at + 5);
            if (!WithinLimits(width, height, limits)) return false;
            framed = true;
        }
        at += length;
        if (marker == 0xDA) {
            if (!framed || ++scans > limits.jpegScans) return false;
            if (!SkipScanData(bytes, size, at)) return false;
        }
    }
    return false;
}

int Decode(const unsigned char* bytes, std::size_t size, const KestrumDecodeLimits& limits,
           KestrumDecodedImage* out) {
    // The page's main thread cannot wait for its own decoders.
    if (emscripten_is_main_browser_thread() || size > 0xFFFFFFFFu) return 0;
    BrowserDecodeJob job{};
    job.bytes = bytes;
    job.size = uint32_t(size);
    job.maxSide = limits.maxSide;
    job.maxPixels = limits.maxPixels > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(limits.maxPixels);
    job.state.store(0);
    kestrum_browser_decode(&job);
    while (job.state.load() == 0) emscripten_futex_wait(&job.state, 0, 1000.0);
    if (!job.ok) {
        std::free(job.rgba);
        return 0;
    }
    out->width = job.width;
    out->height = job.height;
    out->rgba = job.rgba;
    return 1;
}

// Decodes an image whose header gave width x height, or 0 for a damaged one.
int DecodeChecked(uint32_t width, uint32_t height, const unsigned char* bytes, std::size_t size,
                  const KestrumDecodeLimits* limits, KestrumDecodedImage* out) {
    std::memset(out, 0, sizeof *out);
    if (width == 0) return 0;
    KestrumDecodedImage image{};
    if (!Decode(bytes, size, *limits, &image)) return 0;
    // A decoder that turned the image (by an orientation tag, say) gives other sides than
    // the header: libpng and libjpeg never do.
    if (image.width != width || image.height != height) {
        std::free(image.rgba);
        return 0;
    }
    *out = image;
    return 1;
}

}  // namespace

extern "C" {

int KestrumBrowserDecodePng(const unsigned char* bytes, size_t size, const KestrumDecodeLimits* limits,
                            KestrumDecodedImage* out) {
    uint32_t width = 0, height = 0;
    if (bytes == nullptr || !PngIsWhole(bytes, size, *limits, width, height)) width = 0;
    return DecodeChecked(width, height, bytes, size, limits, out);
}

int KestrumBrowserDecodeJpeg(const unsigned char* bytes, size_t size, const KestrumDecodeLimits* limits,
                             KestrumDecodedImage* out) {
    uint32_t width = 0, height = 0;
    if (bytes == nullptr || !JpegIsWhole(bytes, size, *limits, width, height)) width = 0;
    return DecodeChecked(width, height, bytes, size, limits, out);
}
}
