#include "image_loader_libpng_jpeg.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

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

struct MallocFree {
    void operator()(unsigned char* bytes) const { std::free(bytes); }
};

void Empty(Surface& surface) {
    surface.pixels.clear();
    surface.width = 0;
    surface.height = 0;
}

// Moves a decoded image into the surface; the dimensions are set last, so a failed
// allocation leaves the surface empty.
Status Deliver(Surface& surface, int decoded, const KestrumDecodedImage& image) {
    std::unique_ptr<unsigned char, MallocFree> rgba(image.rgba);
    if (!decoded) return Status::Failed;
    const std::size_t count = std::size_t(image.width) * image.height;
    surface.pixels.resize(count);
    std::memcpy(surface.pixels.data(), rgba.get(), count * sizeof(Rgba));
    surface.width = int32_t(image.width);
    surface.height = int32_t(image.height);
    return Status::Succeeded;
}

Status DecodeMemory(Surface& surface, const uint8_t* bytes, std::size_t size, const KestrumDecodeLimits& limits) {
    KestrumDecodedImage image{};
    switch (FormatOf(bytes, size)) {
    case Format::Png:
        return Deliver(surface, KestrumDecodePngMemory(bytes, size, &limits, &image), image);
    case Format::Jpeg:
        return Deliver(surface, KestrumDecodeJpegMemory(bytes, size, &limits, &image), image);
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
    KestrumDecodedImage image{};
    if (format == Format::Png) {
        return Deliver(surface, KestrumDecodePngFile(file, &limits, &image), image);
    }
    return Deliver(surface, KestrumDecodeJpegFile(file, &limits, &image), image);
}

Status ReadFile(Surface& surface, const std::string& path, const KestrumDecodeLimits& limits) {
    // No file name holds a NUL byte; the C library would cut the path there.
    if (path.find('\0') != std::string::npos) return Status::NotFound;
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::u8path(path), error)) {
        return error ? Status::Failed : Status::NotFound;
    }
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
