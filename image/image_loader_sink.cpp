/*
 * Reads PNG and JPEG images through two C-style decode functions, which pull bytes from memory or
 * a stream and write rows into the surface's pixel array. Each read builds a decoder and hands it
 * to the shared front half with the limits. The decoder wraps the image bytes as a byte source and
 * the pixels as a sink, whose start callback must succeed before any row is asked for.
 */
#include "image_loader_sink.h"

#include <exception>
#include <istream>
#include <vector>

#include "image_front.h"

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
        // C decoders such as KestrumDecodePng call this, and an exception must not unwind through
        // them. A failed reserve therefore becomes 0 and leaves height at 0, for which Row hands
        // out only null.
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
        // With width 100, row 2 ends at pixel 300 and starts at pixel 200. A row asked for again
        // already exists and is not resized.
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

// The loader's back half: the format the header reader found picks the decode function.
class SinkDecoder : public ImageDecoder {
public:
    SinkDecoder(SinkDecodeFunction png, SinkDecodeFunction jpeg) : png(png), jpeg(jpeg) {}

    bool Decode(const ImageBytes& bytes, ImageHeader& header, const KestrumDecodeLimits& limits,
                std::vector<Rgba>& pixels) override {
        if (header.format != ImageFormat::Png && header.format != ImageFormat::Jpeg) return false;
        KestrumByteSource source{bytes.data, bytes.size, nullptr, nullptr};
        // A null read function marks bytes in memory; a file passes its stream instead.
        if (bytes.file) source = KestrumByteSource{nullptr, 0, &ReadStream, bytes.file};
        SurfaceRows rows{pixels};
        const KestrumImageSink sink{&rows, &SurfaceRows::Start, &SurfaceRows::Row};
        const int decoded = header.format == ImageFormat::Png ? png(&source, &limits, &sink)
                                                              : jpeg(&source, &limits, &sink);
        // Written back after a failure too: the size becomes 0 x 0 unless Start succeeded.
        header.width = rows.width;
        header.height = rows.height;
        return decoded != 0;
    }

private:
    SinkDecodeFunction png;
    SinkDecodeFunction jpeg;
};

}  // namespace

ImageLoader_Sink::ImageLoader_Sink(SinkDecodeFunction png, SinkDecodeFunction jpeg, const KestrumDecodeLimits& limits)
    : png(png), jpeg(jpeg), limits(limits) {}

ImageLoader_Sink::~ImageLoader_Sink() = default;

Status ImageLoader_Sink::ReadImage(Surface& surface, const std::string& path, AssetArchive* archive) {
    SinkDecoder decoder(png, jpeg);
    return ReadImageWith(decoder, surface, path, archive, limits);
}

Status ImageLoader_Sink::ReadImageFromMemory(Surface& surface, const uint8_t* bytes, std::size_t size) {
    SinkDecoder decoder(png, jpeg);
    return ReadImageFromMemoryWith(decoder, surface, bytes, size, limits);
}

}  // namespace vok
