// The browser build's key map, from a key event's code and key to the engine's key codes
// that the desktop builds give for the same keys.
#include <gtest/gtest.h>

#include "key_map.h"

namespace vok {
namespace {

struct Case {
    const char* code;
    const char* key;
    KeyCode expected;
};

TEST(WebKeyMap, GivesTheDesktopKeyCodes) {
    const Case cases[] = {
        {"KeyA", "a", KeyCode::A},
        {"KeyZ", "Z", KeyCode::Z},
        // Letters by their place: an AZERTY keyboard's A key is where Q is.
        {"KeyQ", "a", KeyCode::Q},
        {"Digit0", "0", KeyCode::Digit0},
        {"Digit9", "(", KeyCode::Digit9},
        {"F1", "F1", KeyCode::F1},
        {"F9", "F9", KeyCode::F9},
        {"F10", "F10", KeyCode::F10},
        {"F12", "F12", KeyCode::F12},
        {"ArrowUp", "ArrowUp", KeyCode::Up},
        {"ArrowRight", "ArrowRight", KeyCode::Right},
        // Modifiers by their side; the engine derives Shift, Control and Alt.
        {"ShiftRight", "Shift", KeyCode::RightShift},
        {"ControlLeft", "Control", KeyCode::LeftControl},
        {"AltLeft", "Alt", KeyCode::LeftAlt},
        {"AltRight", "Alt", KeyCode::RightAlt},
        {"AltRight", "AltGraph", KeyCode::AltGr},
        {"MetaLeft", "Meta", KeyCode::LeftSuper},
        {"OSRight", "OS", KeyCode::RightSuper},
        {"Enter", "Enter", KeyCode::Enter},
        {"NumpadEnter", "Enter", KeyCode::Enter},
        {"Backspace", "Backspace", KeyCode::Backspace},
        {"PageDown", "PageDown", KeyCode::PageDown},
        {"Equal", "+", KeyCode::Plus},
        {"Backquote", "`", KeyCode::Oem3},
        {"Quote", "'", KeyCode::Oem7},
        {"CapsLock", "CapsLock", KeyCode::CapsLock},
        {"NumpadMultiply", "*", KeyCode::PadMultiply},
        // The keypad's digits by what they mean: digits with Num Lock on, the navigation
        // keys with it off, and its centre key then none.
        {"Numpad0", "0", KeyCode::Pad0},
        {"Numpad7", "7", KeyCode::Pad7},
        {"Numpad7", "Home", KeyCode::Home},
        {"Numpad8", "ArrowUp", KeyCode::Up},
        {"Numpad3", "PageDown", KeyCode::PageDown},
        {"Numpad5", "Clear", KeyCode::None},
        {"NumpadDecimal", ".", KeyCode::PadDecimal},
        {"NumpadDecimal", ",", KeyCode::PadDecimal},
        {"NumpadDecimal", "Delete", KeyCode::Delete},
        // No engine key.
        {"ContextMenu", "ContextMenu", KeyCode::None},
        {"F13", "F13", KeyCode::None},
        {"F1x", "F1", KeyCode::None},
        {"Key", "", KeyCode::None},
        {"KeyAB", "", KeyCode::None},
        {"Digit10", "", KeyCode::None},
        {"", "", KeyCode::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(int(KeyFromBrowserKey(c.code, c.key)), int(c.expected)) << c.code << " / " << c.key;
    }
    EXPECT_EQ(KeyFromBrowserKey(nullptr, "a"), KeyCode::None);
    EXPECT_EQ(KeyFromBrowserKey("KeyA", nullptr), KeyCode::A);
}

}  // namespace
}  // namespace vok
