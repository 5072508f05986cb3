#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "image_limits.h"
#include "kestrum/resource.h"
#include "kestrum/services.h"
#include "kestrum/surface.h"

namespace vok {

// Decodes PNG and JPEG files, archive entries and bytes in memory with the browser's own
// decoders (browser_decode.h), with the Linux loader's results: straight alpha, bytes r,
// g, b, a, alpha 255 for an opaque image; damaged, truncated and unsupported data, and
// images over kestrumDecodeLimits, give Failed. Paths, archive entries, the size limits and
// the surface after a failure are the shared front half's (image_front.h).
//
// Files are read from the program's file system (the files packaged with its page). Each
// decode waits for the page's main thread, so calls come from the program's threads (all
// workers in a program linked with PROXY_TO_PTHREAD), never from the page's main thread.
class ImageLoader_Browser : public ImageLoader {
public:
    explicit ImageLoader_Browser(const KestrumDecodeLimits& limits = kestrumDecodeLimits);
    ~ImageLoader_Browser() override;

    Status ReadImage(Surface& surface, const std::string& path, AssetArchive* archive) override;
    Status ReadImageFromMemory(Surface& surface, const uint8_t* bytes, std::size_t size) override;

private:
    const KestrumDecodeLimits limits;
};

}  // namespace vok
