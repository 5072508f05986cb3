#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "kestrum/input.h"

struct xkb_compose_state;
struct xkb_compose_table;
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
    // The text that pressing the key types, UTF-8: its character under the modifiers and
    // layout, or what a compose sequence that it ends makes (through the compose table of
    // the locale that LC_ALL, LC_CTYPE or LANG names); "" for a key that types nothing,
    // one inside a compose sequence, and any key with Control held.
    std::string TextFor(uint32_t key);

private:
    xkb_context* context = nullptr;
    xkb_keymap* keymap = nullptr;
    xkb_state* state = nullptr;
    xkb_compose_table* composeTable = nullptr;
    xkb_compose_state* compose = nullptr;
};

}  // namespace vok
