#pragma once

#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "image_front.h"
#include "image_loader_sink.h"
#include "png_stream_decoder.h"

namespace vok::fuzzing {

// A surface holding a 1 x 1 image, as a caller's surface would before a load.
inline Surface StaleSurface() {
    Surface surface;
    surface.width = 1;
    surface.height = 1;
    surface.pixels.resize(1);
    return surface;
}

// Limits for the fuzz targets: a sanitizer's allocator poisons every byte of a large
// block when it is allocated and freed, so an image at the full cap costs it about half
// a second even when the decode fails at once. The normal build tests the full limits.
inline KestrumDecodeLimits FuzzLimits() {
    KestrumDecodeLimits limits = kestrumDecodeLimits;
    limits.maxPixels = uint64_t(1) << 20;
    limits.jpegMemory = 64L << 20;
    return limits;
}

// What every decode must satisfy, whatever the bytes: "" when it holds, else what broke.
inline std::string CheckSurface(Status status, const Surface& surface,
                                const KestrumDecodeLimits& limits = kestrumDecodeLimits) {
    if (status == Status::Failed) {
        if (surface.width != 0 || surface.height != 0 || !surface.pixels.empty()) return "failed but not emptied";
        return "";
    }
    if (status != Status::Succeeded) return "unexpected status";
    if (surface.width <= 0 || surface.height <= 0 || uint32_t(surface.width) > limits.maxSide ||
        uint32_t(surface.height) > limits.maxSide) {
        return "size out of bounds";
    }
    const uint64_t count = uint64_t(surface.width) * uint64_t(surface.height);
    if (count > limits.maxPixels || surface.pixels.size() != count) return "pixel count wrong";
    return "";
}

// The Windows loader's PNG decoder on the same bytes, where the front half lets them
// through as it does on Windows: what it decodes is whole and within the limits.
inline std::string CheckPngStream(const uint8_t* data, std::size_t size, const KestrumDecodeLimits& limits) {
    const ImageHeader header = ReadImageHeader(data, size);
    if (header.format != ImageFormat::Png || !KestrumFitsLimits(header.width, header.height, &limits) ||
        header.dataBytes < header.leastDataBytes) {
        return "";
    }
    std::size_t at = 0;
    const PngByteReader read = [&](uint8_t* out, std::size_t count) {
        const std::size_t n = std::min(count, size - at);
        if (n > 0) std::memcpy(out, data + at, n);
        at += n;
        return n;
    };
    Surface surface;
    uint32_t width = 0, height = 0;
    if (!DecodePngStream(read, limits, surface.pixels, width, height)) return "";
    surface.width = int32_t(width);
    surface.height = int32_t(height);
    const std::string broken = CheckSurface(Status::Succeeded, surface, limits);
    return broken.empty() ? "" : "png stream: " + broken;
}

// Decodes the bytes from memory and, through `scratchPath`, from a file: both must hold
// the invariants above and agree exactly; and through the streaming PNG decoder.
inline std::string CheckImageInput(const uint8_t* data, std::size_t size, const std::string& scratchPath,
                                   const KestrumDecodeLimits& limits = kestrumDecodeLimits) {
    ImageLoader_Sink loader(&KestrumDecodePng, &KestrumDecodeJpeg, limits);
    Surface fromMemory = StaleSurface();
    const Status memoryStatus = loader.ReadImageFromMemory(fromMemory, data, size);
    std::string broken = CheckSurface(memoryStatus, fromMemory, limits);
    if (!broken.empty()) return "memory: " + broken;

    std::FILE* file = std::fopen(scratchPath.c_str(), "wb");
    if (!file) return "cannot write " + scratchPath;
    const bool written = std::fwrite(data, 1, size, file) == size;
    if (std::fclose(file) != 0 || !written) return "cannot write " + scratchPath;
    Surface fromFile = StaleSurface();
    const Status fileStatus = loader.ReadImage(fromFile, scratchPath, nullptr);
    broken = CheckSurface(fileStatus, fromFile, limits);
    if (!broken.empty()) return "file: " + broken;
    if (fileStatus != memoryStatus || fromFile.width != fromMemory.width || fromFile.height != fromMemory.height ||
        fromFile.pixels != fromMemory.pixels) {
        return "file and memory differ";
    }
    return CheckPngStream(data, size, limits);
}

}  // namespace vok::fuzzing
