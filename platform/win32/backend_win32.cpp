#include "gl_context.h"
#include "kestrum/backend.h"
#include "platform_windows.h"
#include "renderer_ogl10.h"

namespace vok {

// Windows always has its window system.
Backend MakeWin32Backend() {
    return Backend{"win32", [] { return true; }, [] { return std::unique_ptr<Platform>(new Platform_Windows); },
                   [] { return std::unique_ptr<Renderer>(new Renderer_OGL10(WglContextCalls())); }};
}

}  // namespace vok
