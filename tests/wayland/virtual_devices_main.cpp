// Puts a pointer and a keyboard on the compositor's seat and keeps them there until killed
// (or until its parent ends). sway's headless backend has no input devices, and a seat
// without them gives its clients no wl_pointer or wl_keyboard: swaymsg's "seat - cursor"
// commands would reach no one. Prints "ready" once both devices exist.
//
// Its keyboard takes commands on standard input, one a line: "key NAME 1" presses the key
// whose X key symbol name is NAME ("a", "Up", "F12"), "key NAME 0" releases it. Each
// command is answered, once the compositor has taken it, with "done N" (N counting the
// commands from 1) or "failed N". A key stays down until its release comes, however long
// the test needs to see its effect.
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>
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

// A US keymap, and where each key symbol sits on it.
class Keymap {
public:
    Keymap() {
        context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
        if (context != nullptr) keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    }
    ~Keymap() {
        xkb_keymap_unref(keymap);
        xkb_context_unref(context);
    }

    // The keymap in a memory file, as a keyboard device sends it; -1 on failure.
    int File(uint32_t& size) const {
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
        return fd;
    }

    // The evdev code of the key that gives `name` on the first layout, and whether Shift
    // must be held for it; false when no key gives it.
    bool Find(const std::string& name, uint32_t& code, bool& shifted) const {
        const xkb_keysym_t wanted = xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_NO_FLAGS);
        if (keymap == nullptr || wanted == XKB_KEY_NoSymbol) return false;
        for (xkb_level_index_t level = 0; level < 2; ++level) {
            for (xkb_keycode_t key = xkb_keymap_min_keycode(keymap); key <= xkb_keymap_max_keycode(keymap); ++key) {
                const xkb_keysym_t* symbols = nullptr;
                const int count = xkb_keymap_key_get_syms_by_level(keymap, key, 0, level, &symbols);
                if (count == 1 && symbols[0] == wanted) {
                    code = key - 8;  // xkb key codes are evdev codes plus 8
                    shifted = level == 1;
                    return true;
                }
            }
        }
        return false;
    }

    // The modifier mask of Shift.
    uint32_t ShiftMask() const {
        const xkb_mod_index_t shift = xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_SHIFT);
        return shift == XKB_MOD_INVALID ? 0 : 1u << shift;
    }

private:
    xkb_context* context = nullptr;
    xkb_keymap* keymap = nullptr;
};

uint32_t Milliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint32_t(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

// Carries out one command line on the keyboard; false when it is not understood.
bool Command(const std::string& line, const Keymap& keymap, zwp_virtual_keyboard_v1* keyboard) {
    std::istringstream words(line);
    std::string verb, name;
    int down = -1;
    uint32_t code = 0;
    bool shifted = false;
    if (!(words >> verb >> name >> down) || verb != "key" || (down != 0 && down != 1) ||
        !keymap.Find(name, code, shifted))
        return false;
    if (shifted && down == 1) zwp_virtual_keyboard_v1_modifiers(keyboard, keymap.ShiftMask(), 0, 0, 0);
    zwp_virtual_keyboard_v1_key(keyboard, Milliseconds(), code,
                                down == 1 ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    if (shifted && down == 0) zwp_virtual_keyboard_v1_modifiers(keyboard, 0, 0, 0, 0);
    return true;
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
    const Keymap keymap;
    uint32_t size = 0;
    const int keymapFile = keymap.File(size);
    if (keymapFile < 0) return Fail("cannot compile a US keymap (xkb-data)");
    zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, keymapFile, size);
    close(keymapFile);
    if (wl_display_roundtrip(display) < 0) return Fail("the compositor refused the devices");
    std::printf("ready\n");
    std::fflush(stdout);

    std::string pending;
    long commands = 0;
    bool input = true;
    for (;;) {
        if (wl_display_flush(display) < 0) return 0;
        pollfd watched[2] = {{wl_display_get_fd(display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        if (poll(watched, input ? 2 : 1, -1) < 0) continue;
        if ((watched[0].revents & POLLIN) != 0 && wl_display_dispatch(display) == -1) return 0;
        if (watched[0].revents & (POLLERR | POLLHUP)) return 0;
        if (!input || watched[1].revents == 0) continue;
        char buffer[256];
        const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            input = false;
            continue;
        }
        pending.append(buffer, std::size_t(got));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const bool done = Command(pending.substr(0, end), keymap, keyboard);
            pending.erase(0, end + 1);
            // The answer waits until the compositor has taken the event.
            if (wl_display_roundtrip(display) < 0) return 0;
            std::printf("%s %ld\n", done ? "done" : "failed", ++commands);
            std::fflush(stdout);
        }
    }
}
