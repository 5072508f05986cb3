#pragma once

#include <cstdint>
#include <map>

#include "kestrum/input.h"

namespace vok {

// Windows virtual-key code to engine key code. Only used on the window's thread.
extern std::map<uint64_t, KeyCode> keyMap;

// Assigns all entries (code 0 included); filling again leaves the map as it was.
void FillKeyMap();

// Key messages name Shift, Control and Alt without their side: the side comes from the
// message's key data (lParam), by the scan code for Shift and the extended-key bit for
// Control and Alt. Gives the sided virtual key (VK_LSHIFT ...) for those, else `virtualKey`.
// Windows reports Alt Gr as the right Alt key, with a left Control press of its own.
uint64_t SidedVirtualKey(uint64_t virtualKey, uint64_t keyData);

// The engine key for a virtual-key code. A code without an entry is added as None, so
// the map never grows beyond the 256 codes that key messages carry.
KeyCode LookUpKey(uint64_t virtualKey);

}  // namespace vok
