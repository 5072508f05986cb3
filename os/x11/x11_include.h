#pragma once

// Xlib, its utilities and GLX, included in one place: Xlib defines macros (None, Status,
// Bool, True, False, Success) that collide with the engine's names, so they are undone here.
#include <GL/glx.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef None
#undef Status
#undef Bool
#undef True
#undef False
#undef Success
