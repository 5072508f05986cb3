// The front half here (paths, archive entries, the format, the surface's state) repeats
// ImageLoader_LibPngJpeg's; the browser's decoders are behind browser_decode.h, with the
// interface of the C decoders, so that a front half shared by the loaders can take them.
#include "image_loader_browser.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>
#include <vector>

#include "browser_decode.h"

namespace vok {

namespace {

enum class Format { Png, Jpeg, Unknown };

Format FormatOf(const uint8_t* bytes, std::size_t size) {
    static const uint8_t png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size >= sizeof png && std::memcmp(bytes, png, sizeof png) == 0) return Format::Png;
    if (size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return Format::Jpeg;
    return Format::Unknown;
}

void Empty(Surface& surface) {
    surface.pixels.clear();
    surface.width = 0;
    surface.height = 0;
}

struct MallocFree {
    void operator()(unsigned char* bytes) const { std::free(bytes); }
};

// Moves a decoded image into the surface; the sides are set last, so a failed allocation
// leaves the surface empty.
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
    case Format::Png: return Deliver(surface, KestrumBrowserDecodePng(bytes, size, &limits, &image), image);
    case Format::Jpeg: return Deliver(surface, KestrumBrowserDecodeJpeg(bytes, size, &limits, &image), image);
    case Format::Unknown: break;
    }
    return Status::Failed;
}

Status ReadFile(Surface& surface, const std::string& path, const KestrumDecodeLimits& limits) {
    // No file name holds a NUL byte; the C library would cut the path there.
    if (path.find('\0') != std::string::npos) return Status::NotFound;
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::u8path(path), error)) {
        return error ? Status::Failed : Status::NotFound;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) return Status::Failed;
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad()) return Status::Failed;
    return DecodeMemory(surface, bytes.data(), bytes.size(), limits);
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

ImageLoader_Browser::ImageLoader_Browser(const KestrumDecodeLimits& limits) : limits(limits) {}

ImageLoader_Browser::~ImageLoader_Browser() = default;

Status ImageLoader_Browser::ReadImage(Surface& surface, const std::string& path, AssetArchive* archive) {
    Empty(surface);
    if (archive) return ReadEntry(surface, path, *archive, limits);
    return ReadFile(surface, path, limits);
}

Status ImageLoader_Browser::ReadImageFromMemory(Surface& surface, const uint8_t* bytes, std::size_t size) {
    Empty(surface);
    if (!bytes) return Status::Failed;
    return DecodeMemory(surface, bytes, size, limits);
}

}  // namespace vok
