#include "kestrum/services.h"

namespace vok {

// Defined together, in this order, so that they are torn down in the reverse order.
std::unique_ptr<Renderer> rendererInstance;
std::unique_ptr<Platform> platformInstance;
std::unique_ptr<ImageLoader> imageLoaderInstance;
Kestrum* engineForPlatform = nullptr;
std::atomic<bool> engineRunning{false};

}  // namespace vok
