/*
 * Connects the shared front half to the browser's PNG and JPEG decode functions; each read builds
 * a decoder of its own and passes it on with the stored limits.
 */
#include "image_loader_browser.h"

#include "browser_decode.h"
#include "sink_decoder.h"

namespace vok {

// Copies the limits, so the caller's struct need not outlive the loader.
ImageLoader_Browser::ImageLoader_Browser(const KestrumDecodeLimits& limits) : limits(limits) {}

ImageLoader_Browser::~ImageLoader_Browser() = default;

Status ImageLoader_Browser::ReadImage(Surface& surface, const std::string& path, AssetArchive* archive) {
    SinkDecoder decoder(&KestrumBrowserDecodePng, &KestrumBrowserDecodeJpeg);
    return ReadImageWith(decoder, surface, path, archive, limits);
}

Status ImageLoader_Browser::ReadImageFromMemory(Surface& surface, const uint8_t* bytes, std::size_t size) {
    SinkDecoder decoder(&KestrumBrowserDecodePng, &KestrumBrowserDecodeJpeg);
    return ReadImageFromMemoryWith(decoder, surface, bytes, size, limits);
}

}  // namespace vok
