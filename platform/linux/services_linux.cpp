#include "backend_table.h"
#include "image_loader_libpng_jpeg.h"

namespace vok {

// Every Linux backend decodes images with libpng and libjpeg-turbo.
std::unique_ptr<ImageLoader> MakeImageLoader() { return std::make_unique<ImageLoader_LibPngJpeg>(); }

}  // namespace vok
