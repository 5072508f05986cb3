#pragma once

#include <cstddef>
#include <cstdint>

#include "kestrum/input.h"

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace vok {

// The keyboard as a Wayland compositor describes it: a keymap in the XKB text format and
// the modifier state, both sent by the compositor. Translates its key numbers (Linux
// input event codes) to engine keys through the key symbols, as the X11 backend does.
class XkbKeyboard {
public:
    XkbKeyboard();
    ~XkbKeyboard();
    XkbKeyboard(const XkbKeyboard&) = delete;
    XkbKeyboard& operator=(const XkbKeyboard&) = delete;

    // Replaces the keymap with `text` (`size` bytes, possibly ending in a zero); false, and
    // no keymap, when it does not compile.
    bool SetKeymap(const char* text, std::size_t size);
    // The compositor's modifier masks and layout group.
    void UpdateModifiers(uint32_t depressed, uint32_t latched, uint32_t locked, uint32_t group);
    // The engine key of the key with Linux event code `key`; None without a keymap.
    KeyCode KeyFor(uint32_t key) const;

private:
    xkb_context* context = nullptr;
    xkb_keymap* keymap = nullptr;
    xkb_state* state = nullptr;
};

}  // namespace vok
