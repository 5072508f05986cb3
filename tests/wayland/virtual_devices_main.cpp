// Puts a pointer and a keyboard on the compositor's seat and keeps them there until killed
// (or until its parent ends). sway's headless backend has no input devices, and a seat
// without them gives its clients no wl_pointer or wl_keyboard: swaymsg's "seat - cursor"
// commands would reach no one, and each wtype run would add the only keyboard and take it
// away again, racing the client that must first make its wl_keyboard for it. Prints
// "ready" once both devices exist.
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "virtual-pointer-unstable-v1-client-protocol.h"

namespace {

struct Globals {
    wl_seat* seat = nullptr;
    zwlr_virtual_pointer_manager_v1* pointers = nullptr;
    zwp_virtual_keyboard_manager_v1* keyboards = nullptr;
};

template <typename Proxy>
void BindIf(wl_registry* registry, uint32_t name, const char* interface, const wl_interface& type, Proxy*& into) {
    if (into == nullptr && std::strcmp(interface, type.name) == 0)
        into = static_cast<Proxy*>(wl_registry_bind(registry, name, &type, 1));
}

void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto& globals = *static_cast<Globals*>(data);
    BindIf(registry, name, interface, wl_seat_interface, globals.seat);
    BindIf(registry, name, interface, zwlr_virtual_pointer_manager_v1_interface, globals.pointers);
    BindIf(registry, name, interface, zwp_virtual_keyboard_manager_v1_interface, globals.keyboards);
}

void GlobalRemove(void*, wl_registry*, uint32_t) {}

// A US keymap in a memory file, as a keyboard device sends it; -1 on failure.
int UsKeymap(uint32_t& size) {
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    char* text = keymap != nullptr ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr;
    int fd = -1;
    if (text != nullptr) {
        size = uint32_t(std::strlen(text) + 1);
        fd = memfd_create("keymap", MFD_CLOEXEC);
        if (fd >= 0 && write(fd, text, size) != ssize_t(size)) {
            close(fd);
            fd = -1;
        }
    }
    std::free(text);
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    return fd;
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "virtual devices: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main() {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) return Fail("no Wayland compositor");
    Globals globals;
    const wl_registry_listener listener{Global, GlobalRemove};
    wl_registry_add_listener(wl_display_get_registry(display), &listener, &globals);
    wl_display_roundtrip(display);
    if (globals.seat == nullptr || globals.pointers == nullptr || globals.keyboards == nullptr)
        return Fail("the compositor offers no seat, virtual pointers or virtual keyboards");
    zwlr_virtual_pointer_manager_v1_create_virtual_pointer(globals.pointers, globals.seat);
    zwp_virtual_keyboard_v1* keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(globals.keyboards, globals.seat);
    uint32_t size = 0;
    const int keymap = UsKeymap(size);
    if (keymap < 0) return Fail("cannot compile a US keymap (xkb-data)");
    zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, keymap, size);
    close(keymap);
    if (wl_display_roundtrip(display) < 0) return Fail("the compositor refused the devices");
    std::printf("ready\n");
    std::fflush(stdout);
    while (wl_display_dispatch(display) != -1) {
    }
    return 0;
}
