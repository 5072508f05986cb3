#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "image_limits.h"
#include "kestrum/resource.h"
#include "kestrum/services.h"
#include "kestrum/surface.h"

namespace vok {

// Decodes PNG (libpng) and JPEG (libjpeg-turbo) files, archive entries and bytes in memory
// into a surface: straight alpha, bytes r, g, b, a, alpha 255 for an opaque image. The
// format is told by the first bytes, not by the name. Grey, RGB, YCbCr, CMYK and YCCK
// JPEGs are read; CMYK is inverted when an Adobe marker says so.
//
// Paths, archive entries, the size limits and the surface after a failure are the shared
// front half's (image_front.h). Damaged, truncated and unsupported data gives Failed. So
// does an image over the limits: more than 16384 pixels wide or high, more than 2^26
// pixels in all, a JPEG needing more than 512 MiB of decoder memory or more than 100
// scans (kestrumDecodeLimits in image_limits.h has the full list). The pixels are
// decoded straight into the surface, so a large image costs its pixels once.
//
// Paths are UTF-8. Holds nothing but its limits: calls on different surfaces may run
// concurrently, except that calls reading one archive share its stream.
class ImageLoader_LibPngJpeg : public ImageLoader {
public:
    // Other limits are for harnesses that must stay fast under a sanitizer's allocator.
    explicit ImageLoader_LibPngJpeg(const KestrumDecodeLimits& limits = kestrumDecodeLimits);
    ~ImageLoader_LibPngJpeg() override;

    // Without an archive `path` names a file: NotFound when nothing exists there. With
    // one it names an entry: Failed when the directory has no such entry.
    Status ReadImage(Surface& surface, const std::string& path, AssetArchive* archive) override;

    // Decodes `size` bytes at `bytes` exactly as ReadImage decodes a file.
    Status ReadImageFromMemory(Surface& surface, const uint8_t* bytes, std::size_t size) override;

private:
    const KestrumDecodeLimits limits;
};

}  // namespace vok
