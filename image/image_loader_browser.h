#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "decode.h"
#include "kestrum/resource.h"
#include "kestrum/services.h"
#include "kestrum/surface.h"

namespace vok {

// Decodes PNG and JPEG files, archive entries and bytes in memory with the browser's own
// decoders (browser_decode.h), with the rules of ImageLoader_LibPngJpeg: the format is told
// by the first bytes; straight alpha, bytes r, g, b, a, alpha 255 for an opaque image;
// every call first empties the surface and sets its sides to 0, and only Succeeded fills
// it again; damaged, truncated, unsupported data and images over kestrumDecodeLimits'
// sides and pixel count give Failed; a path without a file gives NotFound.
//
// Files are read from the program's file system (the files packaged with the page).
// Each decode waits for the page's main thread, so calls come from the program's threads,
// never from the page's main thread itself.
class ImageLoader_Browser : public ImageLoader {
public:
    explicit ImageLoader_Browser(const KestrumDecodeLimits& limits = kestrumDecodeLimits);
    ~ImageLoader_Browser() override;

    // Without an archive `path` names a file: NotFound when nothing exists there. With
    // one it names an entry: Failed when the directory has no such entry.
    Status ReadImage(Surface& surface, const std::string& path, AssetArchive* archive) override;

    Status ReadImageFromMemory(Surface& surface, const uint8_t* bytes, std::size_t size) override;

private:
    const KestrumDecodeLimits limits;
};

}  // namespace vok
