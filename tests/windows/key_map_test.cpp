#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "key_map.h"

namespace vok {
namespace {

// Each engine key but None comes from exactly one virtual key: codes 1 to 96 but the
// unassigned 65. The contiguous runs start and end where Windows puts them.
TEST(KeyMap, EachEngineKeyHasOneVirtualKey) {
    keyMap.clear();
    FillKeyMap();
    std::map<KeyCode, int> sources;
    for (const auto& [virtualKey, key] : keyMap) {
        if (key != KeyCode::None) ++sources[key];
    }
    EXPECT_EQ(sources.size(), 95u);
    EXPECT_EQ(sources.count(KeyCode(65)), 0u);
    for (const auto& [key, count] : sources) EXPECT_EQ(count, 1) << "engine key " << int(key);

    const std::pair<uint64_t, KeyCode> runEnds[] = {
        {'A', KeyCode::A},     {'Z', KeyCode::Z},      {'0', KeyCode::Digit0}, {'9', KeyCode::Digit9},
        {0x70, KeyCode::F1},   {0x7B, KeyCode::F12},   {0x60, KeyCode::Pad0},  {0x69, KeyCode::Pad9},
    };
    for (const auto& [virtualKey, key] : runEnds)
        EXPECT_EQ(LookUpKey(virtualKey), key) << "virtual key 0x" << std::hex << virtualKey;
}

TEST(KeyMap, UnmappedCodesBecomeNoneAndAreRemembered) {
    keyMap.clear();
    FillKeyMap();
    // Alt, Clear (keypad 5 without Num Lock), Num Lock, Print Screen, left Windows key, F13.
    for (const uint64_t code : {0x12u, 0x0Cu, 0x90u, 0x2Cu, 0x5Bu, 0x7Cu}) {
        EXPECT_EQ(LookUpKey(code), KeyCode::None) << std::hex << code;
        EXPECT_EQ(keyMap.count(code), 1u);
    }
    EXPECT_EQ(keyMap.size(), 102u);
    EXPECT_EQ(LookUpKey(0x12), KeyCode::None);
    EXPECT_EQ(keyMap.size(), 102u);
}

TEST(KeyMap, FillingAgainLeavesTheMapAsItWas) {
    keyMap.clear();
    FillKeyMap();
    const auto first = keyMap;
    FillKeyMap();
    EXPECT_EQ(keyMap, first);
}

}  // namespace
}  // namespace vok
