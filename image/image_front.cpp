#include "image_front.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "kestrum/errors.h"

extern "C" const KestrumDecodeLimits kestrumDecodeLimits = {
    16384u,                // maxSide
    uint64_t(1) << 26,     // maxPixels
    std::size_t(8) << 20,  // pngChunkMemory
    256u,                  // pngChunkCount
    512L << 20,            // jpegMemory
    100,                   // jpegScans
    uint64_t(1) << 30,     // maxImageBytes
};

namespace vok {

namespace {

void Empty(Surface& surface) {
    surface.pixels.clear();
    surface.width = 0;
    surface.height = 0;
}

ImageHeader ReadHeader(const ImageBytes& bytes) {
    if (!bytes.file) return ReadImageHeader(bytes.data, bytes.size);
    std::istream& file = *bytes.file;
    return ReadImageHeader([&file](uint64_t offset, uint8_t* out, std::size_t count) -> std::size_t {
        file.clear();
        if (!file.seekg(std::streamoff(offset))) return 0;
        file.read(reinterpret_cast<char*>(out), std::streamsize(count));
        return std::size_t(file.gcount());
    });
}

// An image longer than any the loader reads fails before a byte of it is read, in one line
// that says what `named` is and how long it is or claims to be.
bool WithinLength(uint64_t length, const KestrumDecodeLimits& limits, const std::string& named) {
    if (length <= limits.maxImageBytes) return true;
    ReportError(ErrorCode::ImageTooLong, named + std::to_string(length) + " bytes, more than any image may have (" +
                                             std::to_string(limits.maxImageBytes) + ")");
    return false;
}

bool Rewind(const ImageBytes& bytes) {
    if (!bytes.file) return true;
    bytes.file->clear();
    return bool(bytes.file->seekg(0));
}

// The header check, the decode, and the rule that only a whole image fills the surface.
Status Decode(ImageDecoder& decoder, const ImageBytes& bytes, const KestrumDecodeLimits& limits, Surface& surface) {
    const ImageHeader claimed = ReadHeader(bytes);
    const bool known = claimed.format != ImageFormat::Unknown;
    if (known && !KestrumFitsLimits(claimed.width, claimed.height, &limits)) return Status::Failed;
    // Data too short for the pixels the header claims (a forged size), or a file cut short:
    // refused before the pixels are allocated, by every loader alike.
    if (known && (claimed.dataBytes < claimed.leastDataBytes || claimed.cutShort)) return Status::Failed;
    if (!Rewind(bytes)) return Status::Failed;
    ImageHeader header = claimed;
    const bool decoded = decoder.Decode(bytes, header, limits, surface.pixels);
    if (!decoded || (known && (header.width > claimed.width || header.height > claimed.height)) ||
        !KestrumFitsLimits(header.width, header.height, &limits) ||
        surface.pixels.size() != std::size_t(header.width) * header.height) {
        // A large image that failed half way gives its room back.
        std::vector<Rgba>().swap(surface.pixels);
        return Status::Failed;
    }
    surface.width = int32_t(header.width);
    surface.height = int32_t(header.height);
    return Status::Succeeded;
}

Status ReadFile(ImageDecoder& decoder, Surface& surface, const std::string& path, const KestrumDecodeLimits& limits) {
    // No file name holds a NUL byte; the system would cut the path there.
    if (path.find('\0') != std::string::npos) return Status::NotFound;
    const std::filesystem::path name = std::filesystem::u8path(path);
    // Only a regular file is opened: a FIFO would wait for a writer, a device might never end.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(name, error);
    if (status.type() == std::filesystem::file_type::not_found) return Status::NotFound;
    if (!std::filesystem::is_regular_file(status)) return Status::Failed;
    const std::uintmax_t length = std::filesystem::file_size(name, error);
    if (error || !WithinLength(length, limits, "the image file \"" + path + "\" has ")) return Status::Failed;
    std::ifstream file(name, std::ios::binary);
    if (!file) return Status::Failed;
    ImageBytes bytes;
    bytes.file = &file;
    bytes.path = path;
    return Decode(decoder, bytes, limits, surface);
}

Status ReadEntry(ImageDecoder& decoder, Surface& surface, const std::string& name, AssetArchive& archive,
                 const KestrumDecodeLimits& limits) {
    const auto entry = archive.directory.find(name);
    if (entry == archive.directory.end() || !archive.source) return Status::Failed;
    if (!WithinLength(entry->second.size, limits, "the archive entry \"" + name + "\" claims ")) return Status::Failed;
    // The buffer holds only the bytes the archive really has, whatever size the entry claims.
    const ResourceBuffer buffer(*archive.source, entry->second.offset, entry->second.size);
    ImageBytes bytes;
    bytes.data = reinterpret_cast<const uint8_t*>(buffer.memory.data());
    bytes.size = buffer.memory.size();
    return Decode(decoder, bytes, limits, surface);
}

}  // namespace

Status ReadImageWith(ImageDecoder& decoder, Surface& surface, const std::string& path, AssetArchive* archive,
                     const KestrumDecodeLimits& limits) {
    Empty(surface);
    if (archive) return ReadEntry(decoder, surface, path, *archive, limits);
    return ReadFile(decoder, surface, path, limits);
}

Status ReadImageFromMemoryWith(ImageDecoder& decoder, Surface& surface, const uint8_t* bytes, std::size_t size,
                               const KestrumDecodeLimits& limits) {
    Empty(surface);
    if (!bytes || !WithinLength(size, limits, "an image in memory has ")) return Status::Failed;
    ImageBytes memory;
    memory.data = bytes;
    memory.size = size;
    return Decode(decoder, memory, limits, surface);
}

}  // namespace vok
