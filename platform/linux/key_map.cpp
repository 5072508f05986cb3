/*
 * Translates X11 key symbols into engine key codes and into typed text. ChooseKeySym settles which
 * of a key's two symbols counts under Num Lock and Shift, and its result suits KeyFromKeySym,
 * which tries contiguous runs by arithmetic and then the table of named keys. KeySymText is a
 * separate path that works on the symbol's number alone. Nothing here keeps state, so the
 * functions can be called in any order.
 */
#include "key_map.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include <X11/keysym.h>

namespace vok {

namespace {

using Entry = std::pair<unsigned long, KeyCode>;

// The keys whose symbol is not in one of the contiguous runs handled in KeyFromKeySym.
// Punctuation follows the US layout. The keypad's navigation symbols (Num Lock off)
// report the navigation keys; its centre key (KP_Begin) has no engine key. Modifiers
// report their side (the engine derives Shift, Control and Alt); Meta is what some layouts
// put on the Alt keys.
constexpr Entry kNamedKeys[] = {
    {XK_Up, KeyCode::Up},                 {XK_KP_Up, KeyCode::Up},
    {XK_Down, KeyCode::Down},             {XK_KP_Down, KeyCode::Down},
    {XK_Left, KeyCode::Left},             {XK_KP_Left, KeyCode::Left},
    {XK_Right, KeyCode::Right},           {XK_KP_Right, KeyCode::Right},
    {XK_space, KeyCode::Space},           {XK_Tab, KeyCode::Tab},
    {XK_ISO_Left_Tab, KeyCode::Tab},      {XK_Shift_L, KeyCode::LeftShift},
    {XK_Shift_R, KeyCode::RightShift},    {XK_Control_L, KeyCode::LeftControl},
    {XK_Control_R, KeyCode::RightControl}, {XK_Alt_L, KeyCode::LeftAlt},
    {XK_Alt_R, KeyCode::RightAlt},        {XK_Meta_L, KeyCode::LeftAlt},
    {XK_Meta_R, KeyCode::RightAlt},       {XK_ISO_Level3_Shift, KeyCode::AltGr},
    {XK_Mode_switch, KeyCode::AltGr},     {XK_Super_L, KeyCode::LeftSuper},
    {XK_Super_R, KeyCode::RightSuper},    {XK_Insert, KeyCode::Insert},
    {XK_KP_Insert, KeyCode::Insert},      {XK_Delete, KeyCode::Delete},
    {XK_KP_Delete, KeyCode::Delete},      {XK_Home, KeyCode::Home},
    {XK_KP_Home, KeyCode::Home},          {XK_End, KeyCode::End},
    {XK_KP_End, KeyCode::End},            {XK_Prior, KeyCode::PageUp},
    {XK_KP_Prior, KeyCode::PageUp},       {XK_Next, KeyCode::PageDown},
    {XK_KP_Next, KeyCode::PageDown},      {XK_BackSpace, KeyCode::Backspace},
    {XK_Escape, KeyCode::Escape},         {XK_Return, KeyCode::Enter},
    {XK_KP_Enter, KeyCode::Enter},        {XK_Pause, KeyCode::Pause},
    {XK_Scroll_Lock, KeyCode::ScrollLock}, {XK_KP_Multiply, KeyCode::PadMultiply},
    {XK_KP_Divide, KeyCode::PadDivide},   {XK_KP_Add, KeyCode::PadAdd},
    {XK_KP_Subtract, KeyCode::PadSubtract}, {XK_KP_Decimal, KeyCode::PadDecimal},
    {XK_KP_Separator, KeyCode::PadDecimal}, {XK_period, KeyCode::Period},
    {XK_equal, KeyCode::Plus},            {XK_plus, KeyCode::Plus},
    {XK_comma, KeyCode::Comma},           {XK_minus, KeyCode::Minus},
    {XK_semicolon, KeyCode::Oem1},        {XK_slash, KeyCode::Oem2},
    {XK_grave, KeyCode::Oem3},            {XK_bracketleft, KeyCode::Oem4},
    {XK_backslash, KeyCode::Oem5},        {XK_bracketright, KeyCode::Oem6},
    {XK_apostrophe, KeyCode::Oem7},       {XK_Caps_Lock, KeyCode::CapsLock},
};

// Relies on KeyCode numbering each run without gaps in the same order as X11: XK_c is 2 steps
// after XK_a, so it gives the code 2 after KeyCode::A.
KeyCode Offset(KeyCode first, unsigned long steps) { return KeyCode(uint8_t(uint8_t(first) + steps)); }

bool IsKeypadNumber(unsigned long keySym) {
    return (keySym >= XK_KP_0 && keySym <= XK_KP_9) || keySym == XK_KP_Decimal || keySym == XK_KP_Separator;
}

}  // namespace

// Both letter cases give the same key. A shifted symbol such as XK_exclam is in neither the runs
// nor the table and gives None, so callers should pass the unshifted one.
KeyCode KeyFromKeySym(unsigned long keySym) {
    if (keySym >= XK_a && keySym <= XK_z) return Offset(KeyCode::A, keySym - XK_a);
    if (keySym >= XK_A && keySym <= XK_Z) return Offset(KeyCode::A, keySym - XK_A);
    if (keySym >= XK_0 && keySym <= XK_9) return Offset(KeyCode::Digit0, keySym - XK_0);
    if (keySym >= XK_F1 && keySym <= XK_F12) return Offset(KeyCode::F1, keySym - XK_F1);
    if (keySym >= XK_KP_0 && keySym <= XK_KP_9) return Offset(KeyCode::Pad0, keySym - XK_KP_0);
    const auto found = std::find_if(std::begin(kNamedKeys), std::end(kNamedKeys),
                                    [keySym](const Entry& entry) { return entry.first == keySym; });
    return found != std::end(kNamedKeys) ? found->second : KeyCode::None;
}

unsigned long ChooseKeySym(unsigned long unshifted, unsigned long shifted, bool numLock, bool shift) {
    // A keypad key carries its number as the shifted symbol. For the pair XK_KP_End and XK_KP_1,
    // Num Lock without Shift picks XK_KP_1, hence Pad1; otherwise XK_KP_End is kept, hence End.
    // Other keys keep their unshifted symbol even while Shift is held.
    if (numLock && !shift && IsKeypadNumber(shifted)) return shifted;
    return unshifted;
}

std::string KeySymText(unsigned long keySym) {
    uint32_t code = 0;
    // In these ranges the symbol equals its Latin-1 code point; the gap from 0x7F to 0x9F holds
    // control characters, which are not text.
    if ((keySym >= 0x20 && keySym <= 0x7E) || (keySym >= 0xA0 && keySym <= 0xFF)) {
        code = uint32_t(keySym);
    } else if (keySym >= 0x010000A0 && keySym <= 0x0110FFFF) {
        // Unicode symbols are the code point plus 0x01000000: 0x010020AC becomes U+20AC, and the
        // upper bound matches the last code point, U+10FFFF.
        code = uint32_t(keySym - 0x01000000);
    } else if (keySym == 0xFF80 || (keySym >= 0xFFAA && keySym <= 0xFFB9) || keySym == 0xFFBD) {
        // The keypad's space, operators, digits and equals: the ASCII character 0xFF80 below.
        code = uint32_t(keySym - 0xFF80);
    } else {
        // Keys such as Return, Tab and the arrows land here, as do older non-Latin-1 symbols like
        // 0x01A1, so an empty string means no text.
        return {};
    }
    return Utf8FromCodePoint(code);
}

}  // namespace vok
