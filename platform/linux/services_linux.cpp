#include "backend_table.h"
#include "decode.h"
#include "image_loader_sink.h"

namespace vok {

// Every Linux backend decodes images with libpng and libjpeg-turbo.
std::unique_ptr<ImageLoader> MakeImageLoader() { return std::make_unique<ImageLoader_Sink>(&KestrumDecodePng, &KestrumDecodeJpeg); }

}  // namespace vok
