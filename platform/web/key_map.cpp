/*
 * Maps a browser key event to an engine key, mostly by the key's place and for the keypad by its
 * present meaning. KeyFromBrowserKey first tries the regular runs (letters, digits, keypad,
 * function keys), which are computed as steps from the first key of the run, and then looks up the
 * rest by name. A name that matches nothing gives None. The functions keep no state, so any thread
 * may call them.
 */
#include "key_map.h"

#include <cstring>

namespace vok {

namespace {

struct Entry {
    const char* name;
    KeyCode key;
};

// Codes of keys outside the runs handled in KeyFromBrowserKey. Modifiers report their side
// (the engine derives Shift, Control and Alt); older browsers call the logo keys OS.
constexpr Entry kNamedCodes[] = {
    {"ArrowUp", KeyCode::Up},           {"ArrowDown", KeyCode::Down},
    {"ArrowLeft", KeyCode::Left},       {"ArrowRight", KeyCode::Right},
    {"Space", KeyCode::Space},          {"Tab", KeyCode::Tab},
    {"ShiftLeft", KeyCode::LeftShift},  {"ShiftRight", KeyCode::RightShift},
    {"ControlLeft", KeyCode::LeftControl}, {"ControlRight", KeyCode::RightControl},
    {"AltLeft", KeyCode::LeftAlt},      {"AltRight", KeyCode::RightAlt},
    {"MetaLeft", KeyCode::LeftSuper},   {"MetaRight", KeyCode::RightSuper},
    {"OSLeft", KeyCode::LeftSuper},     {"OSRight", KeyCode::RightSuper},
    {"Insert", KeyCode::Insert},        {"Delete", KeyCode::Delete},
    {"Home", KeyCode::Home},            {"End", KeyCode::End},
    {"PageUp", KeyCode::PageUp},        {"PageDown", KeyCode::PageDown},
    {"Backspace", KeyCode::Backspace},  {"Escape", KeyCode::Escape},
    {"Enter", KeyCode::Enter},          {"NumpadEnter", KeyCode::Enter},
    {"Pause", KeyCode::Pause},          {"ScrollLock", KeyCode::ScrollLock},
    {"NumpadMultiply", KeyCode::PadMultiply}, {"NumpadDivide", KeyCode::PadDivide},
    {"NumpadAdd", KeyCode::PadAdd},     {"NumpadSubtract", KeyCode::PadSubtract},
    {"NumpadComma", KeyCode::PadDecimal}, {"Period", KeyCode::Period},
    {"Equal", KeyCode::Plus},           {"Comma", KeyCode::Comma},
    {"Minus", KeyCode::Minus},          {"Semicolon", KeyCode::Oem1},
    {"Slash", KeyCode::Oem2},           {"Backquote", KeyCode::Oem3},
    {"BracketLeft", KeyCode::Oem4},     {"Backslash", KeyCode::Oem5},
    {"BracketRight", KeyCode::Oem6},    {"Quote", KeyCode::Oem7},
    {"CapsLock", KeyCode::CapsLock},
};

// What the keypad's digit keys mean with Num Lock off.
constexpr Entry kKeypadNavigation[] = {
    {"Insert", KeyCode::Insert},     {"Delete", KeyCode::Delete},     {"Home", KeyCode::Home},
    {"End", KeyCode::End},           {"PageUp", KeyCode::PageUp},     {"PageDown", KeyCode::PageDown},
    {"ArrowUp", KeyCode::Up},        {"ArrowDown", KeyCode::Down},    {"ArrowLeft", KeyCode::Left},
    {"ArrowRight", KeyCode::Right},
};

// This relies on the engine numbering each run without gaps: A to Z, Digit0 to Digit9, Pad0 to
// Pad9 and F1 to F12. A key inserted inside a run would shift the results.
KeyCode Offset(KeyCode first, int steps) { return KeyCode(uint8_t(int(first) + steps)); }

// Names must match whole and in case; the first match wins.
template <std::size_t N>
KeyCode Find(const Entry (&table)[N], const char* name) {
    for (const Entry& entry : table)
        if (std::strcmp(entry.name, name) == 0) return entry.key;
    return KeyCode::None;
}

// The digit after `prefix` in `code` ("Digit7" gives 7); -1 when `code` is not the prefix
// and one digit.
int DigitAfter(const char* code, const char* prefix) {
    const std::size_t length = std::strlen(prefix);
    if (std::strncmp(code, prefix, length) != 0) return -1;
    const char* rest = code + length;
    // The second character is read only after the first proved to be a digit, so a bare prefix
    // ends the test at its zero. "NumpadEnter" also gives -1 and is left for the table.
    return rest[0] >= '0' && rest[0] <= '9' && rest[1] == '\0' ? rest[0] - '0' : -1;
}

// `digit` is the number on the keypad key, or -1 for the decimal key. A one-character `key` means
// that the key types; a longer one names a navigation key.
KeyCode KeypadKey(int digit, const char* key) {
    if (key[0] != '\0' && key[1] == '\0') {
        // The digit comes from the key's place; `key` only shows that Num Lock is in effect.
        // Numpad7 with "7" gives Pad0 + 7, and with "Home" gives Home.
        if (digit >= 0 && key[0] >= '0' && key[0] <= '9') return Offset(KeyCode::Pad0, digit);
        // Layouts differ in their decimal sign, so point and comma both count.
        if (digit < 0 && (key[0] == '.' || key[0] == ',')) return KeyCode::PadDecimal;
    }
    return Find(kKeypadNavigation, key);
}

}  // namespace

KeyCode KeyFromBrowserKey(const char* code, const char* key) {
    if (code == nullptr) return KeyCode::None;
    // An empty key leaves the digits and decimal key of the keypad at None, while keys read by
    // place still work.
    if (key == nullptr) key = "";
    // "KeyW" is 22 steps from A. The check for the end keeps longer names that start alike out of
    // the run.
    if (std::strncmp(code, "Key", 3) == 0 && code[3] >= 'A' && code[3] <= 'Z' && code[4] == '\0')
        return Offset(KeyCode::A, code[3] - 'A');
    if (const int digit = DigitAfter(code, "Digit"); digit >= 0) return Offset(KeyCode::Digit0, digit);
    // This returns even when KeypadKey finds nothing, so Numpad5 with "Clear" ends as None here.
    if (const int digit = DigitAfter(code, "Numpad"); digit >= 0) return KeypadKey(digit, key);
    if (std::strcmp(code, "NumpadDecimal") == 0) return KeypadKey(-1, key);
    if (code[0] == 'F') {
        const int number = code[1] >= '1' && code[1] <= '9' ? code[1] - '0' : 0;
        const int total = code[2] == '\0' ? number : (code[2] >= '0' && code[2] <= '9' && code[3] == '\0')
                                                         ? number * 10 + code[2] - '0'
                                                         : 0;
        // "F12" gives 1 * 10 + 2 = 12, which is 11 steps from F1. "F13" gives 13, is refused here
        // and finds no entry in the table.
        if (total >= 1 && total <= 12) return Offset(KeyCode::F1, total - 1);
    }
    // The right Alt key of a layout with a third level says so by its key.
    if (std::strcmp(code, "AltRight") == 0 && std::strcmp(key, "AltGraph") == 0) return KeyCode::AltGr;
    // AltRight comes here unless its key was AltGraph, and then counts as the plain right Alt.
    return Find(kNamedCodes, code);
}

}  // namespace vok
