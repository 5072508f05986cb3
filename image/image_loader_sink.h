#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "decode.h"
#include "image_limits.h"
#include "kestrum/resource.h"
#include "kestrum/services.h"
#include "kestrum/surface.h"

namespace vok {

// One of the decode functions of decode.h (libpng, libjpeg-turbo) or browser_decode.h (the
// browser's decoders).
using SinkDecodeFunction = int (*)(const KestrumByteSource* source, const KestrumDecodeLimits* limits,
                                   const KestrumImageSink* sink);

// Decodes PNG and JPEG files, archive entries and bytes in memory into a surface with a
// pair of decode functions that write through a KestrumImageSink: libpng and
// libjpeg-turbo on Linux, the browser's own decoders in the browser build. Straight alpha,
// bytes r, g, b, a, alpha 255 for an opaque image. The format is told by the first bytes,
// not by the name; a file is handed to the decoder as a stream, and the rows go straight
// into the surface's pixels, so a large image costs its pixels once.
//
// Paths, archive entries, the size limits and the surface after a failure are the shared
// front half's (image_front.h). Damaged, truncated and unsupported data gives Failed. So
// does an image over the limits: more than 16384 pixels wide or high, more than 2^26
// pixels in all, a JPEG needing more than 512 MiB of decoder memory or more than 100
// scans (kestrumDecodeLimits in image_limits.h has the full list).
//
// Paths are UTF-8. Holds nothing but its decoders and limits: calls on different surfaces
// may run concurrently, except that calls reading one archive share its stream.
class ImageLoader_Sink : public ImageLoader {
public:
    // Other limits are for harnesses that must stay fast under a sanitizer's allocator.
    ImageLoader_Sink(SinkDecodeFunction png, SinkDecodeFunction jpeg,
                     const KestrumDecodeLimits& limits = kestrumDecodeLimits);
    ~ImageLoader_Sink() override;

    // Without an archive `path` names a file: NotFound when nothing exists there. With
    // one it names an entry: Failed when the directory has no such entry.
    Status ReadImage(Surface& surface, const std::string& path, AssetArchive* archive) override;

    // Decodes `size` bytes at `bytes` exactly as ReadImage decodes a file.
    Status ReadImageFromMemory(Surface& surface, const uint8_t* bytes, std::size_t size) override;

private:
    const SinkDecodeFunction png;
    const SinkDecodeFunction jpeg;
    const KestrumDecodeLimits limits;
};

}  // namespace vok
