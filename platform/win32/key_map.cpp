/*
 * Translates Windows virtual-key codes into engine key codes through one process-wide map.
 * FillKeyMap writes the entries when the window has been created. After that the window procedure
 * takes the code of a key message through SidedVirtualKey, which picks the left or right form of a
 * modifier, and hands the result to LookUpKey. The map has no lock, so a lookup from a second
 * thread would race with the entries that LookUpKey adds.
 */
#include "key_map.h"

#include <utility>

namespace vok {

namespace {

// Virtual-key codes of the keys whose Windows names the table spells out.
constexpr uint64_t VkBack = 0x08, VkTab = 0x09, VkReturn = 0x0D, VkShift = 0x10, VkControl = 0x11,
                   VkPause = 0x13, VkCapital = 0x14, VkEscape = 0x1B, VkSpace = 0x20, VkPrior = 0x21,
                   VkNext = 0x22, VkEnd = 0x23, VkHome = 0x24, VkLeft = 0x25, VkUp = 0x26, VkRight = 0x27,
                   VkDown = 0x28, VkInsert = 0x2D, VkDelete = 0x2E, VkNumpad0 = 0x60, VkMultiply = 0x6A,
                   VkAdd = 0x6B, VkSubtract = 0x6D, VkDecimal = 0x6E, VkDivide = 0x6F, VkF1 = 0x70,
                   VkScroll = 0x91, VkOem1 = 0xBA, VkOemPlus = 0xBB, VkOemComma = 0xBC, VkOemMinus = 0xBD,
                   VkOemPeriod = 0xBE, VkOem2 = 0xBF, VkOem3 = 0xC0, VkOem4 = 0xDB, VkOem5 = 0xDC,
                   VkOem6 = 0xDD, VkOem7 = 0xDE, VkOem8 = 0xDF, VkMenu = 0x12, VkLeftWindows = 0x5B,
                   VkRightWindows = 0x5C, VkLeftShift = 0xA0, VkRightShift = 0xA1, VkLeftControl = 0xA2,
                   VkRightControl = 0xA3, VkLeftMenu = 0xA4, VkRightMenu = 0xA5;
// The right Shift key's scan code; the left one's is 0x2A.
constexpr uint64_t kRightShiftScanCode = 0x36;

// Adds to the numeric value of `first`, so it relies on runs of consecutive KeyCode values: A to
// Z, Digit0 to Digit9, F1 to F12 and Pad0 to Pad9. Reordering one of these runs in the enum would
// shift keys here without a compile error.
KeyCode Offset(KeyCode first, int offset) { return static_cast<KeyCode>(static_cast<int>(first) + offset); }

}  // namespace

void FillKeyMap() {
    keyMap[0x00] = KeyCode::None;
    // Windows uses the ASCII codes of capital letters and digits for these keys: i = 2 stores
    // KeyCode::A + 2 under 0x43, the code of 'C'.
    for (int i = 0; i < 26; ++i) keyMap[uint64_t('A' + i)] = Offset(KeyCode::A, i);
    for (int i = 0; i < 10; ++i) keyMap[uint64_t('0' + i)] = Offset(KeyCode::Digit0, i);
    // These codes run on as well: i = 11 reaches 0x7B for F12, and the keypad digits end at 0x69,
    // just below VkMultiply.
    for (int i = 0; i < 12; ++i) keyMap[VkF1 + uint64_t(i)] = Offset(KeyCode::F1, i);
    for (int i = 0; i < 10; ++i) keyMap[VkNumpad0 + uint64_t(i)] = Offset(KeyCode::Pad0, i);

    // Modifiers are listed with and without a side. Codes that went through SidedVirtualKey find
    // the Left and Right entries; the sideless ones serve a lookup of the raw code.
    const std::pair<uint64_t, KeyCode> named[] = {
        {VkUp, KeyCode::Up},
        {VkDown, KeyCode::Down},
        {VkLeft, KeyCode::Left},
        {VkRight, KeyCode::Right},
        {VkSpace, KeyCode::Space},
        {VkTab, KeyCode::Tab},
        {VkShift, KeyCode::Shift},
        {VkControl, KeyCode::Control},
        {VkMenu, KeyCode::Alt},
        {VkLeftShift, KeyCode::LeftShift},
        {VkRightShift, KeyCode::RightShift},
        {VkLeftControl, KeyCode::LeftControl},
        {VkRightControl, KeyCode::RightControl},
        {VkLeftMenu, KeyCode::LeftAlt},
        {VkRightMenu, KeyCode::RightAlt},
        {VkLeftWindows, KeyCode::LeftSuper},
        {VkRightWindows, KeyCode::RightSuper},
        {VkInsert, KeyCode::Insert},
        {VkDelete, KeyCode::Delete},
        {VkHome, KeyCode::Home},
        {VkEnd, KeyCode::End},
        {VkPrior, KeyCode::PageUp},
        {VkNext, KeyCode::PageDown},
        {VkBack, KeyCode::Backspace},
        {VkEscape, KeyCode::Escape},
        {VkReturn, KeyCode::Enter},
        {VkPause, KeyCode::Pause},
        {VkScroll, KeyCode::ScrollLock},
        {VkMultiply, KeyCode::PadMultiply},
        {VkDivide, KeyCode::PadDivide},
        {VkAdd, KeyCode::PadAdd},
        {VkSubtract, KeyCode::PadSubtract},
        {VkDecimal, KeyCode::PadDecimal},
        {VkOemPeriod, KeyCode::Period},
        {VkOemPlus, KeyCode::Plus},
        {VkOemComma, KeyCode::Comma},
        {VkOemMinus, KeyCode::Minus},
        {VkOem1, KeyCode::Oem1},
        {VkOem2, KeyCode::Oem2},
        {VkOem3, KeyCode::Oem3},
        {VkOem4, KeyCode::Oem4},
        {VkOem5, KeyCode::Oem5},
        {VkOem6, KeyCode::Oem6},
        {VkOem7, KeyCode::Oem7},
        {VkOem8, KeyCode::Oem8},
        {VkCapital, KeyCode::CapsLock},
    };
    for (const auto& [code, key] : named) keyMap[code] = key;
}

uint64_t SidedVirtualKey(uint64_t virtualKey, uint64_t keyData) {
    // Bits 16 to 23 hold the scan code and bit 24 the extended-key flag: key data 0x00360001 gives
    // scan code 0x36 and no flag, the right Shift key.
    const uint64_t scanCode = (keyData >> 16) & 0xFF;
    const bool extended = (keyData >> 24) & 1;
    switch (virtualKey) {
    // The right Shift key does not set the extended flag, so only its scan code tells it apart;
    // any other scan code counts as the left key.
    case VkShift: return scanCode == kRightShiftScanCode ? VkRightShift : VkLeftShift;
    case VkControl: return extended ? VkRightControl : VkLeftControl;
    case VkMenu: return extended ? VkRightMenu : VkLeftMenu;
    default: return virtualKey;
    }
}

KeyCode LookUpKey(uint64_t virtualKey) {
    // operator[] adds a missing code as None.
    return keyMap[virtualKey];
}

}  // namespace vok
