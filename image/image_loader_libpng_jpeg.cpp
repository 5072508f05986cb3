#include "image_loader_libpng_jpeg.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <system_error>
#include <vector>

#include "decode.h"

namespace vok {

namespace {

enum class Format { Png, Jpeg, Unknown };

constexpr std::size_t kSignatureBytes = 8;

Format FormatOf(const uint8_t* bytes, std::size_t size) {
    static const uint8_t png[kSignatureBytes] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size >= sizeof png && std::memcmp(bytes, png, sizeof png) == 0) return Format::Png;
    if (size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return Format::Jpeg;
    return Format::Unknown;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

void Empty(Surface& surface) {
    surface.pixels.clear();
    surface.width = 0;
    surface.height = 0;
}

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

using DecodeCall = std::function<int(const KestrumImageSink*)>;

// Runs one decode into the surface. The dimensions are set only when every row arrived;
// a failed decode gives back whatever room it took.
Status Deliver(Surface& surface, const DecodeCall& decode) {
    SurfaceRows rows{surface.pixels};
    const KestrumImageSink sink{&rows, &SurfaceRows::Start, &SurfaceRows::Row};
    if (!decode(&sink) || surface.pixels.size() != std::size_t(rows.width) * rows.height) {
        std::vector<Rgba>().swap(surface.pixels);
        return Status::Failed;
    }
    surface.width = int32_t(rows.width);
    surface.height = int32_t(rows.height);
    return Status::Succeeded;
}

Status DecodeMemory(Surface& surface, const uint8_t* bytes, std::size_t size, const KestrumDecodeLimits& limits) {
    switch (FormatOf(bytes, size)) {
    case Format::Png:
        return Deliver(surface, [&](const KestrumImageSink* sink) {
            return KestrumDecodePngMemory(bytes, size, &limits, sink);
        });
    case Format::Jpeg:
        return Deliver(surface, [&](const KestrumImageSink* sink) {
            return KestrumDecodeJpegMemory(bytes, size, &limits, sink);
        });
    case Format::Unknown:
        break;
    }
    return Status::Failed;
}

// Streams the file through the decoder, which reads only as much as the image needs.
Status DecodeFile(Surface& surface, std::FILE* file, const KestrumDecodeLimits& limits) {
    uint8_t head[kSignatureBytes];
    const std::size_t got = std::fread(head, 1, sizeof head, file);
    const Format format = FormatOf(head, got);
    if (format == Format::Unknown || std::fseek(file, 0, SEEK_SET) != 0) return Status::Failed;
    return Deliver(surface, [&](const KestrumImageSink* sink) {
        return format == Format::Png ? KestrumDecodePngFile(file, &limits, sink)
                                     : KestrumDecodeJpegFile(file, &limits, sink);
    });
}

Status ReadFile(Surface& surface, const std::string& path, const KestrumDecodeLimits& limits) {
    // No file name holds a NUL byte; the C library would cut the path there.
    if (path.find('\0') != std::string::npos) return Status::NotFound;
    // Only a regular file is opened: a FIFO would wait for a writer, a device might never end.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(std::filesystem::u8path(path), error);
    if (status.type() == std::filesystem::file_type::not_found) return Status::NotFound;
    if (!std::filesystem::is_regular_file(status)) return Status::Failed;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return Status::Failed;
    return DecodeFile(surface, file.get(), limits);
}

Status ReadEntry(Surface& surface, const std::string& name, AssetArchive& archive,
                 const KestrumDecodeLimits& limits) {
    const auto entry = archive.directory.find(name);
    if (entry == archive.directory.end() || !archive.source) return Status::Failed;
    const ResourceBuffer buffer(*archive.source, entry->second.offset, entry->second.size);
    return DecodeMemory(surface, reinterpret_cast<const uint8_t*>(buffer.memory.data()), buffer.memory.size(),
                        limits);
}

}  // namespace

ImageLoader_LibPngJpeg::ImageLoader_LibPngJpeg(const KestrumDecodeLimits& limits) : limits(limits) {}

ImageLoader_LibPngJpeg::~ImageLoader_LibPngJpeg() = default;

Status ImageLoader_LibPngJpeg::ReadImage(Surface& surface, const std::string& path, AssetArchive* archive) {
    Empty(surface);
    if (archive) return ReadEntry(surface, path, *archive, limits);
    return ReadFile(surface, path, limits);
}

Status ImageLoader_LibPngJpeg::ReadImageFromMemory(Surface& surface, const uint8_t* bytes, std::size_t size) {
    Empty(surface);
    if (!bytes) return Status::Failed;
    return DecodeMemory(surface, bytes, size, limits);
}

}  // namespace vok
