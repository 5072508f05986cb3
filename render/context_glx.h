#pragma once

namespace vok {

// The X visual a window needs so that the GLX context can draw into it: double-buffered
// RGBA with 8 bits per colour, no multisampling, and no depth buffer where the display
// offers such a visual. `display` is the Display*. Returns 0, after printing the cause
// on standard error, when the display has no GLX or no such visual.
unsigned long ChooseGlxVisual(void* display, int screen);

}  // namespace vok
