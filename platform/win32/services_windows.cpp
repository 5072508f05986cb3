#include "backend_table.h"
#include "image_loader_gdiplus.h"

namespace vok {

// The Windows build decodes images with GDI+, started for the whole process before main().
std::unique_ptr<ImageLoader> MakeImageLoader() { return std::make_unique<ImageLoader_GDIPlus>(); }

}  // namespace vok
