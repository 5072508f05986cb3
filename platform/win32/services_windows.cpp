#include "image_loader_gdiplus.h"
#include "kestrum/kestrum.h"
#include "platform_windows.h"
#include "renderer_ogl10.h"

namespace vok {

// The services of the Windows build.
void Kestrum::SetUpServices() {
    imageLoaderInstance = std::make_unique<ImageLoader_GDIPlus>();
    platformInstance = std::make_unique<Platform_Windows>();
    rendererInstance = std::make_unique<Renderer_OGL10>();
    engineForPlatform = this;
}

}  // namespace vok
