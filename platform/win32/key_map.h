#pragma once

#include <cstdint>
#include <map>

#include "kestrum/input.h"

namespace vok {

// Windows virtual-key code to engine key code. Only used on the window's thread.
extern std::map<uint64_t, KeyCode> keyMap;

// Assigns all 96 entries (code 0 included); filling again leaves the map as it was.
void FillKeyMap();

// The engine key for a virtual-key code. A code without an entry is added as None, so
// the map never grows beyond the 256 codes that key messages carry.
KeyCode LookUpKey(uint64_t virtualKey);

}  // namespace vok
