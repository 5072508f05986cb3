#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "kestrum/resource.h"
#include "kestrum/services.h"
#include "kestrum/surface.h"

namespace vok {

// Decodes every format that GDI+ reads (PNG, JPEG, BMP, GIF, TIFF, ...) from files,
// archive entries and bytes in memory into a surface: straight alpha, bytes r, g, b, a.
//
// Every call first empties the surface and sets its width and height to 0; only a call
// that returns Succeeded fills them again. Images wider or higher than 16384 pixels, or
// of more than 2^26 pixels, give Failed, as on the Linux build.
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
