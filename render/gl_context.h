#pragma once

#include "kestrum/services.h"

namespace vok {

// The OpenGL context of one window. Each OS build defines it in its context backend
// (context_glx.cpp, context_wgl.cpp); the renderer's drawing code only holds a pointer.
struct GlContext;

// Creates a double-buffered RGBA context for the window and makes it current on the
// calling thread. With syncToDisplay off, buffer swaps are set not to wait for the
// display where the driver offers that control. On failure, prints one line naming the
// cause on standard error and returns null; nothing is then current.
GlContext* CreateGlContext(const NativeWindow& window, bool syncToDisplay);

// Releases and deletes a context on the thread where it is current.
void DeleteGlContext(GlContext* context);

// Shows the back buffer; with waitForDisplay, then also waits for the display's next
// frame where the system offers such a wait.
void SwapGlBuffers(GlContext* context, bool waitForDisplay);

// True when some OpenGL context is current on the calling thread.
bool IsGlContextCurrent();

}  // namespace vok
