#include "image_loader_browser.h"

#include <exception>
#include <istream>
#include <vector>

#include "browser_decode.h"
#include "image_front.h"

namespace vok {

namespace {

// The decoder writes into the surface's pixels, row by row within room reserved once.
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
        if (rows.pixels.size() < end) rows.pixels.resize(end);
        return reinterpret_cast<unsigned char*>(rows.pixels.data() + end - rows.width);
    }
};

std::size_t ReadStream(void* context, unsigned char* out, std::size_t count) {
    auto& stream = *static_cast<std::istream*>(context);
    stream.read(reinterpret_cast<char*>(out), std::streamsize(count));
    return std::size_t(stream.gcount());
}

// The back half: PNG and JPEG, as the Linux loader's.
class BrowserDecoder : public ImageDecoder {
public:
    bool Decode(const ImageBytes& bytes, ImageHeader& header, const KestrumDecodeLimits& limits,
                std::vector<Rgba>& pixels) override {
        if (header.format != ImageFormat::Png && header.format != ImageFormat::Jpeg) return false;
        KestrumByteSource source{bytes.data, bytes.size, nullptr, nullptr};
        if (bytes.file) source = KestrumByteSource{nullptr, 0, &ReadStream, bytes.file};
        SurfaceRows rows{pixels};
        const KestrumImageSink sink{&rows, &SurfaceRows::Start, &SurfaceRows::Row};
        const int decoded = header.format == ImageFormat::Png ? KestrumBrowserDecodePng(&source, &limits, &sink)
                                                              : KestrumBrowserDecodeJpeg(&source, &limits, &sink);
        header.width = rows.width;
        header.height = rows.height;
        return decoded != 0;
    }
};

}  // namespace

ImageLoader_Browser::ImageLoader_Browser(const KestrumDecodeLimits& limits) : limits(limits) {}

ImageLoader_Browser::~ImageLoader_Browser() = default;

Status ImageLoader_Browser::ReadImage(Surface& surface, const std::string& path, AssetArchive* archive) {
    BrowserDecoder decoder;
    return ReadImageWith(decoder, surface, path, archive, limits);
}

Status ImageLoader_Browser::ReadImageFromMemory(Surface& surface, const uint8_t* bytes, std::size_t size) {
    BrowserDecoder decoder;
    return ReadImageFromMemoryWith(decoder, surface, bytes, size, limits);
}

}  // namespace vok
