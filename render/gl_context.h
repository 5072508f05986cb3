#pragma once

#include "kestrum/services.h"

namespace vok {

// The OpenGL context of one window. Each binding of OpenGL to a window system derives its
// own context from it (context_glx.cpp, context_egl.cpp, context_wgl.cpp); the renderer's
// drawing code only holds a pointer.
struct GlContext {};

// The calls in which the bindings differ; the renderer's OpenGL calls are the same on all.
// The backend that makes the window hands its binding's table to Renderer_OGL10, so one
// build can hold several bindings (GLX for X11 and EGL for Wayland).
struct GlContextCalls {
    // Creates a double-buffered RGBA context for the window and makes it current on the
    // calling thread. With syncToDisplay off, buffer swaps are set not to wait for the
    // display where the driver offers that control. On failure, reports the cause
    // (ReportError) and returns null; nothing is then current. A lost connection to the
    // display server is left for the platform to report (EGL on Wayland).
    GlContext* (*create)(const NativeWindow& window, bool syncToDisplay);
    // Releases and deletes a context on the thread where it is current.
    void (*destroy)(GlContext* context);
    // Shows the back buffer; with waitForDisplay, then also waits for the display's next
    // frame where the system offers such a wait.
    void (*swapBuffers)(GlContext* context, bool waitForDisplay);
    // Sets whether later swaps wait for the display, as `create` does, on the thread where
    // the context is current.
    void (*setSync)(GlContext* context, bool syncToDisplay);
    // True when some OpenGL context of this binding is current on the calling thread.
    bool (*isCurrent)();
};

// The bindings; each is defined only in the builds that compile its file.
const GlContextCalls& GlxContextCalls();
const GlContextCalls& EglContextCalls();
const GlContextCalls& WglContextCalls();

}  // namespace vok
