#pragma once

#include "x11_include.h"

namespace vok {

// The X visual a window needs so that the GLX context can draw into it: double-buffered
// RGBA with 8 bits per colour, no multisampling, and no depth buffer where the display
// offers such a visual. `display` is the Display*. Returns 0, after reporting the cause,
// when the display has no GLX or no such visual.
unsigned long ChooseGlxVisual(void* display, int screen);

// True when the display offers GLX 1.3 or later; else reports why not.
bool HasGlx13(Display* display);

// The best double-buffered RGBA window config; with requiredVisual non-zero, only
// among the configs of that visual.
bool PickConfig(Display* display, int screen, VisualID requiredVisual, GLXFBConfig& best);

}  // namespace vok
