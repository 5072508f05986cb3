#include "image_loader_gdiplus.h"

#include "image_header.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <objidl.h>
#include <shlwapi.h>
#include <gdiplus.h>

#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace vok {

namespace {

using namespace Gdiplus::DllExports;

constexpr uint32_t kMaxSide = 16384;
constexpr uint64_t kMaxPixels = uint64_t(1) << 26;

void Empty(Surface& surface) {
    surface.pixels.clear();
    surface.width = 0;
    surface.height = 0;
}

std::wstring WidenUtf8(const std::string& text) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    if (length <= 0) return std::wstring();
    std::vector<wchar_t> buffer(static_cast<std::size_t>(length));
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, buffer.data(), length);
    return std::wstring(buffer.data());
}

// GDI+ gives 0xAARRGGBB; a surface keeps the bytes r, g, b, a.
Rgba FromArgb(Gdiplus::ARGB argb) {
    return Rgba(uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24));
}

// Images whose size their header states are refused before GDI+ decodes them; GDI+ would
// first decode all of a file that claims a huge size from a few hundred bytes. Formats the
// header reader does not know are checked after decoding.
bool HeaderWithinLimits(const ImageHeader& header) {
    if (header.format == ImageFormat::Unknown) return true;
    return header.width > 0 && header.height > 0 && header.width <= kMaxSide && header.height <= kMaxSide &&
           uint64_t(header.width) * header.height <= kMaxPixels;
}

// Reads the header of the file at `path` (UTF-8); false when the file cannot be opened.
bool ReadFileHeader(const std::string& path, ImageHeader& header) {
    std::ifstream file(std::filesystem::u8path(path), std::ios::binary);
    if (!file) return false;
    header = ReadImageHeader([&file](uint64_t offset, uint8_t* out, std::size_t count) -> std::size_t {
        file.clear();
        if (!file.seekg(std::streamoff(offset))) return 0;
        file.read(reinterpret_cast<char*>(out), std::streamsize(count));
        return std::size_t(file.gcount());
    });
    return true;
}

// Copies a decoded bitmap into the surface, pixel by pixel; a pixel that cannot be read
// becomes opaque black. The dimensions are set last, so a refused size leaves it empty.
Status Deliver(Surface& surface, Gdiplus::GpBitmap* bitmap) {
    UINT width = 0;
    UINT height = 0;
    GdipGetImageWidth(bitmap, &width);
    GdipGetImageHeight(bitmap, &height);
    if (width > kMaxSide || height > kMaxSide || uint64_t(width) * height > kMaxPixels) return Status::Failed;
    std::vector<Rgba> pixels(std::size_t(width) * height);
    for (UINT y = 0; y < height; ++y) {
        for (UINT x = 0; x < width; ++x) {
            Gdiplus::ARGB argb = 0;
            if (GdipBitmapGetPixel(bitmap, INT(x), INT(y), &argb) != Gdiplus::Ok) argb = 0xFF000000u;
            pixels[std::size_t(y) * width + x] = FromArgb(argb);
        }
    }
    surface.pixels = std::move(pixels);
    surface.width = int32_t(width);
    surface.height = int32_t(height);
    return Status::Succeeded;
}

// The bitmap and its stream stay alive together: GDI+ may read the stream until disposal.
Status DecodeBytes(Surface& surface, const void* bytes, std::size_t size) {
    if (size > UINT_MAX || !HeaderWithinLimits(ReadImageHeader(static_cast<const uint8_t*>(bytes), size))) {
        return Status::Failed;
    }
    // The stream keeps a copy of the bytes.
    IStream* stream = SHCreateMemStream(static_cast<const BYTE*>(bytes), UINT(size));
    if (stream == nullptr) return Status::Failed;
    Gdiplus::GpBitmap* bitmap = nullptr;
    Status result = Status::Failed;
    if (GdipCreateBitmapFromStream(stream, &bitmap) == Gdiplus::Ok && bitmap != nullptr) {
        result = Deliver(surface, bitmap);
    }
    if (bitmap != nullptr) GdipDisposeImage(bitmap);
    stream->Release();
    return result;
}

Status ReadFile(Surface& surface, const std::string& path) {
    // No file name holds a NUL byte; the conversion would cut the path there.
    if (path.find('\0') != std::string::npos) return Status::NotFound;
    // Only a regular file is opened: a FIFO would wait for a writer, a device might never end.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(std::filesystem::u8path(path), error);
    if (status.type() == std::filesystem::file_type::not_found) return Status::NotFound;
    if (!std::filesystem::is_regular_file(status)) return Status::Failed;
    ImageHeader header;
    if (!ReadFileHeader(path, header) || !HeaderWithinLimits(header)) return Status::Failed;
    Gdiplus::GpBitmap* bitmap = nullptr;
    Status result = Status::Failed;
    if (GdipCreateBitmapFromFile(WidenUtf8(path).c_str(), &bitmap) == Gdiplus::Ok && bitmap != nullptr) {
        result = Deliver(surface, bitmap);
    }
    if (bitmap != nullptr) GdipDisposeImage(bitmap);
    return result;
}

Status ReadEntry(Surface& surface, const std::string& name, AssetArchive& archive) {
    const auto entry = archive.directory.find(name);
    if (entry == archive.directory.end() || !archive.source) return Status::Failed;
    // The buffer holds only the bytes the archive really has, whatever size the entry claims.
    const ResourceBuffer buffer(*archive.source, entry->second.offset, entry->second.size);
    return DecodeBytes(surface, buffer.memory.data(), buffer.memory.size());
}

}  // namespace

ImageLoader_GDIPlus::~ImageLoader_GDIPlus() = default;

Status ImageLoader_GDIPlus::ReadImage(Surface& surface, const std::string& path, AssetArchive* archive) {
    Empty(surface);
    if (archive) return ReadEntry(surface, path, *archive);
    return ReadFile(surface, path);
}

Status ImageLoader_GDIPlus::ReadImageFromMemory(Surface& surface, const uint8_t* bytes, std::size_t size) {
    Empty(surface);
    if (!bytes) return Status::Failed;
    return DecodeBytes(surface, bytes, size);
}

}  // namespace vok
