#include "backend_table.h"
#include "image_loader_browser.h"

namespace vok {

// The browser build decodes images with the browser's own decoders.
std::unique_ptr<ImageLoader> MakeImageLoader() { return std::make_unique<ImageLoader_Browser>(); }

}  // namespace vok
