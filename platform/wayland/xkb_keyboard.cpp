/*
 * Turns Linux key numbers into engine keys and typed text with libxkbcommon. The compose table is
 * loaded once from the locale, while the keymap and its state are replaced whenever SetKeymap is
 * called. UpdateModifiers changes that state, and KeyFor and TextFor read it. Without a state both
 * give their empty answer. TextFor also advances the compose sequence, so it must be called once
 * for each press, in the order typed.
 */
#include "xkb_keyboard.h"

#include <cstdlib>
#include <cstring>

#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include "key_map.h"

namespace vok {

namespace {

// Linux input event codes are XKB key codes less 8.
constexpr uint32_t kEvdevOffset = 8;

// A key may carry several symbols on a level, of which the first is taken. A key or level that
// does not exist gives NoSymbol.
xkb_keysym_t SymbolAtLevel(xkb_keymap* keymap, xkb_keycode_t key, xkb_layout_index_t layout, xkb_level_index_t level) {
    const xkb_keysym_t* symbols = nullptr;
    return xkb_keymap_key_get_syms_by_level(keymap, key, layout, level, &symbols) > 0 ? symbols[0] : XKB_KEY_NoSymbol;
}

// The locale whose compose table applies, as the C library would choose it.
const char* ComposeLocale() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') return value;
    }
    return "C";
}

}  // namespace

// Each step needs the one before it. If the compose table cannot be loaded, compose stays null and
// TextFor works without sequences.
XkbKeyboard::XkbKeyboard() : context(xkb_context_new(XKB_CONTEXT_NO_FLAGS)) {
    if (context != nullptr)
        composeTable = xkb_compose_table_new_from_locale(context, ComposeLocale(), XKB_COMPOSE_COMPILE_NO_FLAGS);
    if (composeTable != nullptr) compose = xkb_compose_state_new(composeTable, XKB_COMPOSE_STATE_NO_FLAGS);
}

// The unref functions accept null, so a partly built object is released the same way.
XkbKeyboard::~XkbKeyboard() {
    xkb_compose_state_unref(compose);
    xkb_compose_table_unref(composeTable);
    xkb_state_unref(state);
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
}

// The old keymap goes first, even if the new one fails, so a null text serves to clear it.
bool XkbKeyboard::SetKeymap(const char* text, std::size_t size) {
    xkb_state_unref(state);
    xkb_keymap_unref(keymap);
    state = nullptr;
    keymap = nullptr;
    if (context == nullptr || text == nullptr) return false;
    // strnlen stops at the closing zero, if there is one, and never reads past size.
    keymap = xkb_keymap_new_from_buffer(context, text, strnlen(text, size), XKB_KEYMAP_FORMAT_TEXT_V1,
                                        XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (keymap != nullptr) state = xkb_state_new(keymap);
    return state != nullptr;
}

void XkbKeyboard::UpdateModifiers(uint32_t depressed, uint32_t latched, uint32_t locked, uint32_t group) {
    if (state != nullptr) xkb_state_update_mask(state, depressed, latched, locked, 0, 0, group);
}

KeyCode XkbKeyboard::KeyFor(uint32_t key) const {
    if (state == nullptr) return KeyCode::None;
    // The A key is event code 30, so XKB knows it as 38.
    const xkb_keycode_t code = key + kEvdevOffset;
    const xkb_layout_index_t layout = xkb_state_key_get_layout(state, code);
    // The unshifted and shifted symbols, chosen between as on X11: only the keypad's
    // numbers follow Num Lock.
    const bool numLock = xkb_state_mod_name_is_active(state, XKB_MOD_NAME_NUM, XKB_STATE_MODS_EFFECTIVE) > 0;
    const bool shift = xkb_state_mod_name_is_active(state, XKB_MOD_NAME_SHIFT, XKB_STATE_MODS_EFFECTIVE) > 0;
    return KeyFromKeySym(ChooseKeySym(SymbolAtLevel(keymap, code, layout, 0), SymbolAtLevel(keymap, code, layout, 1),
                                      numLock, shift));
}

// KeyFor ignores compose sequences, so a dead key still counts as a key press while it types
// nothing here.
std::string XkbKeyboard::TextFor(uint32_t key) {
    if (state == nullptr) return {};
    if (xkb_state_mod_name_is_active(state, XKB_MOD_NAME_CTRL, XKB_STATE_MODS_EFFECTIVE) > 0) return {};
    const xkb_keycode_t code = key + kEvdevOffset;
    const xkb_keysym_t symbol = xkb_state_key_get_one_sym(state, code);
    char text[64] = {};
    // Modifier symbols are ignored by the feed and leave the sequence as it was, so Shift can be
    // pressed in the middle of one.
    if (compose != nullptr && xkb_compose_state_feed(compose, symbol) == XKB_COMPOSE_FEED_ACCEPTED) {
        switch (xkb_compose_state_get_status(compose)) {
        case XKB_COMPOSE_COMPOSING: return {};
        // The key that breaks a sequence types nothing itself; the reset lets the next key start
        // afresh.
        case XKB_COMPOSE_CANCELLED: xkb_compose_state_reset(compose); return {};
        case XKB_COMPOSE_COMPOSED:
            xkb_compose_state_get_utf8(compose, text, sizeof text);
            xkb_compose_state_reset(compose);
            return text;
        case XKB_COMPOSE_NOTHING: break;
        }
    }
    xkb_state_key_get_utf8(state, code, text, sizeof text);
    return text;
}

}  // namespace vok
