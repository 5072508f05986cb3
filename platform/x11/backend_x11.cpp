/*
 * Describes the X11 backend: its name, the test for whether it can run, and the makers of its
 * platform and renderer.
 */
#include <cstdlib>

#include "gl_context.h"
#include "kestrum/backend.h"
#include "platform_x11.h"
#include "renderer_ogl10.h"

namespace vok {

Backend MakeX11Backend() {
    return Backend{"x11",
                   [] {
                       // An empty DISPLAY counts as unset.
                       const char* display = std::getenv("DISPLAY");
                       return display != nullptr && *display != '\0';
                   },
                   [] { return std::unique_ptr<Platform>(new Platform_X11); },
                   [] { return std::unique_ptr<Renderer>(new Renderer_OGL10(GlxContextCalls())); }};
}

}  // namespace vok
