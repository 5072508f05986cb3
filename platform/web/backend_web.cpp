#include "kestrum/backend.h"
#include "platform_web.h"
#include "renderer_webgl.h"

namespace vok {

// A program built for the browser always has its page.
Backend MakeWebBackend() {
    return Backend{"web", [] { return true; }, [] { return std::unique_ptr<Platform>(new Platform_Web); },
                   [] { return std::unique_ptr<Renderer>(new Renderer_WebGL); }};
}

}  // namespace vok
