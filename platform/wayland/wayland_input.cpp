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

// One wheel notch as FeedWheel is given it: two steps up from a wheel become 240.
constexpr int32_t kWheelNotch = 120;
// Wheels without steps (touch pads) scroll by axis units; libinput counts 15 per notch.
constexpr double kWheelPerAxisUnit = 120.0 / 15.0;

// The data pointer is the `this` given to each add_listener call below, so the platform must
// outlive the objects it listens to.
Platform_Wayland& Of(void* data) { return *static_cast<Platform_Wayland*>(data); }

// Only these three buttons reach the engine; any other code, such as BTN_SIDE, falls to the
// default case and feeds nothing.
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

// Each table is filled by field name in a lambda that runs once. libwayland aborts when an event
// arrives whose entry is null, so events of no interest still get an empty handler.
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
    // The masks go straight into the XKB state, and nothing here works out modifiers from key
    // presses. KeyFor and TextFor read whatever the last of these events set.
    listener.modifiers = [](void* data, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched, uint32_t locked,
                            uint32_t group) { Of(data).keys.UpdateModifiers(depressed, latched, locked, group); };
    listener.repeat_info = [](void*, wl_keyboard*, int32_t, int32_t) {};
    return listener;
}();

// The entries cover the pointer events up to version 7 of the seat. Version 8 adds axis_value120,
// so a seat bound at 8 or above would need an entry for it.
const wl_pointer_listener WaylandListeners::pointer = [] {
    wl_pointer_listener listener{};
    listener.enter = [](void* data, wl_pointer*, uint32_t serial, wl_surface*, wl_fixed_t x, wl_fixed_t y) {
        Of(data).OnPointerEnter(serial, wl_fixed_to_int(x), wl_fixed_to_int(y));
    };
    listener.leave = [](void*, wl_pointer*, uint32_t, wl_surface*) { engineForPlatform->FeedPointerLeave(); };
    // Positions are fixed-point numbers in 256ths, and wl_fixed_to_int drops the fraction: 100.75
    // is fed as 100.
    listener.motion = [](void*, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
        engineForPlatform->FeedPointerMove(wl_fixed_to_int(x), wl_fixed_to_int(y));
    };
    listener.button = [](void*, wl_pointer*, uint32_t, uint32_t, uint32_t button, uint32_t state) {
        OnButton(button, state == WL_POINTER_BUTTON_STATE_PRESSED);
    };
    listener.axis = [](void* data, wl_pointer*, uint32_t, uint32_t axis, wl_fixed_t value) {
        Of(data).OnAxis(axis, wl_fixed_to_double(value));
    };
    // A frame ends a group of pointer events that belong together. The axis handlers only add up
    // until then, so one turn of the wheel is fed once.
    listener.frame = [](void* data, wl_pointer*) { Of(data).OnPointerFrame(); };
    listener.axis_source = [](void*, wl_pointer*, uint32_t) {};
    listener.axis_stop = [](void*, wl_pointer*, uint32_t, uint32_t) {};
    listener.axis_discrete = [](void* data, wl_pointer*, uint32_t axis, int32_t steps) {
        Of(data).OnAxisDiscrete(axis, steps);
    };
    return listener;
}();

const zwp_relative_pointer_v1_listener WaylandListeners::relativePointer = [] {
    zwp_relative_pointer_v1_listener listener{};
    // The last two values are the same motion without pointer acceleration. They are dropped, so
    // the deltas fed follow the user's pointer speed settings.
    listener.relative_motion = [](void* data, zwp_relative_pointer_v1*, uint32_t, uint32_t, wl_fixed_t dx,
                                  wl_fixed_t dy, wl_fixed_t, wl_fixed_t) {
        Of(data).OnRelativeMotion(wl_fixed_to_double(dx), wl_fixed_to_double(dy));
    };
    return listener;
}();

const zwp_locked_pointer_v1_listener WaylandListeners::lockedPointer = [] {
    zwp_locked_pointer_v1_listener listener{};
    // The engine hears of a lock only here, when the compositor activates it, and not when
    // ApplyPointerMode asks for it.
    listener.locked = [](void*, zwp_locked_pointer_v1*) { engineForPlatform->FeedPointerLock(true); };
    // A persistent lock comes back by itself when the window has the pointer again.
    listener.unlocked = [](void*, zwp_locked_pointer_v1*) { engineForPlatform->FeedPointerLock(false); };
    return listener;
}();

void Platform_Wayland::OnPointerEnter(uint32_t serial, int32_t x, int32_t y) {
    // Kept because wl_pointer_set_cursor needs the serial of the latest enter, and
    // ApplyPointerMode may hide the cursor long after it.
    pointerEnterSerial = serial;
    // The cursor image is undefined after each enter, so a hidden cursor has to be hidden again. A
    // null surface hides it.
    if (!pointerShown || lockedPointer != nullptr) wl_pointer_set_cursor(pointer, serial, nullptr, 0, 0);
    if (lockedPointer == nullptr) engineForPlatform->FeedPointerMove(x, y);
}

// Relative motion is fed only while locked: a free pointer's moves come as positions.
void Platform_Wayland::OnRelativeMotion(double dx, double dy) {
    // A value that is not finite must not reach the remainders: once added, it would stay in them
    // and spoil every later delta.
    if (lockedPointer == nullptr || !std::isfinite(dx) || !std::isfinite(dy)) return;
    relativeRestX += dx;
    relativeRestY += dy;
    // The engine takes whole pixels, so the fraction is carried to the next event. Two moves of
    // 0.6 feed nothing and then 1, leaving 0.2. Truncation goes towards zero, so leftward and
    // upward moves behave alike.
    const double wholeX = std::trunc(relativeRestX);
    const double wholeY = std::trunc(relativeRestY);
    relativeRestX -= wholeX;
    relativeRestY -= wholeY;
    if (wholeX != 0.0 || wholeY != 0.0) engineForPlatform->FeedPointerDelta(int32_t(wholeX), int32_t(wholeY));
}

// A non-null lockedPointer means that a lock has been requested, whether or not it is active yet,
// so repeated calls with the same choice make no second lock. Without a pointer, a surface or the
// lock protocols, the request is passed over.
void Platform_Wayland::ApplyPointerMode(bool shown, bool locked) {
    pointerShown = shown;
    if (locked && lockedPointer == nullptr && pointer != nullptr && surface != nullptr && OffersPointerLock()) {
        relativePointer = zwp_relative_pointer_manager_v1_get_relative_pointer(relativePointerManager, pointer);
        zwp_relative_pointer_v1_add_listener(relativePointer, &WaylandListeners::relativePointer, this);
        lockedPointer = zwp_pointer_constraints_v1_lock_pointer(pointerConstraints, surface, pointer, nullptr,
                                                                ZWP_POINTER_CONSTRAINTS_V1_LIFETIME_PERSISTENT);
        zwp_locked_pointer_v1_add_listener(lockedPointer, &WaylandListeners::lockedPointer, this);
    } else if (!locked && lockedPointer != nullptr) {
        // A destroyed lock object can send no unlocked event any more, so the engine is told
        // directly.
        ReleasePointerLock();
        engineForPlatform->FeedPointerLock(false);
    }
    // A serial of 0 means that the pointer has not entered yet; OnPointerEnter then hides the
    // cursor from the stored choice.
    if (pointer != nullptr && pointerEnterSerial != 0 && (!shown || locked))
        wl_pointer_set_cursor(pointer, pointerEnterSerial, nullptr, 0, 0);
    // Requests wait in the client's buffer until they are flushed; without this the change could
    // sit there until something else flushes it.
    wl_display_flush(display);
}

void Platform_Wayland::ReleasePointerLock() {
    if (lockedPointer != nullptr) zwp_locked_pointer_v1_destroy(lockedPointer);
    if (relativePointer != nullptr) zwp_relative_pointer_v1_destroy(relativePointer);
    lockedPointer = nullptr;
    relativePointer = nullptr;
    // A fraction left from this lock must not leak into the first motion of the next one.
    relativeRestX = relativeRestY = 0.0;
}

// Each event carries the seat's whole set of devices, so it is compared with the objects held now:
// a new device gets its object and listener, a vanished one is torn down, and the same set again
// changes nothing.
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
        // The held keys' releases can no longer arrive once the keyboard is gone, so they are
        // released before it is destroyed.
        OnKeyboardLeave();
        wl_keyboard_destroy(keyboard);
        keyboard = nullptr;
    }
    if (!hasPointer && pointer != nullptr) {
        // The lock and the relative pointer were made from this pointer, so they go first.
        ReleasePointerLock();
        engineForPlatform->FeedPointerLeave();
        wl_pointer_destroy(pointer);
        pointer = nullptr;
    }
}

// Teardown only: unlike the loss of a device in OnSeatCapabilities, it feeds the engine nothing.
// The pointers are cleared, so a second call does nothing.
void Platform_Wayland::ReleaseInputs() {
    ReleasePointerLock();
    if (keyboard != nullptr) wl_keyboard_destroy(keyboard);
    if (pointer != nullptr) wl_pointer_destroy(pointer);
    keyboard = nullptr;
    pointer = nullptr;
}

void Platform_Wayland::OnKeymap(uint32_t format, int fd, uint32_t size) {
    bool compiled = false;
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0) {
        // From version 7 of the seat the keymap must be mapped privately; a shared mapping may
        // fail.
        void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (text != MAP_FAILED) {
            // The text is parsed during the call, so it can be unmapped straight after.
            compiled = keys.SetKeymap(static_cast<const char*>(text), size);
            munmap(text, size);
        }
    }
    // Keys then report None, as unmapped keys do.
    if (!compiled) keys.SetKeymap(nullptr, 0);
    // The descriptor belongs to the receiver of the event, so it is closed on every path, also for
    // a format that is not read.
    close(fd);
}

void Platform_Wayland::OnKey(uint32_t key, bool down) {
    engineForPlatform->FeedKey(keys.KeyFor(key), down);
    if (!down) return;
    // Asked for on presses only, because TextFor moves the compose sequence on: a release would
    // count as a second key in it.
    const std::string text = keys.TextFor(key);
    if (!text.empty()) engineForPlatform->FeedText(text);
}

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

// Wheels with steps send this beside OnAxis in the same frame, and OnPointerFrame then uses the
// steps alone, so a notch is not counted twice.
void Platform_Wayland::OnAxisDiscrete(uint32_t axis, int32_t steps) {
    if (axis == WL_POINTER_AXIS_VERTICAL_SCROLL) axisSteps += steps;
}

void Platform_Wayland::OnPointerFrame() {
    // Positive axis values scroll down, towards the user: the engine's negative wheel.
    if (axisSteps != 0) {
        engineForPlatform->FeedWheel(-axisSteps * kWheelNotch);
    } else if (axisValue != 0.0 && std::isfinite(axisValue) && std::fabs(axisValue) < 1e6) {
        // Ten axis units scrolling down give 10 * 8 = 80, fed as -80. The bound of 1e6 keeps the
        // product under 8 million, well inside int32_t.
        engineForPlatform->FeedWheel(-int32_t(std::lround(axisValue * kWheelPerAxisUnit)));
    }
    // Both sums start again with each frame, also when the value was out of range and nothing was
    // fed.
    axisValue = 0.0;
    axisSteps = 0;
}

}  // namespace vok
