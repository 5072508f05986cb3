#pragma once

#include <string>

#include "kestrum/input.h"

namespace vok {

// The engine key for a key symbol: an X KeySym, or an xkbcommon xkb_keysym_t, which has
// the same values. None for symbols without one.
KeyCode KeyFromKeySym(unsigned long keySym);

// The symbol that names a pressed key, from its unshifted and shifted symbols: the
// unshifted one, except that the keypad's digits and decimal key give their shifted
// (numeric) symbol while Num Lock is on and Shift is up, as the keypad behaves on
// every desktop.
unsigned long ChooseKeySym(unsigned long unshifted, unsigned long shifted, bool numLock, bool shift);

// The character that a key symbol types, UTF-8: ASCII and Latin-1 symbols, Unicode
// symbols (0x01000000 + the code point) and the keypad's characters; "" for the others
// (control keys, and the legacy symbol sets beyond Latin-1).
std::string KeySymText(unsigned long keySym);

}  // namespace vok
