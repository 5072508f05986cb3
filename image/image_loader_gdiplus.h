#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "kestrum/resource.h"
#include "kestrum/services.h"
#include "kestrum/surface.h"

namespace vok {

// Decodes PNG (with png_stream_decoder.h, as libpng does on Linux, the image held once)
// and every other format that GDI+ reads (JPEG, BMP, GIF, TIFF, ...) from files, archive
// entries and bytes in memory into a surface: straight alpha, bytes r, g, b, a. GDI+
// holds a decoded image two more times before it is copied into the surface.
//
// Paths, archive entries, the size limits (kestrumDecodeLimits: at most 16384 pixels wide
// or high, 2^26 in all) and the surface after a failure are the shared front half's
// (image_front.h), as on the Linux build: an image whose header claims too much fails
// before GDI+ decodes it. A format whose header the front half does not read is checked
// after GDI+ has decoded it.
//
// Paths are UTF-8. GDI+ must be running: it is started before main() and shut down after
// it. Holds no state.
class ImageLoader_GDIPlus : public ImageLoader {
public:
    ~ImageLoader_GDIPlus() override;

    // Without an archive `path` names a file: NotFound when nothing exists there. With
    // one it names an entry: Failed when the directory has no such entry.
    Status ReadImage(Surface& surface, const std::string& path, AssetArchive* archive) override;

    // Decodes `size` bytes at `bytes` exactly as ReadImage decodes a file.
    Status ReadImageFromMemory(Surface& surface, const uint8_t* bytes, std::size_t size) override;
};

}  // namespace vok
