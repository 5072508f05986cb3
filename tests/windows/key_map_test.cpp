#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "key_map.h"

namespace vok {
namespace {

// Each engine key but None comes from exactly one virtual key: codes 1 to 106 but the
// unassigned 65 and AltGr, which Windows reports as the right Alt key. The contiguous runs start and end where Windows puts them.
TEST(KeyMap, EachEngineKeyHasOneVirtualKey) {
    keyMap.clear();
    FillKeyMap();
    std::map<KeyCode, int> sources;
    for (const auto& [virtualKey, key] : keyMap) {
        if (key != KeyCode::None) ++sources[key];
    }
    EXPECT_EQ(sources.size(), 104u);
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
    // Menu (Apps), Clear (keypad 5 without Num Lock), Num Lock, Print Screen, the 102nd key, F13.
    for (const uint64_t code : {0x5Du, 0x0Cu, 0x90u, 0x2Cu, 0xE2u, 0x7Cu}) {
        EXPECT_EQ(LookUpKey(code), KeyCode::None) << std::hex << code;
        EXPECT_EQ(keyMap.count(code), 1u);
    }
    EXPECT_EQ(keyMap.size(), 111u);
    EXPECT_EQ(LookUpKey(0x5D), KeyCode::None);
    EXPECT_EQ(keyMap.size(), 111u);
}

// Key messages name Shift, Control and Alt without their side; the key data tells it.
TEST(KeyMap, ModifierSidesComeFromTheKeyData) {
    keyMap.clear();
    FillKeyMap();
    const uint64_t extended = uint64_t(1) << 24;
    const struct {
        uint64_t virtualKey, keyData;
        KeyCode key;
    } cases[] = {
        {0x10, 0x2Au << 16, KeyCode::LeftShift},    {0x10, 0x36u << 16, KeyCode::RightShift},
        {0x11, 0x1Du << 16, KeyCode::LeftControl},  {0x11, 0x1Du << 16 | extended, KeyCode::RightControl},
        {0x12, 0x38u << 16, KeyCode::LeftAlt},      {0x12, 0x38u << 16 | extended, KeyCode::RightAlt},
        {0x5B, extended, KeyCode::LeftSuper},        {0x5C, extended, KeyCode::RightSuper},
        {'W', 0x11u << 16, KeyCode::W},              {0x25, extended, KeyCode::Left},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LookUpKey(SidedVirtualKey(c.virtualKey, c.keyData)), c.key) << std::hex << c.virtualKey << " " << c.keyData;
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
