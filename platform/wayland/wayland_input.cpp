// The seat's keyboard and pointer: their events become the engine's feed calls, as the
// X11 backend makes them from its events.
#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>

#include "kestrum/kestrum.h"
#include "platform_wayland.h"
#include "wayland_listeners.h"

namespace vok {

namespace {

constexpr int32_t kWheelNotch = 120;
// Wheels without steps (touch pads) scroll by axis units; libinput counts 15 per notch.
constexpr double kWheelPerAxisUnit = 120.0 / 15.0;

Platform_Wayland& Of(void* data) { return *static_cast<Platform_Wayland*>(data); }

void OnButton(uint32_t button, bool down) {
    Kestrum& engine = *engineForPlatform;
    switch (button) {
    case BTN_LEFT: engine.FeedMouseButton(MouseLeft, down); break;
    case BTN_RIGHT: engine.FeedMouseButton(MouseRight, down); break;
    case BTN_MIDDLE: engine.FeedMouseButton(MouseMiddle, down); break;
    default: break;
    }
}

}  // namespace

const wl_seat_listener WaylandListeners::seat = [] {
    wl_seat_listener listener{};
    listener.capabilities = [](void* data, wl_seat*, uint32_t capabilities) {
        Of(data).OnSeatCapabilities(capabilities);
    };
    listener.name = [](void*, wl_seat*, const char*) {};
    return listener;
}();

const wl_keyboard_listener WaylandListeners::keyboard = [] {
    wl_keyboard_listener listener{};
    listener.keymap = [](void* data, wl_keyboard*, uint32_t format, int fd, uint32_t size) {
        Of(data).OnKeymap(format, fd, size);
    };
    // The window's focus follows its activated state (platform_wayland.cpp).
    listener.enter = [](void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {};
    listener.leave = [](void* data, wl_keyboard*, uint32_t, wl_surface*) { Of(data).OnKeyboardLeave(); };
    // One press and one release per key: repeats are the client's to make, and there are none.
    listener.key = [](void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t state) {
        Of(data).OnKey(key, state == WL_KEYBOARD_KEY_STATE_PRESSED);
    };
    listener.modifiers = [](void* data, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched, uint32_t locked,
                            uint32_t group) { Of(data).keys.UpdateModifiers(depressed, latched, locked, group); };
    listener.repeat_info = [](void*, wl_keyboard*, int32_t, int32_t) {};
    return listener;
}();

const wl_pointer_listener WaylandListeners::pointer = [] {
    wl_pointer_listener listener{};
    listener.enter = [](void*, wl_pointer*, uint32_t, wl_surface*, wl_fixed_t x, wl_fixed_t y) {
        engineForPlatform->FeedPointerMove(wl_fixed_to_int(x), wl_fixed_to_int(y));
    };
    listener.leave = [](void*, wl_pointer*, uint32_t, wl_surface*) { engineForPlatform->FeedPointerLeave(); };
    listener.motion = [](void*, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
        engineForPlatform->FeedPointerMove(wl_fixed_to_int(x), wl_fixed_to_int(y));
    };
    listener.button = [](void*, wl_pointer*, uint32_t, uint32_t, uint32_t button, uint32_t state) {
        OnButton(button, state == WL_POINTER_BUTTON_STATE_PRESSED);
    };
    listener.axis = [](void* data, wl_pointer*, uint32_t, uint32_t axis, wl_fixed_t value) {
        Of(data).OnAxis(axis, wl_fixed_to_double(value));
    };
    listener.frame = [](void* data, wl_pointer*) { Of(data).OnPointerFrame(); };
    listener.axis_source = [](void*, wl_pointer*, uint32_t) {};
    listener.axis_stop = [](void*, wl_pointer*, uint32_t, uint32_t) {};
    listener.axis_discrete = [](void* data, wl_pointer*, uint32_t axis, int32_t steps) {
        Of(data).OnAxisDiscrete(axis, steps);
    };
    return listener;
}();

void Platform_Wayland::OnSeatCapabilities(uint32_t capabilities) {
    const bool hasKeyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    const bool hasPointer = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
    if (hasKeyboard && keyboard == nullptr) {
        keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(keyboard, &WaylandListeners::keyboard, this);
    }
    if (hasPointer && pointer == nullptr) {
        pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(pointer, &WaylandListeners::pointer, this);
    }
    if (!hasKeyboard && keyboard != nullptr) {
        OnKeyboardLeave();
        wl_keyboard_destroy(keyboard);
        keyboard = nullptr;
    }
    if (!hasPointer && pointer != nullptr) {
        engineForPlatform->FeedPointerLeave();
        wl_pointer_destroy(pointer);
        pointer = nullptr;
    }
}

void Platform_Wayland::ReleaseInputs() {
    if (keyboard != nullptr) wl_keyboard_destroy(keyboard);
    if (pointer != nullptr) wl_pointer_destroy(pointer);
    keyboard = nullptr;
    pointer = nullptr;
}

void Platform_Wayland::OnKeymap(uint32_t format, int fd, uint32_t size) {
    bool compiled = false;
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0) {
        void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (text != MAP_FAILED) {
            compiled = keys.SetKeymap(static_cast<const char*>(text), size);
            munmap(text, size);
        }
    }
    // Keys then report None, as unmapped keys do.
    if (!compiled) keys.SetKeymap(nullptr, 0);
    close(fd);
}

void Platform_Wayland::OnKey(uint32_t key, bool down) { engineForPlatform->FeedKey(keys.KeyFor(key), down); }

void Platform_Wayland::OnKeyboardLeave() {
    // Releases of keys held now go to another window.
    engineForPlatform->ReleaseAllInputs();
}

void Platform_Wayland::OnAxis(uint32_t axis, double value) {
    if (axis != WL_POINTER_AXIS_VERTICAL_SCROLL) return;
    axisValue += value;
    // Before version 5 there are no frames: each event stands alone.
    if (seatVersion < WL_POINTER_FRAME_SINCE_VERSION) OnPointerFrame();
}

void Platform_Wayland::OnAxisDiscrete(uint32_t axis, int32_t steps) {
    if (axis == WL_POINTER_AXIS_VERTICAL_SCROLL) axisSteps += steps;
}

void Platform_Wayland::OnPointerFrame() {
    // Positive axis values scroll down, towards the user: the engine's negative wheel.
    if (axisSteps != 0) {
        engineForPlatform->FeedWheel(-axisSteps * kWheelNotch);
    } else if (axisValue != 0.0 && std::isfinite(axisValue) && std::fabs(axisValue) < 1e6) {
        engineForPlatform->FeedWheel(-int32_t(std::lround(axisValue * kWheelPerAxisUnit)));
    }
    axisValue = 0.0;
    axisSteps = 0;
}

}  // namespace vok
