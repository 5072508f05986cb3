#pragma once

#include <cstdint>
#include <string>

namespace vok {

/// @file
/// Keys, mouse buttons and their per-frame states.

/// A key's or button's state for one frame, derived once at the frame's start.
struct ButtonState {
    bool wentDown = false;  ///< Pressed since the previous frame (and down now).
    bool wentUp = false;    ///< Released since the previous frame (and up now).
    bool isDown = false;    ///< Held at the frame's start.
};

/// The engine's key numbering, by a key's place on a US keyboard. Code 65 is not
/// assigned; the Oem keys are the punctuation keys that differ between layouts.
enum class KeyCode : uint8_t {
    None = 0,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Up, Down, Left, Right,
    Space, Tab, Shift, Control,
    Insert, Delete, Home, End, PageUp, PageDown,
    Backspace, Escape,
    Enter = 66, Pause, ScrollLock,
    Pad0, Pad1, Pad2, Pad3, Pad4, Pad5, Pad6, Pad7, Pad8, Pad9,
    PadMultiply, PadDivide, PadAdd, PadSubtract, PadDecimal,
    Period, Plus, Comma, Minus,
    Oem1, Oem2, Oem3, Oem4, Oem5, Oem6, Oem7, Oem8,
    CapsLock,
    /// Either Alt key: down while LeftAlt or RightAlt is. Shift and Control likewise stand
    /// for either of their keys.
    Alt,
    /// The key that selects a layout's third level (Alt Gr, right of the space bar on most
    /// European layouts). Where it is the right Alt key of a US layout, that key is RightAlt.
    AltGr,
    LeftShift, RightShift, LeftControl, RightControl, LeftAlt, RightAlt,
    /// The keys with the system's logo (Windows, Command, Super).
    LeftSuper, RightSuper,
};
static_assert(static_cast<int>(KeyCode::Escape) == 64 && static_cast<int>(KeyCode::CapsLock) == 96 &&
                  static_cast<int>(KeyCode::RightSuper) == 106,
              "key numbering");

/// Mouse buttons, as MouseButtonState numbers them (3 and 4 are the side buttons).
enum MouseButton : int32_t {
    MouseLeft = 0,    ///< The primary button.
    MouseRight = 1,   ///< The secondary button.
    MouseMiddle = 2,  ///< The wheel's button.
};

/// The UTF-8 bytes of the character `codePoint`; empty for a surrogate half or a value
/// beyond Unicode. For platforms that report typed characters (Kestrum::FeedText).
std::string Utf8FromCodePoint(uint32_t codePoint);

}  // namespace vok
