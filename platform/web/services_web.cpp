#include "backend_table.h"
#include "browser_decode.h"
#include "image_loader_sink.h"

namespace vok {

// The browser build decodes images with the browser's own decoders, from the program's file
// system (the files packaged with its page).
std::unique_ptr<ImageLoader> MakeImageLoader() {
    return std::make_unique<ImageLoader_Sink>(&KestrumBrowserDecodePng, &KestrumBrowserDecodeJpeg);
}

}  // namespace vok
