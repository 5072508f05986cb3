/*
 * Describes the Wayland backend by its name, a test that passes when WAYLAND_DISPLAY is set and
 * not empty, and functions that create its window platform and its OpenGL renderer.
 */
#include <cstdlib>

#include "gl_context.h"
#include "kestrum/backend.h"
#include "platform_wayland.h"
#include "renderer_ogl10.h"

namespace vok {

Backend MakeWaylandBackend() {
    return Backend{"wayland",
                   [] {
                       const char* display = std::getenv("WAYLAND_DISPLAY");
                       return display != nullptr && *display != '\0';
                   },
                   [] { return std::unique_ptr<Platform>(new Platform_Wayland); },
                   [] { return std::unique_ptr<Renderer>(new Renderer_OGL10(EglContextCalls())); }};
}

}  // namespace vok
