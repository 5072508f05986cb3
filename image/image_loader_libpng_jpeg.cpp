/*
 * Connects the shared front half to the libpng and libjpeg decode functions, with a new decoder
 * for each read.
 */
#include "image_loader_libpng_jpeg.h"

#include "decode.h"
#include "sink_decoder.h"

namespace vok {

ImageLoader_LibPngJpeg::ImageLoader_LibPngJpeg(const KestrumDecodeLimits& limits) : limits(limits) {}

ImageLoader_LibPngJpeg::~ImageLoader_LibPngJpeg() = default;

Status ImageLoader_LibPngJpeg::ReadImage(Surface& surface, const std::string& path, AssetArchive* archive) {
    // PNG first, JPEG second: both functions have the same signature, so the compiler would accept
    // them swapped.
    SinkDecoder decoder(&KestrumDecodePng, &KestrumDecodeJpeg);
    return ReadImageWith(decoder, surface, path, archive, limits);
}

Status ImageLoader_LibPngJpeg::ReadImageFromMemory(Surface& surface, const uint8_t* bytes, std::size_t size) {
    SinkDecoder decoder(&KestrumDecodePng, &KestrumDecodeJpeg);
    return ReadImageFromMemoryWith(decoder, surface, bytes, size, limits);
}

}  // namespace vok
