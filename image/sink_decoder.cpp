#include "sink_decoder.h"

#include <exception>
#include <istream>

namespace vok {

namespace {

// The decoder writes into the surface's pixels: room for the whole image is reserved
// once, and the array grows row by row within it, so no row ever moves.
struct SurfaceRows {
    std::vector<Rgba>& pixels;
    uint32_t width = 0;
    uint32_t height = 0;

    static int Start(void* context, uint32_t width, uint32_t height) {
        auto& rows = *static_cast<SurfaceRows*>(context);
        try {
            rows.pixels.reserve(std::size_t(width) * height);
        } catch (const std::exception&) {
            return 0;
        }
        rows.width = width;
        rows.height = height;
        return 1;
    }

    static unsigned char* Row(void* context, uint32_t y) {
        auto& rows = *static_cast<SurfaceRows*>(context);
        if (y >= rows.height) return nullptr;
        const std::size_t end = (std::size_t(y) + 1) * rows.width;
        // Within the reserved room: neither allocates nor throws.
        if (rows.pixels.size() < end) rows.pixels.resize(end);
        return reinterpret_cast<unsigned char*>(rows.pixels.data() + end - rows.width);
    }
};

std::size_t ReadStream(void* context, unsigned char* out, std::size_t count) {
    auto& stream = *static_cast<std::istream*>(context);
    stream.read(reinterpret_cast<char*>(out), std::streamsize(count));
    return std::size_t(stream.gcount());
}

}  // namespace

bool SinkDecoder::Decode(const ImageBytes& bytes, ImageHeader& header, const KestrumDecodeLimits& limits,
                         std::vector<Rgba>& pixels) {
    if (header.format != ImageFormat::Png && header.format != ImageFormat::Jpeg) return false;
    KestrumByteSource source{bytes.data, bytes.size, nullptr, nullptr};
    if (bytes.file) source = KestrumByteSource{nullptr, 0, &ReadStream, bytes.file};
    SurfaceRows rows{pixels};
    const KestrumImageSink sink{&rows, &SurfaceRows::Start, &SurfaceRows::Row};
    const int decoded = header.format == ImageFormat::Png ? png(&source, &limits, &sink)
                                                          : jpeg(&source, &limits, &sink);
    header.width = rows.width;
    header.height = rows.height;
    return decoded != 0;
}

}  // namespace vok
