#include "kestrum/kestrum.h"

#include "image_loader_libpng_jpeg.h"
#include "platform_x11.h"
#include "renderer_ogl10.h"

namespace vok {

// The services of the native Linux build.
void Kestrum::SetUpServices() {
    imageLoaderInstance = std::make_unique<ImageLoader_LibPngJpeg>();
    platformInstance = std::make_unique<Platform_X11>();
    rendererInstance = std::make_unique<Renderer_OGL10>();
    engineForPlatform = this;
}

}  // namespace vok
