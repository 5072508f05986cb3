#pragma once

#include "kestrum/input.h"

namespace vok {

// The engine key for a browser key event, from its `code` (the key's place on the
// keyboard: "KeyW", "ArrowUp", "Numpad7") and its `key` (what the key means now: "w",
// "Home", "7"). Letters and punctuation follow their place on a US keyboard, as the
// desktop builds read them. The keypad's digits and decimal key follow `key`: digits with
// Num Lock on, the navigation keys with it off (or with Shift held), and None for the
// centre key then. Keys without an engine key give None.
KeyCode KeyFromBrowserKey(const char* code, const char* key);

}  // namespace vok
