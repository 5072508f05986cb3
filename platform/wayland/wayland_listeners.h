#pragma once

#include <wayland-client.h>

#include "pointer-constraints-unstable-v1-client-protocol.h"
#include "relative-pointer-unstable-v1-client-protocol.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace vok {

// The listener of each protocol object that the platform listens to; each passes its
// events to the Platform_Wayland given as the listener's data.
struct WaylandListeners {
    // platform_wayland.cpp
    static const wl_registry_listener registry;
    static const xdg_wm_base_listener wmBase;
    static const xdg_surface_listener shellSurface;
    static const xdg_toplevel_listener toplevel;
    static const wl_output_listener output;
    // wayland_input.cpp
    static const wl_seat_listener seat;
    static const wl_keyboard_listener keyboard;
    static const wl_pointer_listener pointer;
    static const zwp_relative_pointer_v1_listener relativePointer;
    static const zwp_locked_pointer_v1_listener lockedPointer;
};

}  // namespace vok
